// Binary morphology of an image's objects (its voxels that are not 0 in an 8-bit copy) with a
// structuring element given as a list of voxel offsets; any pixel type.
#pragma once

#include "pixvat/image/PvImageBase.h"

#include <vector>

namespace pixvat {

/// The w x h x d box of offsets, z outermost, x innermost; each axis from -(n / 2) to
/// -(n / 2) + n - 1. Any size of 0 or less gives an empty kernel.
void MakeRectKernel(std::vector<PvPoint3>& kernel, int w, int h, int d);
/// The offsets within r + 0.3 of the centre, z only when is3D; a negative r gives none.
void MakeRoundKernel(std::vector<PvPoint3>& kernel, int r, bool is3D);

/// Every background voxel (value 0) that an object voxel reaches through the kernel takes
/// that object voxel's value (a colour its intensity, in all three channels); the first object
/// voxel in ROI order wins. Neighbours outside the ROI are not touched.
void Dilate(PvImageBase& image, const std::vector<PvPoint3>& kernel);
/// Every object voxel becomes 0 when a kernel neighbour lies outside the ROI or is background.
void Erode(PvImageBase& image, const std::vector<PvPoint3>& kernel);
/// Erode, then Dilate.
void Open(PvImageBase& image, const std::vector<PvPoint3>& kernel);
/// Dilate, then Erode.
void Close(PvImageBase& image, const std::vector<PvPoint3>& kernel);

/// The kernel a morphology step builds for the image's ROI: type 2 a round kernel of radius w
/// (3D when the ROI has more than one slice), anything else the w x h x d box. Sizes beyond
/// what the ROI can feel are cut down to a kernel with the same effect.
std::vector<PvPoint3> MakeStepKernel(const PvImageBase& image, int type, int w, int h, int d);

} // namespace pixvat
