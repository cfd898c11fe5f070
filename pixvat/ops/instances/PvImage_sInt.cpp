// The int image (pixel code 3).
#include "pixvat/ops/PvImage_contrast.inl"
#include "pixvat/ops/PvImage_convert.inl"
#include "pixvat/ops/PvImage_core.inl"
#include "pixvat/ops/PvImage_pending.inl"
#include "pixvat/ops/PvImage_stats.inl"

namespace pixvat {
template class PvImage<int>;
} // namespace pixvat
