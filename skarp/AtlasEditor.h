// The atlas editor without its window: atlas size, texture boxes, selection, dragging,
// resizing, snapping, keys, map/unmap, reset, the bounds check and the atlas bitmap. One model
// serves Skarp (twips) and the stadium importer (pixels); the window only mirrors its state.
#pragma once

#include "skarp/AtlasBitmap.h"
#include "skarp/AtlasTexture.h"
#include "skarp/AtlasVariant.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace skarp {

/// A texture box on the atlas, editor units relative to the atlas's top-left corner. Visible
/// means mapped.
struct AtlasBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool visible = false;
};

/// A resize handle's position (editor units) and visibility.
struct AtlasHandle {
    double left = 0;
    double top = 0;
    bool visible = false;
};

/// Modifier state of pointer and key events: the sum of these.
enum AtlasShift : int { kShiftMask = 1, kCtrlMask = 2, kAltMask = 4 };
/// Pointer buttons as events carry them.
enum AtlasButton : int { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
/// Key codes of the arrow keys.
enum AtlasKey : int { kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40 };

class AtlasEditor {
public:
    /// An editor over a program's texture table; the table must outlive it.
    AtlasEditor(const AtlasVariant& variant, AtlasTable& table);

    const AtlasVariant& variant() const { return m_variant; }
    AtlasTable& table() { return m_table; }
    const AtlasTable& table() const { return m_table; }

    // The three options (check boxes chkSnapToEdge, chkSnapToTex, chkAutoselect).
    bool snapToEdge = true;
    bool snapToTex = true;
    bool autoselect = true;

    /// Fills the editor from the table: every texture unmapped at its natural size, centred,
    /// texture 1 selected (none for an empty table).
    void DoLoad();
    /// The atlas-size list's reaction: index 0 "512x512", 1 "256x512". Boxes do not move.
    void cboTexsize_Click(int listIndex);
    /// Shows the eight handles around the selected box, or hides them while dragging,
    /// resizing or when that box is unmapped.
    void PlaceHandles();
    /// True when every texture is mapped, inside the atlas and overlaps no other; with showErr
    /// the outcome is shown in a "Check Bounds" message box. Changes nothing.
    bool CheckBounds(bool showErr) const;
    /// Stores every texture's rectangle in the table, paints the atlas and saves it as a
    /// 24-bit bitmap at filename (written beside it, then renamed). On failure a message
    /// naming the path is shown and the result is false; the boxes are as before either way.
    bool GenTexture(const std::filesystem::path& filename, const AtlasPainter& painter);
    /// GenTexture without the file, for a command that writes it together with others: stores
    /// the rectangles and gives the complete bitmap file; empty when the atlas could not be
    /// painted (nothing is shown). The boxes are as before.
    stadium::binaryOps::Bytes AtlasBitmap(const AtlasPainter& painter);
    /// GenTexture's message for a bitmap that could not be written, naming the file and the
    /// reason (the program's title, exclamation icon).
    void ReportBitmapFailure(const std::filesystem::path& filename, std::string_view reason) const;
    /// The reason given when the atlas could not be painted.
    static constexpr std::string_view kNotPainted = "the atlas could not be painted";
    /// What GenTexture paints for the current boxes (the atlas size in pixels, the mark, each
    /// texture's stored rectangle in pixels).
    AtlasDrawing drawing() const;

    // Event handlers. Index is the texture or handle number; button, shift and positions as
    // the events carry them (positions in the receiving control's own editor units).
    void lvTex_ItemClick(int item);
    void picTex_MouseDown(int index, int button, int shift, double x, double y);
    void picTex_MouseMove(int index, int button, int shift, double x, double y);
    void picTex_MouseUp(int index, int button, int shift, double x, double y);
    void picTex_KeyDown(int index, int keyCode, int shift);
    void picHandle_MouseDown(int index, int button, int shift, double x, double y);
    void picHandle_MouseMove(int index, int button, int shift, double x, double y);
    void picHandle_MouseUp(int index, int button, int shift, double x, double y);
    void cmdMap_Click();
    void cmdMap_MouseUp(int button, int shift, double x, double y);
    void cmdReset_Click();
    void cmdReset_MouseUp(int button, int shift, double x, double y);
    /// A pointer click on Map/Unmap or Reset: the release reaction, then the click reaction
    /// (a right-button release is no click).
    void cmdMap_PointerClick(int button, int shift);
    void cmdReset_PointerClick(int button, int shift);

    /// Number of textures in the editor (0 before DoLoad and for an empty table).
    int count() const { return static_cast<int>(m_boxes.size()); }
    /// The selected texture number, 0 for none.
    int selectedItem() const { return m_selected; }
    bool dragging() const { return m_dragging; }
    bool resizing() const { return m_resizing; }
    std::int32_t grabX() const { return m_grabX; }
    std::int32_t grabY() const { return m_grabY; }
    /// Box of texture i (1-based).
    const AtlasBox& box(int i) const { return m_boxes.at(static_cast<std::size_t>(i - 1)); }
    /// Sets a box's geometry and mapping directly (list image follows the mapping).
    void placeBox(int i, const AtlasBox& box);
    /// Small image of list item i: 1 not mapped, 2 mapped.
    int listImage(int i) const { return m_listImages.at(static_cast<std::size_t>(i - 1)); }
    /// Handle h (1 to 8).
    const AtlasHandle& handle(int h) const { return m_handles.at(static_cast<std::size_t>(h - 1)); }
    /// Handle size in editor units (the template's width, 6 pixels).
    double handleWidth() const { return 6 * m_variant.unitsPerPixelX; }
    double handleHeight() const { return 6 * m_variant.unitsPerPixelY; }
    /// Texture numbers from the bottom box to the top one.
    const std::vector<int>& stacking() const { return m_stacking; }
    /// Atlas size in editor units.
    double atlasWidth() const { return m_atlasWidth; }
    double atlasHeight() const { return m_atlasHeight; }
    /// Atlas size in pixels.
    int atlasPixelWidth() const { return m_pixelWidth; }
    static constexpr int kAtlasPixelHeight = 512;
    /// Index of the chosen atlas size (0 "512x512", 1 "256x512").
    int texSizeIndex() const { return m_pixelWidth == 512 ? 0 : 1; }
    /// The natural box size of table entry k (0-based): its picture's pixel size in editor
    /// units.
    double naturalWidth(std::size_t k) const;
    double naturalHeight(std::size_t k) const;
    /// Drag feedback for the host's status panel (importer variant), "" before any drag.
    const std::string& statusText() const { return m_status; }
    /// Counts changes, so a window can tell when to mirror the model again.
    std::uint64_t revision() const { return m_revision; }

private:
    bool valid(int i) const { return i >= 1 && i <= count(); }
    AtlasBox& boxRef(int i) { return m_boxes[static_cast<std::size_t>(i - 1)]; }
    void setMapped(int i, bool mapped);
    void resetBox(int i);
    void bringToFront(int i);
    void touch() { ++m_revision; }

    const AtlasVariant& m_variant;
    AtlasTable& m_table;
    std::vector<AtlasBox> m_boxes;
    std::vector<int> m_listImages;
    std::vector<int> m_stacking;
    std::array<AtlasHandle, 8> m_handles{};
    int m_selected = 0;
    bool m_dragging = false;
    bool m_resizing = false;
    std::int32_t m_grabX = 0;
    std::int32_t m_grabY = 0;
    int m_pixelWidth = 512;
    double m_atlasWidth;
    double m_atlasHeight;
    std::string m_status;
    std::uint64_t m_revision = 0;
};

} // namespace skarp
