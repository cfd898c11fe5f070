// The atlas editor's rules, in editor units: twips in Skarp, pixels in the importer.
#include "skarp/AtlasEditor.h"

#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "skarp/atlas_numbers.h"

#include <algorithm>
#include <cmath>

namespace skarp {

// Entries past atlasTextureCount are dropped before appending, so the new texture always lands
// just after the counted ones. For example, a count of 2 over 5 stored entries leaves 2, appends
// the new one and sets the count to 3.
void AtlasTable::add(AtlasTexture texture) {
    atlasTextures.resize(used());
    atlasTextures.push_back(std::move(texture));
    atlasTextureCount = static_cast<std::int32_t>(atlasTextures.size());
}

// The count of table entries in use. A count of zero or below gives 0, and a count above the
// stored entries is cut to their number: a count of 7 over 5 entries gives 5.
std::size_t AtlasTable::used() const {
    return atlasTextureCount <= 0
               ? 0
               : std::min(static_cast<std::size_t>(atlasTextureCount), atlasTextures.size());
}

void AtlasTable::clear() {
    atlasTextures.clear();
    atlasTextureCount = 0;
}

namespace {

/// An integer rectangle, right and bottom exclusive.
struct Rect {
    // The edges are whole numbers held as doubles, so intersects compares them directly with the
    // unrounded editor values.
    double left, top, right, bottom;
};

// Rounds each edge with roundLong, so nearly touching boxes compare by whole units.
Rect rounded(double left, double top, double right, double bottom) {
    return {static_cast<double>(roundLong(left)), static_cast<double>(roundLong(top)),
            static_cast<double>(roundLong(right)), static_cast<double>(roundLong(bottom))};
}

/// True when the intersection of the two rectangles is not empty.
bool intersects(const Rect& a, const Rect& b) {
    // The tests are strict, so rectangles that only share an edge do not intersect. For example,
    // a.right 10 and b.left 10 give 10 < 10, which is false.
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

/// Sets a size when the result is a size at all: a change that would make it negative (or
/// not a number) is skipped and the size stays as it was.
void changeSize(double& size, double delta) {
    // The delta is rejected, not clamped. For example, a width of 3 with delta -5 would give -2,
    // so the width stays 3 rather than becoming 0.
    const double next = size + delta;
    if (std::isfinite(next) && next >= 0)
        size = next;
}

/// Moves an edge unless the result is no longer a finite position.
void changePosition(double& position, double delta) {
    // A negative position is allowed here; only CheckBounds rejects boxes that lie outside the
    // atlas.
    const double next = position + delta;
    if (std::isfinite(next))
        position = next;
}

} // namespace

// The atlas starts 512 pixels wide, to match the default m_pixelWidth. A variant with 15 units per
// pixel gives a width of 7680.
AtlasEditor::AtlasEditor(const AtlasVariant& variant, AtlasTable& table)
    : m_variant(variant), m_table(table), m_atlasWidth(512 * variant.unitsPerPixelX),
      m_atlasHeight(kAtlasPixelHeight * variant.unitsPerPixelY) {}

// The index is checked with at(). A texture without a picture has a natural size of 0.
double AtlasEditor::naturalWidth(std::size_t k) const {
    const auto& picture = m_table.atlasTextures.at(k).Picture;
    return picture ? picture->width * m_variant.unitsPerPixelX : 0.0;
}

double AtlasEditor::naturalHeight(std::size_t k) const {
    const auto& picture = m_table.atlasTextures.at(k).Picture;
    return picture ? picture->height * m_variant.unitsPerPixelY : 0.0;
}

// Only the used() entries get boxes. The boxes must be sized before resetBox, which writes through
// boxRef. Stacking starts as texture order, 1 at the bottom.
void AtlasEditor::DoLoad() {
    const std::size_t n = m_table.used();
    m_boxes.assign(n, AtlasBox{});
    m_listImages.assign(n, 1);
    m_stacking.clear();
    for (std::size_t k = 0; k < n; ++k) {
        m_stacking.push_back(static_cast<int>(k + 1));
        resetBox(static_cast<int>(k + 1));
    }
    // Texture 1 is selected, but it is unmapped like every box here, so PlaceHandles keeps all
    // handles hidden.
    m_selected = n > 0 ? 1 : 0;
    m_dragging = false;
    m_resizing = false;
    PlaceHandles();
    touch();
}

// Only the geometry is reset; the mapping (visible) and the list image are kept.
void AtlasEditor::resetBox(int i) {
    AtlasBox& b = boxRef(i);
    const auto k = static_cast<std::size_t>(i - 1);
    b.width = naturalWidth(k);
    b.height = naturalHeight(k);
    // Centred as floating-point values: an odd difference leaves half a unit.
    b.left = (m_atlasWidth - b.width) / 2;
    // For example, an atlas 512 units wide and a box 301 wide give a left of 105.5.
    b.top = (m_atlasHeight - b.height) / 2;
}

// Any other index is ignored. Only the width changes, and boxes are neither moved nor clamped, so
// a narrower atlas can leave boxes outside it until CheckBounds reports them.
void AtlasEditor::cboTexsize_Click(int listIndex) {
    if (listIndex != 0 && listIndex != 1)
        return;
    m_pixelWidth = listIndex == 0 ? 512 : 256;
    m_atlasWidth = m_pixelWidth * m_variant.unitsPerPixelX;
    touch();
}

// All handles are hidden first and the revision always advances, even when they stay hidden.
void AtlasEditor::PlaceHandles() {
    for (auto& h : m_handles)
        h.visible = false;
    touch();
    if (m_resizing || m_dragging || !valid(m_selected) || !box(m_selected).visible)
        return;
    const AtlasBox& b = box(m_selected);
    const double hsX = roundLong(handleWidth());
    const double hsY = roundLong(handleHeight());
    const double L = b.left, T = b.top, W = b.width, H = b.height;
    // Handles 1 to 8 run top-left, top-middle, top-right, middle-left, middle-right, bottom-left,
    // bottom-middle, bottom-right; this order matches kEdges in picHandle_MouseMove. For example,
    // L 100, W 50 and handle size 6 give lefts 94, 122 and 150.
    const double lefts[8] = {L - hsX, L + (W - hsX) / 2, L + W, L - hsX, L + W,
                             L - hsX, L + (W - hsX) / 2, L + W};
    const double tops[8] = {T - hsY,           T - hsY, T - hsY, T + (H - hsY) / 2,
                            T + (H - hsY) / 2, T + H,   T + H,   T + H};
    for (std::size_t h = 0; h < 8; ++h)
        m_handles[h] = {lefts[h], tops[h], true};
}

// Three passes run in order (all mapped, inside the atlas, no overlaps), and the first failure
// ends the check. Only one problem is ever reported.
bool AtlasEditor::CheckBounds(bool showErr) const {
    const auto tell = [&](const std::string& text, bool result) {
        if (showErr)
            platform::current().messageBox("Check Bounds", text, platform::Icon::Information,
                                           platform::Buttons::Ok);
        return result;
    };
    const auto name = [&](int i) -> const std::string& {
        // The texture number is 1-based, so the table index is i - 1.
        return m_table.atlasTextures[i - 1].Name;
    };
    for (int i = 1; i <= count(); ++i) {
        if (!box(i).visible)
            return tell("Not all textures mapped!", false);
    }
    // Left and top must not be negative. For example, a box at left -0.5 fails even though it
    // would round to 0.
    for (int i = 1; i <= count(); ++i) {
        const AtlasBox& b = box(i);
        // The far edges are compared as 32-bit floats, as the box coordinates were held.
        const bool outside = b.left < 0 || b.top < 0 ||
                             static_cast<float>(b.top + b.height) > m_atlasHeight ||
                             static_cast<float>(b.left + b.width) > m_atlasWidth;
        if (outside)
            return tell(joined({"Texture '", name(i), "' is out of image boundaries."}), false);
    }
    // Each pair is tested once (j > i) on rounded rectangles. Boxes that only touch, such as one
    // ending at 256 and one starting at 256, do not overlap.
    for (int i = 1; i <= count(); ++i) {
        const AtlasBox& a = box(i);
        const Rect ra = rounded(a.left, a.top, a.left + a.width, a.top + a.height);
        for (int j = i + 1; j <= count(); ++j) {
            const AtlasBox& b = box(j);
            const Rect rb = rounded(b.left, b.top, b.left + b.width, b.top + b.height);
            if (intersects(ra, rb))
                return tell(
                    joined({"Textures '", name(i), "' and '", name(j), "' are overlapping."}),
                    false);
        }
    }
    return tell("All bounds are fine.", true);
}

// Each texture is drawn from the rectangle stored in the table, not from its box, and mapped or
// not. AtlasBitmap therefore stores the rectangles before calling this.
AtlasDrawing AtlasEditor::drawing() const {
    AtlasDrawing d;
    d.width = m_pixelWidth;
    d.height = kAtlasPixelHeight;
    d.markText = m_variant.markText;
    // The mark's x is measured from the atlas's right edge in editor units, then converted to
    // pixels.
    d.markX = (m_atlasWidth - m_variant.markFromRight) / m_variant.unitsPerPixelX;
    d.markY = m_variant.markTop / m_variant.unitsPerPixelY;
    for (int i = 1; i <= count(); ++i) {
        const AtlasTexture& t = m_table.atlasTextures[static_cast<std::size_t>(i - 1)];
        // The stored rectangle, in pixels: bitmap and rectangles agree.
        d.items.push_back({t.Picture, roundLong(t.Left / m_variant.unitsPerPixelX),
                           roundLong(t.Top / m_variant.unitsPerPixelY),
                           roundLong(t.Right / m_variant.unitsPerPixelX),
                           roundLong(t.Bottom / m_variant.unitsPerPixelY)});
    }
    return d;
}

bool AtlasEditor::GenTexture(const std::filesystem::path& filename, const AtlasPainter& painter) {
    // An empty result is turned into the kNotPainted reason. Otherwise the reason comes from
    // saveFileContents, and empty means the file was saved.
    const auto bytes = AtlasBitmap(painter);
    // Written beside the target and renamed over it: an old bitmap survives a failure.
    const std::string failure =
        bytes.empty() ? std::string(kNotPainted)
                      : platform::saveFileContents(
                            filename, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                       bytes.size()));
    if (!failure.empty())
        ReportBitmapFailure(filename, failure);
    return failure.empty();
}

stadium::binaryOps::Bytes AtlasEditor::AtlasBitmap(const AtlasPainter& painter) {
    for (int i = 1; i <= count(); ++i) {
        const AtlasBox& b = box(i);
        AtlasTexture& t = m_table.atlasTextures[static_cast<std::size_t>(i - 1)];
        // The rectangles are stored in the table before painting and stay stored even when
        // painting fails.
        t.Left = roundLong(b.left);
        t.Top = roundLong(b.top);
        t.Right = roundLong(b.left + b.width);
        t.Bottom = roundLong(b.top + b.height);
    }
    // The boxes are hidden while the atlas is painted and shown again afterwards; each keeps
    // its own mapping, so a caller that skipped the bounds check maps nothing by it.
    std::vector<bool> shown;
    for (auto& b : m_boxes) {
        shown.push_back(b.visible);
        b.visible = false;
    }
    // With every box hidden, the selected one is too, so this hides all handles while the painter
    // runs.
    PlaceHandles();
    const AtlasDrawing d = drawing();
    const std::vector<std::uint32_t> pixels = painter ? painter(d) : std::vector<std::uint32_t>{};
    stadium::binaryOps::Bytes bytes;
    // A painter that returns the wrong number of pixels (or none) gives an empty result rather
    // than a malformed bitmap.
    if (pixels.size() == static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height))
        bytes = buildBmp24(d.width, d.height, pixels);
    for (std::size_t k = 0; k < m_boxes.size(); ++k)
        m_boxes[k].visible = shown[k];
    // Visibility is restored first, so the handles come back for a mapped selection.
    PlaceHandles();
    return bytes;
}

