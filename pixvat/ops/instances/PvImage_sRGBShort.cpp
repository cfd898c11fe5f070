// The colour short image (pixel code 258).
#include "pixvat/ops/PvImage_contrast.inl"
#include "pixvat/ops/PvImage_convert.inl"
#include "pixvat/ops/PvImage_core.inl"
#include "pixvat/ops/PvImage_pending.inl"
#include "pixvat/ops/PvImage_stats.inl"

namespace pixvat {
template class PvImage<PvRGB<short>>;
} // namespace pixvat
