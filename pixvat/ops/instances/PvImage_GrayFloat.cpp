// The float image (pixel code 5).
#include "pixvat/ops/PvImage_access.inl"
#include "pixvat/ops/PvImage_arith.inl"
#include "pixvat/ops/PvImage_combine.inl"
#include "pixvat/ops/PvImage_contrast.inl"
#include "pixvat/ops/PvImage_convert.inl"
#include "pixvat/ops/PvImage_core.inl"
#include "pixvat/ops/PvImage_filter.inl"
#include "pixvat/ops/PvImage_geometry.inl"
#include "pixvat/ops/PvImage_noise.inl"
#include "pixvat/ops/PvImage_stats.inl"

namespace pixvat {
// Explicitly instantiates PvImage<float>, so every member whose definition the included .inl files
// make visible is compiled here for other files to link against.
template class PvImage<float>;
} // namespace pixvat