void AtlasEditor::ReportBitmapFailure(const std::filesystem::path& filename,
                                      std::string_view reason) const {
    // The path and reason go on two lines separated by a CRLF break.
    platform::current().messageBox(
        m_variant.programTitle,
        joined({"Cannot write the bitmap file ", filename.string(), "\r\n(", reason, ")"}),
        platform::Icon::Exclamation, platform::Buttons::Ok);
}

// The stacking ends with the top box. A number that is not present is simply appended.
void AtlasEditor::bringToFront(int i) {
    const auto it = std::find(m_stacking.begin(), m_stacking.end(), i);
    if (it != m_stacking.end())
        m_stacking.erase(it);
    m_stacking.push_back(i);
}

void AtlasEditor::lvTex_ItemClick(int item) {
    if (!valid(item))
        return;
    // Selecting a texture raises it to the top and ends any drag.
    m_selected = item;
    bringToFront(item);
    m_dragging = false;
    PlaceHandles();
}

void AtlasEditor::picTex_MouseDown(int index, int button, int, double x, double y) {
    if (button != kLeftButton || !valid(index))
        return;
    // With autoselect off, pressing on a box that is not selected does nothing.
    if (index != m_selected && autoselect)
        lvTex_ItemClick(index);
    if (index == m_selected) {
        m_dragging = true;
        m_grabX = roundLong(x);
        m_grabY = roundLong(y);
        PlaceHandles();
    }
}

