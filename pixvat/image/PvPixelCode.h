// Pixel codes (element kind in the low six bits, 64 unsigned, 256 colour), their names and
// value ranges, the one list of the ten pixel types that have images, and their traits.
#pragma once

#include "pixvat/image/PvRGB.h"

#include <type_traits>

namespace pixvat {

/// The ten pixel types that have images: X(type, code, name). Everything that enumerates the
/// instances (factories, explicit instantiations, names, tests) expands this list.
#define PV_PIXEL_TYPES(X)                                                                          \
    X(unsigned char, 65, "uChar")                                                                  \
    X(short, 2, "sShort")                                                                          \
    X(unsigned short, 66, "uShort")                                                                \
    X(int, 3, "sInt")                                                                              \
    X(float, 5, "GrayFloat")                                                                       \
    X(double, 8, "GrayDouble")                                                                     \
    X(PvRGB<unsigned char>, 321, "uRGBChar")                                                       \
    X(PvRGB<short>, 258, "sRGBShort")                                                              \
    X(PvRGB<unsigned short>, 322, "uRGBShort")                                                     \
    X(PvRGB<float>, 261, "RGBFloat")

constexpr int kPvColourBit = 256;
constexpr int kPvUnsignedBit = 64;

/// Element kind: the low six bits (1 char, 2 short, 3 int, 4 long, 5 float, 8 double).
constexpr int PvElementKind(int code) {
    return code & 63;
}
/// True for codes with the colour bit.
constexpr bool PvIsColourCode(int code) {
    return (code & kPvColourBit) != 0;
}
/// Kinds below 5 are integer kinds; 5 and 8 are floating.
constexpr bool PvIsIntegerKind(int code) {
    return PvElementKind(code) < 5;
}

/// Bytes per voxel: kind size (4 for kinds 3, 4, 5; the kind number otherwise) times 3 for
/// colour.
constexpr unsigned PvBytesPerVoxel(int code) {
    const int kind = PvElementKind(code);
    const unsigned size = (kind == 3 || kind == 4 || kind == 5) ? 4u : unsigned(kind);
    return PvIsColourCode(code) ? 3 * size : size;
}

/// Upper end of the value range that conversion uses, by the code without its colour bit
/// (float and double: 65535; int: 2147483647; unknown codes 0). Not the C type limit.
constexpr double PvTypeMax(int code) {
    switch (code & 127) {
    case 1:
        return 127;
    case 2:
        return 32767;
    case 3:
    case 4:
        return 2147483647.0;
    case 5:
    case 8:
    case 66:
        return 65535;
    case 65:
        return 255;
    case 67:
    case 68:
        return 4294967295.0;
    default:
        return 0;
    }
}

/// Lower end of that range: -32767 for short, float and double, 0 otherwise.
constexpr double PvTypeMin(int code) {
    switch (code & 127) {
    case 2:
    case 5:
    case 8:
        return -32767;
    default:
        return 0;
    }
}

/// The printable name of a pixel code; "Unknown" for codes without a name.
const char* PixelTypeName(int code);

/// True for the ten codes that have image instances.
constexpr bool PvHasImageType(int code) {
    switch (code) {
#define PV_CODE_CASE(T, CODE, NAME) case CODE:
        PV_PIXEL_TYPES(PV_CODE_CASE)
#undef PV_CODE_CASE
        return true;
    default:
        return false;
    }
}

template <class T>
struct IsPvRGB : std::false_type {};
template <class T>
struct IsPvRGB<PvRGB<T>> : std::true_type {};

namespace detail {
template <class T>
constexpr int PixelCodeOf() {
#define PV_CODE_OF(TT, CODE, NAME)                                                                 \
    if constexpr (std::is_same_v<T, TT>)                                                           \
        return CODE;                                                                               \
    else
    PV_PIXEL_TYPES(PV_CODE_OF)
#undef PV_CODE_OF
    return 0;
}
template <class T>
struct ChannelOf {
    using type = T;
};
template <class T>
struct ChannelOf<PvRGB<T>> {
    using type = T;
};
} // namespace detail

/// What differs between the ten pixel types, read with if constexpr.
template <class T>
struct PvPixelTraits {
    static constexpr int code = detail::PixelCodeOf<T>();
    static_assert(code != 0, "not one of the ten pixel types");
    static constexpr bool isColour = IsPvRGB<T>::value;
    /// Component type of a colour voxel, the voxel type itself for gray.
    using Channel = typename detail::ChannelOf<T>::type;
    /// Channels are float or double.
    static constexpr bool isFloat = std::is_floating_point_v<Channel>;
    /// Element kind of the code (unsigned 8-bit gray and colour are both kind 1).
    static constexpr int kind = PvElementKind(code);
    /// Conversion range of the code (per channel for colour).
    static constexpr double typeMin = PvTypeMin(code);
    static constexpr double typeMax = PvTypeMax(code);
};

/// Saturation limits of the arithmetic, by channel type (a colour uses its channel's row):
/// unsigned char 0 .. 255, short -32768 .. 32767, unsigned short 0 .. 65535, int, float and
/// double -2147483648 .. 2147483647. Not the conversion range of PvTypeMin / PvTypeMax.
template <class T>
struct PvLimits : PvChannelLimits<typename PvPixelTraits<T>::Channel> {};

} // namespace pixvat
