// A 24-bit BMP texture of one colour for the loader and export tests.
#pragma once

#include "skarp/AtlasBitmap.h"
#include "tests/common/test_support.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace skarptest {

/// Writes a width x height BMP of the colour 0x336699.
inline void bitmap(const std::filesystem::path& path, int width, int height) {
    const auto bytes = skarp::buildBmp24(
        width, height, std::vector<std::uint32_t>(std::size_t(width) * height, 0x00336699));
    testsupport::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

} // namespace skarptest
