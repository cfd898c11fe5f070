// The views' reader on truncated and byte-flipped copies of a view file: a complete scene
// whose faces name only existing points, or a refusal; never a crash.
#include "pitchwright/model/VRMLScene.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace pitchwright;
using testsupport::readFile;

std::filesystem::path vrmlData() {
    return testsupport::testDataDir() / "pitchwright" / "vrml";
}

TEST(VRMLReader, TruncatedAndFlippedViewFilesNeverCrash) {
    const std::string good =
        readFile(vrmlData() / "golden" / "Top.tmp") + readFile(vrmlData() / "golden" / "Parts.tmp");
    VRMLScene scene;
    for (std::size_t n = 0; n < good.size(); n += 7)
        readVRML(std::string_view(good).substr(0, n), scene, nullptr);
    for (std::size_t i = 0; i < good.size(); i += 3) {
        std::string copy = good;
        copy[i] = static_cast<char>(copy[i] ^ 0x5A);
        if (readVRML(copy, scene, nullptr)) {
            for (const auto& shape : scene.shapes) {
                for (std::int32_t index : shape.coordTriangles)
                    ASSERT_LT(static_cast<std::size_t>(index), shape.points.size() / 3);
            }
        }
    }
}

} // namespace
