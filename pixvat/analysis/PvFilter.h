// Value filters of any pixel type: clearing the voxels outside an intensity window, and the
// separable Gaussian blur in physical units.
#pragma once

#include "pixvat/image/PvImageBase.h"

namespace pixvat {

/// Voxels of the ROI whose value (a colour's intensity) lies below low become 0; then those
/// above high become high (clampHigh) or 0. Integer types store high truncated toward zero.
void RemoveOutlier(PvImageBase& image, float low, float high, bool clampHigh);

/// Smooths the ROI with a Gaussian of sigma physical units (divided by each axis' voxel size),
/// colour channel by channel, keeping the pixel type; values go back through the saturating
/// store. A negative sigma counts as 1, 0 leaves the image as it is. z is smoothed only for a
/// ROI of several slices and without sliceWise. An axis to smooth whose voxel size is not
/// positive and finite is fatal ("GaussianBlur", "The voxel size must be positive!").
void GaussianBlur(PvImageBase& image, float sigma, bool sliceWise);
/// The separable filter on a float image's ROI with per-axis sigmas in voxels: the kernel
/// reaches 3 sigma (rounded), taps outside the ROI are left out and the rest renormalised.
void GaussianFilter(PvImageBase& image, float sigmaX, float sigmaY, float sigmaZ, bool sliceWise);

} // namespace pixvat