// The pointer position is in the box's own units, so x - grabX is the movement since the press.
void AtlasEditor::picTex_MouseMove(int index, int, int, double x, double y) {
    if (!valid(index) || index != m_selected || !m_dragging)
        return;
    AtlasBox& b = boxRef(index);
    const double W = b.width, H = b.height;
    const double AW = m_atlasWidth, AH = m_atlasHeight;
    const double D = m_variant.snapDistance;
    const double z = m_variant.halfZone;
    // The grab offset stays as set at the press, so the box keeps it under the pointer.
    double nL = roundLong(x - m_grabX + b.left);
    double nT = roundLong(y - m_grabY + b.top);
    if (snapToEdge) {
        // For example, with snapDistance 8, a left of 5 snaps to 0. For the right edge, W 100, AW
        // 512 and nL 405 give |100 + 405 - 512| = 7, so nL becomes 412.
        if (std::fabs(nL) <= D)
            nL = 0;
        if (std::fabs(nT) <= D)
            nT = 0;
        // Flush right wins over flush left for a box nearly as wide as the atlas.
        if (std::fabs(W + nL - AW) <= D)
            nL = roundLong(AW - W);
        if (std::fabs(H + nT - AH) <= D)
            nT = roundLong(AH - H);
    }
    if (snapToTex) {
        // Unmapped boxes and the dragged box itself attract nothing. Each test uses nL and nT as
        // already changed by earlier tests.
        for (int i = 1; i <= count(); ++i) {
            if (i == index || !box(i).visible)
                continue;
            const AtlasBox& o = box(i);
            const double oL = o.left, oT = o.top, oW = o.width, oH = o.height;
            // Each edge of the dragged box against the facing edge of box i; a later test and
            // a later texture override an earlier snap.
            if (intersects(rounded(nL - z, nT - z, nL + z, nT + H + z),
                           rounded(oL + oW - z, oT - z, oL + oW + z, oT + oH + z)))
                nL = roundLong(oL + oW);
            if (intersects(rounded(nL + W - z, nT - z, nL + W + z, nT + H + z),
                           rounded(oL - z, oT - z, oL + z, oT + oH + z)))
                nL = roundLong(oL - W);
            if (intersects(rounded(nL - z, nT - z, nL + W + z, nT + z),
                           rounded(oL - z, oT + oH - z, oL + oW + z, oT + oH + z)))
                nT = roundLong(oT + oH);
            if (intersects(rounded(nL - z, nT + H - z, nL + W + z, nT + H + z),
                           rounded(oL - z, oT - z, oL + oW + z, oT + z)))
                nT = roundLong(oT - H);
        }
    }
    b.left = nL;
    b.top = nT;
    // The status is rebuilt only when the variant asks for drag feedback, and it shows the new
    // position with the unchanged size.
    if (m_variant.dragStatus)
        m_status = joined({"(", formatSingle(b.left), ", ", formatSingle(b.top), ") ",
                           formatSingle(b.width), "x", formatSingle(b.height)});
    touch();
}

