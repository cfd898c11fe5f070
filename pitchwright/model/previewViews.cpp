// Camera values of the view setup.
#include "pitchwright/model/previewViews.h"

namespace pitchwright {

PreviewViews loadviewsCameras() {
    // Only the name, the position and the X and Y rotations are set; every other Viewpoint field
    // keeps its default-constructed value.
    const auto camera = [](const char* name, float x, float y, float z, float rx, float ry) {
        stadium::Viewpoint view;
        view.name = name;
        view.posX = x;
        view.posY = y;
        view.posZ = z;
        view.rotX = rx;
        view.rotY = ry;
        return view;
    };
    // The list order gives the slots: 0 Top, 1 Right, 2 Back, 3 Perspective.
    return {camera("Top", 0.0f, 0.0f, 30000.0f, 1.57f, 0.0f),
            camera("Right", 0.0f, 1500.0f, 20000.0f, 0.0f, 1.57f),
            camera("Back", 0.0f, 1500.0f, 20000.0f, 0.0f, -3.14f),
            camera("Perspective", 0.0f, 1500.0f, 30000.0f, 0.74f, -0.74f)};
}

} // namespace pitchwright
