// Single-voxel access in ROI and image coordinates for any of the ten pixel codes, and the
// interpolated value at fractional image coordinates.

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvVoxel.h"

#include <cmath>

namespace pixvat {

namespace detail {
// True when (x, y, z) names a voxel of the image (compared as unsigned: negatives are out).
inline bool InsideImage(const PvImageBase& image, int x, int y, int z) {
    return image.data && unsigned(x) < image.width && unsigned(y) < image.height &&
           unsigned(z) < image.depth;
}
} // namespace detail

template <class T>
double PvImage<T>::GetIntensity(int x, int y, int z) const {
    return IGetIntensity(x + int(roiX1), y + int(roiY1), z + int(roiZ1));
}

template <class T>
PvRGB<float> PvImage<T>::GetRGBIntensity(int x, int y, int z) const {
    return IGetRGBIntensity(x + int(roiX1), y + int(roiY1), z + int(roiZ1));
}

template <class T>
void PvImage<T>::SetIntensity(PvRGB<float> value, int x, int y, int z) {
    ISetIntensity(value, x + int(roiX1), y + int(roiY1), z + int(roiZ1));
}

// The three accessors read the element type from the pixel code, so one body serves every
// image whatever T is. Reads outside the image give 0.
template <class T>
double PvImage<T>::IGetIntensity(int x, int y, int z) const {
    const int code = int(pixelCode);
    if (PvHasImageType(code) && !detail::InsideImage(*this, x, y, z))
        return 0.0;
    switch (code) {
#define PV_GET_CASE(TT, CODE, NAME)                                                                \
    case CODE:                                                                                     \
        return detail::Measure(*reinterpret_cast<const TT*>(VoxelAddress(x, y, z)), 0);
        PV_PIXEL_TYPES(PV_GET_CASE)
#undef PV_GET_CASE
    default:
        PvError("PvImage::IGetIntensity", "Unsupported Pixel Format %s!", PixelTypeName(code));
        return 0.0;
    }
}

template <class T>
PvRGB<float> PvImage<T>::IGetRGBIntensity(int x, int y, int z) const {
    const int code = int(pixelCode);
    if (PvHasImageType(code) && !detail::InsideImage(*this, x, y, z))
        return PvRGB<float>();
    switch (code) {
#define PV_GET_RGB_CASE(TT, CODE, NAME)                                                            \
    case CODE:                                                                                     \
        return detail::ToFloatColour(*reinterpret_cast<const TT*>(VoxelAddress(x, y, z)));
        PV_PIXEL_TYPES(PV_GET_RGB_CASE)
#undef PV_GET_RGB_CASE
    default:
        PvError("PvImage::IGetRGBIntensity", "Unsupported Pixel Format %s!", PixelTypeName(code));
        return PvRGB<float>();
    }
}

template <class T>
void PvImage<T>::ISetIntensity(PvRGB<float> value, int x, int y, int z) {
    const int code = int(pixelCode);
    if (PvHasImageType(code) && !detail::InsideImage(*this, x, y, z))
        return;
    // Integer channels take the value toward zero in their width (low bits), unclamped.
    switch (code) {
#define PV_SET_CASE(TT, CODE, NAME)                                                                \
    case CODE:                                                                                     \
        *reinterpret_cast<TT*>(VoxelAddress(x, y, z)) =                                            \
            detail::FromChannels<TT>([&value](int c) { return double(value.Channel(c)); });        \
        return;
        PV_PIXEL_TYPES(PV_SET_CASE)
#undef PV_SET_CASE
    default:
        PvError("PvImage::ISetIntensity", "Unsupported Pixel Format %s!", PixelTypeName(code));
    }
}

template <class T>
T PvImage<T>::Interpolate(float x, float y, float z) const {
    if (!data)
        return T{};
    // Each coordinate is clamped into the whole image; a non-finite one counts as 0.
    const auto inside = [](float v, unsigned extent) {
        double d = std::isfinite(v) ? double(v) : 0.0;
        const double last = double(extent) - 1.0;
        return d < 0.0 ? 0.0 : d > last ? last : d;
    };
    return detail::SampleInside<T>(*this, inside(x, width), inside(y, height), inside(z, depth));
}

template <class T>
double PvImage<T>::IGetInterpolatedIntensity(float x, float y, float z) const {
    const T v = Interpolate(x, y, z);
    if constexpr (Traits::isColour)
        return double(v.Intensity());
    else
        return double(v);
}

} // namespace pixvat