// Ending a drag shows the handles again at the box's new place.
void AtlasEditor::picTex_MouseUp(int, int, int, double, double) {
    m_dragging = false;
    PlaceHandles();
}

// Keys act on the given index, which need not be the selected box. Ctrl steps 5 pixels instead of
// 1, and Shift resizes instead of moving.
void AtlasEditor::picTex_KeyDown(int index, int keyCode, int shift) {
    if (!valid(index))
        return;
    const double pixels = (shift & kCtrlMask) ? 5 : 1;
    const double stepX = pixels * m_variant.unitsPerPixelX;
    const double stepY = pixels * m_variant.unitsPerPixelY;
    AtlasBox& b = boxRef(index);
    const bool resize = (shift & kShiftMask) != 0;
    switch (keyCode) {
    case kKeyLeft:
        resize ? changeSize(b.width, -stepX) : changePosition(b.left, -stepX);
        break;
    case kKeyRight:
        resize ? changeSize(b.width, stepX) : changePosition(b.left, stepX);
        break;
    case kKeyUp:
        resize ? changeSize(b.height, -stepY) : changePosition(b.top, -stepY);
        break;
    case kKeyDown:
        resize ? changeSize(b.height, stepY) : changePosition(b.top, stepY);
        break;
    default:
        // An unhandled key returns without placing handles or advancing the revision.
        return;
    }
    PlaceHandles();
}

