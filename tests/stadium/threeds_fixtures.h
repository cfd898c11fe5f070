// Paths of the 3DS fixtures, with the in-memory 3DS builder.
#pragma once

#include "tests/common/test_support.h"
#include "tests/stadium/threeds_builder.h"

#include <filesystem>
#include <string>

namespace threedstest {

/// tests/data/stadium/3ds/NAME.
inline std::filesystem::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "stadium" / "3ds" / name;
}

/// The folder of 3DS models that the assimp-testmodels package installs.
inline std::filesystem::path assimpModels() {
    return "/usr/share/assimp/models/3DS";
}

} // namespace threedstest
