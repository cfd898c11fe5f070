// The colour float image (pixel code 261).
#include "pixvat/ops/PvImage_contrast.inl"
#include "pixvat/ops/PvImage_convert.inl"
#include "pixvat/ops/PvImage_core.inl"
#include "pixvat/ops/PvImage_pending.inl"
#include "pixvat/ops/PvImage_stats.inl"

namespace pixvat {
template class PvImage<PvRGB<float>>;
} // namespace pixvat
