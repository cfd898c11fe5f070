// Factories by pixel code, whole-image conversions and colour channel splitting.
#include "pixvat/ops/PvImageFactory.h"

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvWalk.h"

#include <cmath>
#include <cstring>

namespace pixvat {

// The cases are expanded from PV_PIXEL_TYPES, one per pixel type, so any code outside that list
// falls to the default and comes back as null with no report. CreateOrReport below is the
// reporting wrapper.
std::unique_ptr<PvImageBase> PvCreateImage(int code) {
    switch (code) {
#define PV_NEW_CASE(T, CODE, NAME)                                                                 \
    case CODE:                                                                                     \
        return std::make_unique<PvImage<T>>();
        PV_PIXEL_TYPES(PV_NEW_CASE)
#undef PV_NEW_CASE
    default:
        return nullptr;
    }
}

namespace {

// The report names the source image's code, not the requested one, so the message says which image
// had no match. If PvError returns, the null image is handed back to the caller.
std::unique_ptr<PvImageBase> CreateOrReport(int code, const char* context, int sourceCode) {
    auto image = PvCreateImage(code);
    if (!image)
        PvError(context, "Unsupported Pixel Format %s!", PixelTypeName(sourceCode));
    return image;
}

// A null target passes straight through, so a failed creation (already reported) becomes the
// conversion's result. Zero for both bounds asks CopyPixelsTo for the default output range.
std::unique_ptr<PvImageBase> ConvertInto(const PvImageBase& source,
                                         std::unique_ptr<PvImageBase> target) {
    if (target)
        source.CopyPixelsTo(*target, 0.0f, 0.0f);
    return target;
}

// Replaces every ROI component v of a float or colour float image by f(v).
template <class F>
void ApplyToFloatImage(PvImageBase& image, F f) {
    // The value is widened to long double, so the long double overloads of std::exp and std::log
    // are chosen, and then narrowed back to float. For example, log of 0 gives negative infinity.
    const auto apply = [&](float& v) { v = static_cast<float>(f(static_cast<long double>(v))); };
    // The image is a float or colour float image made by ConvertToFloat, so each of R, G and B
    // gets f separately.
    if (PvIsColourCode(int(image.pixelCode))) {
        ForEachVoxelMutable<PvRGB<float>>(image, [&](PvRGB<float>& v) {
            apply(v.R);
            apply(v.G);
            apply(v.B);
        });
    } else {
        ForEachVoxelMutable<float>(image, apply);
    }
}

} // namespace

std::unique_ptr<PvImageBase> TypeCopyFrom(const PvImageBase& image) {
    const int code = int(image.pixelCode);
    // Only a code that has an image type is passed on. For any other code, the creation fails and
    // the report names the source's own code.
    return CreateOrReport(PvHasImageType(code) ? code : 0, "TypeCopyFrom", code);
}

std::unique_ptr<PvImageBase> GrayTypeCopyFrom(const PvImageBase& image) {
    // The gray counterpart drops the colour bit; int images have no colour form and are
    // refused here as well.
    const int code = int(image.pixelCode);
    // Clearing the colour bit leaves a gray code as it is, so a gray source maps to its own code.
    const int gray = code & ~kPvColourBit;
    const bool known = PvHasImageType(code) && gray != 3;
    return CreateOrReport(known ? gray : 0, "GrayTypeCopyFrom", code);
}

std::unique_ptr<PvImageBase> RGBTypeCopyFrom(const PvImageBase& image) {
    const int code = int(image.pixelCode);
    // Setting the bit leaves a colour code unchanged. Both codes must have image types, so a gray
    // code whose colour form has none goes to the fatal report.
    const int colour = code | kPvColourBit;
    const bool known = PvHasImageType(code) && PvHasImageType(colour);
    return CreateOrReport(known ? colour : 0, "RGBTypeCopyFrom", code);
}

std::unique_ptr<PvImageBase> NewFloatImage(const PvImageBase& image) {
    // Only the colour bit of the source decides between the two codes; the element type is
    // ignored. A missing type gives null with no report.
    return PvCreateImage(PvIsColourCode(int(image.pixelCode)) ? 261 : 5);
}

std::unique_ptr<PvImageBase> NewShortImage(const PvImageBase& image) {
    return PvCreateImage(PvIsColourCode(int(image.pixelCode)) ? 258 : 2);
}

std::unique_ptr<PvImageBase> NewByteImage(const PvImageBase& image) {
    return PvCreateImage(PvIsColourCode(int(image.pixelCode)) ? 321 : 65);
}

std::unique_ptr<PvImageBase> ConvertToGray(const PvImageBase& image) {
    return ConvertInto(image, GrayTypeCopyFrom(image));
}

std::unique_ptr<PvImageBase> ConvertToByte(const PvImageBase& image) {
    return ConvertInto(image, NewByteImage(image));
}

std::unique_ptr<PvImageBase> ConvertToShort(const PvImageBase& image) {
    return ConvertInto(image, NewShortImage(image));
}

std::unique_ptr<PvImageBase> ConvertToFloat(const PvImageBase& image) {
    return ConvertInto(image, NewFloatImage(image));
}

std::unique_ptr<PvImageBase> ExpImage(const PvImageBase& image) {
    // The source is converted first so that the function runs on float values. A null from a
    // failed conversion is returned as it is.
    auto result = ConvertToFloat(image);
    if (result)
        ApplyToFloatImage(*result, [](long double v) { return std::exp(v); });
    return result;
}

std::unique_ptr<PvImageBase> LogImage(const PvImageBase& image) {
    auto result = ConvertToFloat(image);
    if (result)
        ApplyToFloatImage(*result, [](long double v) { return std::log(v); });
    return result;
}

std::unique_ptr<PvImageBase> ConvertToRGB(std::unique_ptr<PvImageBase> image) {
    // A null or colour image is returned without a copy.
    if (!image || PvIsColourCode(int(image->pixelCode)))
        return image;
    auto colour = ConvertInto(*image, RGBTypeCopyFrom(*image));
    // If RGBTypeCopyFrom reported and returned null, the original gray image is handed back
    // instead of null.
    return colour ? std::move(colour) : std::move(image);
}

namespace {

// Copies component c (0 R, 1 G, 2 B) of every colour ROI voxel into the gray image's ROI,
// or back when toColour is set; both ROIs are walked in storage order.
void CopyComponent(const PvImageBase& colour, const PvImageBase& gray, int c, bool toColour) {
    // Component c starts c * cb bytes into each colour voxel. For float channels of 4 bytes, G (c
    // = 1) lies at bytes 4 to 7 of a 12-byte voxel.
    const std::size_t cb = gray.bytesPerVoxel, vb = colour.bytesPerVoxel;
    // Both ROIs must hold the same voxel count. The callers ensure this by resizing the gray
    // images (split) or the colour image (combine) before copying.
    ForEachPairedSpan(colour, gray, [&](unsigned char* cp, unsigned char* gp, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (toColour)
                std::memcpy(cp + i * vb + c * cb, gp + i * cb, cb);
            else
                std::memcpy(gp + i * cb, cp + i * vb + c * cb, cb);
        }
    });
}

// The three channel images must be gray images of the colour code's element type; false after
// the fatal report. Every image is checked for colour before any for its element type.
bool ChannelsFit(const char* context, int colourCode, const PvImageBase& red,
                 const PvImageBase& green, const PvImageBase& blue) {
    const PvImageBase* channels[3] = {&red, &green, &blue};
    for (const PvImageBase* ch : channels) {
        if (PvIsColourCode(int(ch->pixelCode))) {
            PvError(context, "Channel image is color!");
            return false;
        }
    }
    for (const PvImageBase* ch : channels) {
        // The channel code must equal the colour code with its colour bit cleared. Short channels
        // for a colour float image are refused, for example.
        if (int(ch->pixelCode) != (colourCode & ~kPvColourBit)) {
            PvError(context, "Pixel format is not the same!");
            return false;
        }
    }
    return true;
}

} // namespace