// The handle number is not used here. Setting m_resizing hides the handles until the release.
void AtlasEditor::picHandle_MouseDown(int, int button, int, double x, double y) {
    if (button != kLeftButton)
        return;
    m_resizing = true;
    m_grabX = roundLong(x);
    m_grabY = roundLong(y);
    PlaceHandles();
}

void AtlasEditor::picHandle_MouseMove(int index, int, int, double x, double y) {
    if (!m_resizing)
        return;
    // The handle stays where it was while resizing, so these are the pointer's movement since
    // the previous event.
    const double dx = x - m_grabX;
    const double dy = y - m_grabY;
    // Which edges each handle moves: -1 the left (top) edge, +1 the right (bottom) edge, 0
    // neither. The horizontal change comes first, then the vertical one.
    static constexpr int kEdges[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                         {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    // A left or top handle shrinks the size by dx and moves the edge by dx, so the opposite edge
    // stays put. For example, dx +4 on handle 1 gives width -4 and left +4. A right or bottom
    // handle only adds to the size.
    if (valid(m_selected) && index >= 1 && index <= 8) {
        AtlasBox& b = boxRef(m_selected);
        const int horizontal = kEdges[index - 1][0], vertical = kEdges[index - 1][1];
        if (horizontal != 0) {
            changeSize(b.width, horizontal * dx);
            if (horizontal < 0)
                changePosition(b.left, dx);
        }
        if (vertical != 0) {
            changeSize(b.height, vertical * dy);
            if (vertical < 0)
                changePosition(b.top, dy);
        }
    }
    // The grab point moves with each event, so the next dx and dy are measured from here.
    m_grabX = roundLong(x);
    m_grabY = roundLong(y);
    touch();
}

void AtlasEditor::picHandle_MouseUp(int, int, int, double, double) {
    m_resizing = false;
    PlaceHandles();
}

// The list image follows the mapping: 2 for mapped, 1 for unmapped. The revision is not advanced
// here.
void AtlasEditor::setMapped(int i, bool mapped) {
    boxRef(i).visible = mapped;
    m_listImages[static_cast<std::size_t>(i - 1)] = mapped ? 2 : 1;
}

void AtlasEditor::placeBox(int i, const AtlasBox& b) {
    if (!valid(i))
        return;
    // The whole box is copied, including its visibility, and the list image follows.
    boxRef(i) = b;
    setMapped(i, b.visible);
    PlaceHandles();
}

void AtlasEditor::cmdMap_Click() {
    if (valid(m_selected))
        setMapped(m_selected, !box(m_selected).visible);
    PlaceHandles();
}

// Only Ctrl alone maps every texture; Ctrl+Shift or a right button does not.
void AtlasEditor::cmdMap_MouseUp(int button, int shift, double, double) {
    if (button == kLeftButton && shift == kCtrlMask) {
        for (int i = 1; i <= count(); ++i)
            setMapped(i, true);
    }
    PlaceHandles();
}

void AtlasEditor::cmdReset_Click() {
    if (valid(m_selected))
        resetBox(m_selected);
    PlaceHandles();
}

// Only Ctrl alone with the left button resets every box. The mappings are kept.
void AtlasEditor::cmdReset_MouseUp(int button, int shift, double, double) {
    if (button == kLeftButton && shift == kCtrlMask) {
        for (int i = 1; i <= count(); ++i)
            resetBox(i);
    }
    PlaceHandles();
}

// A Ctrl+left click first maps every texture, then the click toggles the selected one, which
// leaves it unmapped.
void AtlasEditor::cmdMap_PointerClick(int button, int shift) {
    cmdMap_MouseUp(button, shift, 0, 0);
    if (button == kLeftButton)
        cmdMap_Click();
}

// A Ctrl+left click resets every box, then the click resets the selected one again, which changes
// nothing further.
void AtlasEditor::cmdReset_PointerClick(int button, int shift) {
    cmdReset_MouseUp(button, shift, 0, 0);
    if (button == kLeftButton)
        cmdReset_Click();
}

} // namespace skarp
