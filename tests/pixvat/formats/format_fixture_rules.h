// The pixel rules of the PNG, GIF, TIFF and JPEG fixtures (tests/data/pixvat/formats), restated
// from their generator script, and helpers the format tests share.
#pragma once

#include "pixvat/image/PvImageBase.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string>

namespace formats {

/// tests/data/pixvat/formats/NAME.
inline std::filesystem::path fixture(const std::string& name) {
    return iotest::fixture("formats/" + name);
}

/// Gray of bit depth 1, 2, 4, 8 or 16.
inline int gray(int x, int y, int depth) {
    if (depth == 16)
        return (4099 * x + 7919 * y + 1000) % 65536;
    return (3 * x + 5 * y) % (1 << depth);
}

inline std::array<int, 3> colour(int x, int y) {
    return {(19 * x + 7 * y) % 256, (5 * x + 23 * y) % 256, (3 * x * y + 11) % 256};
}

inline std::array<int, 3> colour16(int x, int y) {
    const auto c = colour(x, y);
    return {c[0] * 257 + x, c[1] * 257 + x, c[2] * 257 + x};
}

inline int alpha(int x, int y, int depth = 8) {
    const int a = (29 * x + 41 * y) % 256;
    return depth == 16 ? a * 257 + y : a;
}

/// Bilevel pictures (as gray): black where (x + 2y) mod 3 is 0, else white.
inline int bilevel(int x, int y) {
    return (x + 2 * y) % 3 == 0 ? 0 : 255;
}

inline std::array<int, 3> paletteEntry(int i) {
    return {(37 * i) % 256, (91 * i) % 256, (53 * i) % 256};
}

/// fg over bg with 8-bit alpha, rounded to the nearest value.
inline int compose(int fg, int a, int bg) {
    return int(std::lround((fg * a + bg * (255 - a)) / 255.0));
}

/// The background that transparent parts of colour PNG files are composed over.
constexpr std::array<int, 3> kBackground = {31, 127, 255};

/// The voxel bytes of a whole image.
inline std::string voxels(const pixvat::PvImageBase& image) {
    return std::string(image.data, image.data + image.voxelCount * image.bytesPerVoxel);
}

/// The samples of a binary PNM (P5 or P6, maximum 255) after its four header fields, as the
/// netpbm and libjpeg tools print them; empty when there are none.
inline std::string pnmSamples(const std::string& pnm) {
    std::size_t at = 0;
    for (int fields = 0; fields < 4; ++fields) {
        while (at < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[at])))
            ++at;
        while (at < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[at])))
            ++at;
    }
    return at < pnm.size() ? pnm.substr(at + 1) : std::string();
}

} // namespace formats