void SplitRGBChannel(const PvImageBase& src, PvImageBase& red, PvImageBase& green,
                     PvImageBase& blue) {
    const int code = int(src.pixelCode);
    if (!PvIsColourCode(code)) {
        PvWarning("SplitRGBChannel", "image is not color!");
        // The chained assignments copy src into blue first and then pass it on to green and red.
        blue = src;
        green = blue;
        red = green;
        return;
    }
    PvImageBase* channels[3] = {&red, &green, &blue};
    // The check runs before any resizing, so a wrong channel leaves all three untouched.
    if (!ChannelsFit("SplitRGBChannel", code, red, green, blue))
        return;
    for (PvImageBase* ch : channels) {
        // Channels take the source's ROI size, not its whole size. An invalid channel stops the
        // split before any copy, leaving the earlier channels resized but unfilled.
        ch->Resize(src.roiWidth, src.roiHeight, src.roiDepth);
        if (!ch->IsValid())
            return;
    }
    for (int c = 0; c < 3; ++c)
        CopyComponent(src, *channels[c], c, false);
}

void CombineRGBChannel(PvImageBase& dst, const PvImageBase& red, const PvImageBase& green,
                       const PvImageBase& blue) {
    const int code = int(dst.pixelCode);
    if (!PvIsColourCode(code)) {
        PvWarning("CombineRGBChannel", "image is not color!");
        return;
    }
    const PvImageBase* channels[3] = {&red, &green, &blue};
    if (!ChannelsFit("CombineRGBChannel", code, red, green, blue))
        return;
    // Only voxel counts are compared, so 4x2 and 2x4 channels pass. dst takes red's dimensions.
    if (red.roiVoxels != green.roiVoxels || red.roiVoxels != blue.roiVoxels) {
        PvError("CombineRGBChannel", "Channel images are not of the same size!");
        return;
    }
    dst.Resize(red.roiWidth, red.roiHeight, red.roiDepth);
    if (!dst.IsValid())
        return;
    for (int c = 0; c < 3; ++c)
        CopyComponent(dst, *channels[c], c, true);
}

} // namespace pixvat
