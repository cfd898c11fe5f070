// What the lighting and transformation wizards do to the project's model, below their windows:
// grey vertex colours by distance from the origin, and scale, rotate, translate, mirror and flip
// of chosen parts. Box texts are read by the leading-number rule of the settings boxes.
#pragma once

#include "stadium/OIFFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace pitchwright::wizardOps {

/// Gives every vertex the opaque grey 30 + round(f (round(240 - 210 d / dmax) - 30)), where d is
/// its distance from the origin, dmax the largest one and f the Origin box's percentage (0 to
/// 100) / 100; halves round to even. With every vertex at the origin the ratio counts as 0.
void applyLighting(stadium::OIFFile& model, std::string_view originText);

/// The texts and ticks of the transformation page, initially as the window shows them.
struct TransformBoxes {
    std::string scalex1 = "100", scaley1 = "100", scalez1 = "100";
    std::string rotatex = "0.00", rotatey = "0.00", rotatez = "0.00";
    std::string translatex = "0.00", translatey = "0.00", translatez = "0.00";
    bool mirrorx = false, mirrory = false, mirrorz = false;
    bool flipu = false, flipv = false;
};

/// The box of that control name ("scalex1" ... "translatez"), or null.
std::string* transformBox(TransformBoxes& boxes, std::string_view name);
/// The check box of that control name ("mirrorx" ... "flipv"), or null.
bool* transformTick(TransformBoxes& boxes, std::string_view name);

/// Scales (percent), rotates (degrees, about y, then x, then z; skipped when all three are 0),
/// translates and mirrors the vertices of every part whose entry of selected is true, and flips
/// their u and v; each step in double, stored as float. Parts beyond the list are left alone.
void doTransform(stadium::OIFFile& model, const TransformBoxes& boxes,
                 const std::vector<bool>& selected);

/// The key filter of the lighting boxes: the key code to enter (digits, ".", Backspace, Tab,
/// Enter), or 0 when the key is refused (a "." first or twice, a "0" after a lone "0", or a
/// text that would read as a negative number).
int lightingKeyFilter(int keyCode, std::string_view boxText);

} // namespace pitchwright::wizardOps
