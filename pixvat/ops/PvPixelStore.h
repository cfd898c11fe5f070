// Stores working values (doubles) into voxels of any of the ten pixel types, the common
// working type of the conversions between images.
#pragma once

#include <cstddef>

namespace pixvat {

/// Writes n voxels of the pixel code at out from work: one value per voxel for a gray code,
/// three (R, G, B) for a colour code. Integer channels take the value toward zero, saturated
/// at the channel type's limits (NaN gives 0); float channels round to the nearest float.
/// Returns false for a code without an image type.
bool PvStoreWorking(int code, const double* work, unsigned char* out, std::size_t n);

} // namespace pixvat
