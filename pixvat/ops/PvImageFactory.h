// Creating images of a related pixel type from an image held as PvImageBase, the whole-image
// type conversions built on them, and splitting and combining colour channels.
#pragma once

#include "pixvat/image/PvImageBase.h"

#include <memory>

namespace pixvat {

/// A new empty image of the code, or null (without a report) for a code without an image.
std::unique_ptr<PvImageBase> PvCreateImage(int code);

/// New empty image of the same pixel code; other codes are fatal ("TypeCopyFrom").
std::unique_ptr<PvImageBase> TypeCopyFrom(const PvImageBase& image);
/// New empty gray image of the element type (2, 5, 8, 65, 66); int and others are fatal.
std::unique_ptr<PvImageBase> GrayTypeCopyFrom(const PvImageBase& image);
/// New empty colour image of the element type (258, 261, 321, 322); others are fatal.
std::unique_ptr<PvImageBase> RGBTypeCopyFrom(const PvImageBase& image);
/// New empty float image: colour float (261) for a colour source, else 5.
std::unique_ptr<PvImageBase> NewFloatImage(const PvImageBase& image);
/// New empty short image: 258 for a colour source, else 2.
std::unique_ptr<PvImageBase> NewShortImage(const PvImageBase& image);
/// New empty unsigned char image: 321 for a colour source, else 65.
std::unique_ptr<PvImageBase> NewByteImage(const PvImageBase& image);

/// The ROI converted with the default output range (CopyPixelsTo(target, 0, 0)) into a new
/// image of the gray, unsigned char, short or float counterpart. Null after a fatal report.
std::unique_ptr<PvImageBase> ConvertToGray(const PvImageBase& image);
std::unique_ptr<PvImageBase> ConvertToByte(const PvImageBase& image);
std::unique_ptr<PvImageBase> ConvertToShort(const PvImageBase& image);
std::unique_ptr<PvImageBase> ConvertToFloat(const PvImageBase& image);
/// New float image of e^v (ExpImage) or ln v (LogImage) of every ROI voxel (every component).
std::unique_ptr<PvImageBase> ExpImage(const PvImageBase& image);
std::unique_ptr<PvImageBase> LogImage(const PvImageBase& image);
/// A colour image: a colour image is handed back as it is; a gray one is replaced by its
/// conversion into the colour type of its element (each value into R, G and B). Int and
/// double images are fatal ("RGBTypeCopyFrom"); the image comes back unchanged if that
/// report returns.
std::unique_ptr<PvImageBase> ConvertToRGB(std::unique_ptr<PvImageBase> image);

/// Fills three gray images of the source's element type with its R, G and B components.
/// A gray source is copied into all three after a warning.
void SplitRGBChannel(const PvImageBase& src, PvImageBase& red, PvImageBase& green,
                     PvImageBase& blue);
/// Fills a colour image from three gray images of equal ROI voxel counts. A gray target
/// gets a warning and no change.
void CombineRGBChannel(PvImageBase& dst, const PvImageBase& red, const PvImageBase& green,
                       const PvImageBase& blue);

} // namespace pixvat
