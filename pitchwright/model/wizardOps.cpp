// Lighting by distance from the origin and the transformation of chosen parts.
#include "pitchwright/model/wizardOps.h"

#include "stadium/NumberOps.h"
#include "stadium/myOps.h"
#include "stadium/usedCount.h"

#include <algorithm>
#include <cmath>

namespace pitchwright::wizardOps {

namespace {

// Reads a box's text by the settings boxes' leading-number rule; every box of both wizards is read
// through here, so they all read text the same way.
double boxValue(std::string_view text) {
    return stadium::NumberOps::numberFromText(text, stadium::NumberOps::NumberRule::Leading);
}

// The float coordinates are widened to double before squaring, so the distances compared and
// divided in applyLighting are taken in double.
double distance(const stadium::OIFVertex& v) {
    const double x = v.x, y = v.y, z = v.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Every vertex the header's part count and each part's vertex count reach.
template <class Visit>
void forEachVertex(stadium::OIFFile& model, Visit visit) {
    const std::size_t parts = stadium::usedCount(model.header.partCount, model.parts.size());
    for (std::size_t p = 0; p < parts; ++p) {
        stadium::OIFPart& part = model.parts[p];
        const std::size_t vertices = stadium::usedCount(part.vertexCount, part.vertices.size());
        for (std::size_t i = 0; i < vertices; ++i)
            visit(p, part.vertices[i]);
    }
}

} // namespace

void applyLighting(stadium::OIFFile& model, std::string_view originText) {
    // The first pass finds the largest distance, so the second pass can scale each vertex's
    // distance to a ratio from 0 to 1.
    double dmax = 0;
    forEachVertex(model,
                  [&](std::size_t, stadium::OIFVertex& v) { dmax = std::max(dmax, distance(v)); });
    // The Origin box is clamped to 0..100 and made a fraction: "50" gives 0.5, and any value above
    // 100 counts as 1.
    const double f = std::clamp(boxValue(originText), 0.0, 100.0) / 100;
    forEachVertex(model, [&](std::size_t, stadium::OIFVertex& v) {
        // All vertices at the origin: every ratio is 0 (the brightest grey), never 0 / 0.
        const double ratio = dmax > 0 ? distance(v) / dmax : 0.0;
        // Worked example: with dmax 10, a vertex at distance 5 and Origin "50", ratio 0.5 gives a
        // = 135, b = 105 and c = round(52.5) = 52 (half to even), so grey is 82. With f = 1 grey
        // equals a, from 240 at the origin to 30 at the farthest vertex; with f = 0 every vertex
        // gets 30.
        const double a = stadium::NumberOps::roundHalfEven(240 - ratio * 210);
        const double b = a - 30;
        const double c = stadium::NumberOps::roundHalfEven(b * f);
        // The clamp keeps the channel within one byte before it is copied into the three colour
        // bytes under the opaque alpha.
        const auto grey = static_cast<std::uint32_t>(std::clamp(c + 30, 0.0, 255.0));
        v.colour = 0xFF000000u | grey << 16 | grey << 8 | grey;
    });
}

// Looks the name up in a table of pointers to members and returns the address of that member of b,
// so the pointer is valid as long as b is. Names compare exactly, and an unknown name gives null.
std::string* transformBox(TransformBoxes& b, std::string_view name) {
    const struct {
        const char* name;
        std::string TransformBoxes::*box;
    } boxes[] = {
        {"scalex1", &TransformBoxes::scalex1},       {"scaley1", &TransformBoxes::scaley1},
        {"scalez1", &TransformBoxes::scalez1},       {"rotatex", &TransformBoxes::rotatex},
        {"rotatey", &TransformBoxes::rotatey},       {"rotatez", &TransformBoxes::rotatez},
        {"translatex", &TransformBoxes::translatex}, {"translatey", &TransformBoxes::translatey},
        {"translatez", &TransformBoxes::translatez}};
    for (const auto& box : boxes)
        if (name == box.name)
            return &(b.*box.box);
    return nullptr;
}

bool* transformTick(TransformBoxes& b, std::string_view name) {
    const struct {
        const char* name;
        bool TransformBoxes::*tick;
    } ticks[] = {{"mirrorx", &TransformBoxes::mirrorx},
                 {"mirrory", &TransformBoxes::mirrory},
                 {"mirrorz", &TransformBoxes::mirrorz},
                 {"flipu", &TransformBoxes::flipu},
                 {"flipv", &TransformBoxes::flipv}};
    for (const auto& tick : ticks)
        if (name == tick.name)
            return &(b.*tick.tick);
    return nullptr;
}

void doTransform(stadium::OIFFile& model, const TransformBoxes& boxes,
                 const std::vector<bool>& selected) {
    const double scale[3] = {boxValue(boxes.scalex1), boxValue(boxes.scaley1),
                             boxValue(boxes.scalez1)};
    const double degrees[3] = {boxValue(boxes.rotatex), boxValue(boxes.rotatey),
                               boxValue(boxes.rotatez)};
    const double move[3] = {boxValue(boxes.translatex), boxValue(boxes.translatey),
                            boxValue(boxes.translatez)};
    const stadium::myOps::Vector3 angles{
        static_cast<float>(stadium::myOps::degToRad(static_cast<float>(degrees[0]))),
        static_cast<float>(stadium::myOps::degToRad(static_cast<float>(degrees[1]))),
        static_cast<float>(stadium::myOps::degToRad(static_cast<float>(degrees[2])))};
    // rotateVector is called only when some angle is non-zero.
    const bool rotate = degrees[0] != 0 || degrees[1] != 0 || degrees[2] != 0;
    forEachVertex(model, [&](std::size_t part, stadium::OIFVertex& v) {
        // Parts past the end of selected count as unselected.
        if (part >= selected.size() || !selected[part])
            return;
        // The scale boxes are percentages: 100 keeps a coordinate, 50 halves it and 200 doubles
        // it.
        v.x = static_cast<float>(double(v.x) / 100 * scale[0]);
        v.y = static_cast<float>(double(v.y) / 100 * scale[1]);
        v.z = static_cast<float>(double(v.z) / 100 * scale[2]);
        if (rotate) {
            const stadium::myOps::Vector3 turned =
                stadium::myOps::rotateVector({v.x, v.y, v.z}, angles);
            v.x = turned.x;
            v.y = turned.y;
            v.z = turned.z;
        }
        // Translation follows scale and rotation, so the move is neither scaled nor turned.
        v.x = static_cast<float>(double(v.x) + move[0]);
        v.y = static_cast<float>(double(v.y) + move[1]);
        v.z = static_cast<float>(double(v.z) + move[2]);
        // Mirroring follows the move, so it negates the moved position: x = 1 with translatex 5
        // and mirrorx ends at -6.
        if (boxes.mirrorx)
            v.x = -v.x;
        if (boxes.mirrory)
            v.y = -v.y;
        if (boxes.mirrorz)
            v.z = -v.z;
        // Flips reflect a texture coordinate about 0.5: u = 0.25 becomes 0.75.
        if (boxes.flipu)
            v.u = static_cast<float>(1.0 - double(v.u));
        if (boxes.flipv)
            v.v = static_cast<float>(1.0 - double(v.v));
    });
}

int lightingKeyFilter(int keyCode, std::string_view boxText) {
    // The shared numeric filter judges the key first. A refusal (0) and Backspace, Tab and Enter
    // are returned without looking at the text.
    const int key = stadium::myOps::numericKeyFilter(keyCode, boxText);
    if (key == 0 || key == 8 || key == 9 || key == 13)
        return key;
    // The text is checked as it would read with the key appended. A key that would make its
    // leading number negative is refused.
    const std::string typed = std::string(boxText) + static_cast<char>(key);
    if (boxValue(typed) < 0)
        return 0;
    // This refuses a second "0" on a lone "0", so "00" cannot be typed, while "10" followed by "0"
    // is allowed.
    if (key == '0' && boxText == "0")
        return 0;
    return key;
}

} // namespace pitchwright::wizardOps
