// Cropping one image, or several images of one grid, to the box of their object voxels (not 0
// in an 8-bit copy).
#pragma once

#include "pixvat/image/PvImageBase.h"

#include <vector>

namespace pixvat {

/// The inclusive whole-image box of the ROI's object voxels; without any, the bounds stay
/// inverted (x1 = ROI width - 1 + first column, x2 = first column, and so on).
void BoundingBox(const PvImageBase& image, int& x1, int& x2, int& y1, int& y2, int& z1, int& z2);
/// Cuts the whole image down to its object box; false (unchanged) when the box is one voxel
/// wide or high, empty, or the whole image.
bool CropToObject(PvImageBase& image);
/// The union of the images' object boxes. Fatal ("AutoRange") for an empty list ("No images
/// were given!") or an image whose ROI differs from the first's ("Image %d has a different
/// size!").
bool AutoRange(const std::vector<PvImageBase*>& images, int& x1, int& x2, int& y1, int& y2, int& z1,
               int& z2);
/// Cuts every image down to the union box, so they stay aligned; false when nothing was cut.
bool MultiCrop(const std::vector<PvImageBase*>& images);

} // namespace pixvat
