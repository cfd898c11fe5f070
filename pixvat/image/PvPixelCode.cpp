// Names of the pixel codes.
#include "pixvat/image/PvPixelCode.h"

namespace pixvat {

// Matches the code exactly, so it also names codes that have no image type (1, 4, 67, 257, 260,
// 264, 323); for the ten image codes it gives the same names as PV_PIXEL_TYPES.
const char* PixelTypeName(int code) {
    switch (code) {
    case 1:
        return "sChar";
    case 2:
        return "sShort";
    case 3:
        return "sInt";
    case 4:
        return "sLong";
    case 5:
        return "GrayFloat";
    case 8:
        return "GrayDouble";
    case 65:
        return "uChar";
    case 66:
        return "uShort";
    case 67:
        return "uInt";
    case 257:
        return "sRGBChar";
    case 258:
        return "sRGBShort";
    case 259:
        return "sRGBInt";
    case 260:
        return "sRGBLong";
    case 261:
        return "RGBFloat";
    case 264:
        return "RGBDouble";
    case 321:
        return "uRGBChar";
    case 322:
        return "uRGBShort";
    case 323:
        return "uRGBInt";
    // Any other value lands here, for example 320 (colour and unsigned bits with element kind 0).
    default:
        return "Unknown";
    }
}

} // namespace pixvat
