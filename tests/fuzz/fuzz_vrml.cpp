// The preview views' VRML reader, from memory as a view reads its file. A scene that was read
// must only name points and texture points it has.
#include "pitchwright/model/VRMLScene.h"
#include "tests/fuzz/fuzz_support.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    pitchwright::VRMLScene scene;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!pitchwright::readVRML(text, scene, nullptr))
        return 0;
    for (const auto& shape : scene.shapes) {
        const auto points = shape.points.size() / 3;
        const auto texPoints = shape.texPoints.size() / 2;
        for (const auto index : shape.coordTriangles) {
            if (index < 0 || static_cast<std::size_t>(index) >= points)
                fuzz::finding("a face names a point the shape does not have");
        }
        for (const auto index : shape.texTriangles) {
            if (index >= 0 && static_cast<std::size_t>(index) >= texPoints)
                fuzz::finding("a face names a texture point the shape does not have");
        }
        if (shape.parent >= static_cast<int>(scene.transforms.size()))
            fuzz::finding("a shape names a Transform that does not exist");
    }
    return 0;
}
