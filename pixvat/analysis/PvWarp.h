// Thin-plate-spline warping of an image's first slice from one landmark set onto another, and
// the morphing of two 8-bit images into a list of frames.
#pragma once

#include "pixvat/analysis/PvLandMark.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImage.h"

#include <memory>
#include <vector>

namespace pixvat {

/// The warp for the pixel type T (65, 2, 3, 5, 321, 258, 261): a new w x h x 1 image (the ROI's
/// width and height) whose voxel (x, y) is the image interpolated where the spline through the
/// landmark pairs (to -> from) maps (x, y), clamped into the ROI's extent. Prints "    Warping(h)"
/// and a dot per 1/80 of the rows to standard error while PvVerbose is on.
template <class T>
std::unique_ptr<PvImage<T>> Warping(const PvImage<T>& image, const PvLandMark& from,
                                    const PvLandMark& to);

/// Warping of the image's own type; unsigned short, double and 16-bit colour warn ("Unsupported
/// pixel format %d!") and are warped as an 8-bit copy (65 or 321).
std::unique_ptr<PvImageBase> ThinPlateWarp(const PvImageBase& image, const PvLandMark& from,
                                           const PvLandMark& to);

/// A list that owns its images.
struct PvImageList {
    std::vector<std::unique_ptr<PvImageBase>> images;

    /// Fills the list with frames + 2 images from a copy of the source to a copy of the target:
    /// each in-between frame k blends both images warped onto the landmarks interpolated at
    /// t = k / (frames + 1). Both images must be 8-bit ("Morphing", "The source image is not a
    /// BYTE image!" or the target's), of one width and height ("The images have different
    /// sizes!"); a negative frame count is fatal ("The number of frames must not be negative!").
    /// A gray image meets a colour one as its colour conversion.
    bool Morphing(const PvImageBase& source, const PvImageBase& target,
                  const PvLandMark& sourceLandmarks, const PvLandMark& targetLandmarks, int frames);
};

} // namespace pixvat
