// The four preview cameras (Top, Right, Back, Perspective) and the values the view setup gives
// them.
#pragma once

#include "stadium/Project.h"

#include <array>

namespace pitchwright {

/// The cameras of the four preview views: slot 0 Top, 1 Right, 2 Back, 3 Perspective.
using PreviewViews = std::array<stadium::Viewpoint, 4>;

/// The cameras as the view setup sets them: positions in game units, rotations in radians
/// (32-bit floats, so 1.57 is the float nearest to 1.57); axis flags false, angles 0.
PreviewViews loadviewsCameras();

} // namespace pitchwright
