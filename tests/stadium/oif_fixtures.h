// Paths of the OIF fixtures and a little-endian field reader for checking written files.
#pragma once

#include "tests/common/test_support.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace oiftest {

/// tests/data/stadium/NAME.
inline std::filesystem::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "stadium" / name;
}

/// The signed 32-bit little-endian field at the offset of a file's bytes.
inline std::int32_t longAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return static_cast<std::int32_t>(v);
}

} // namespace oiftest
