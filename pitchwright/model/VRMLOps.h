// The VRML preview files: one header per view (camera and three open rotations), one file per
// part, the file of the shown parts, the view files built from them, and the preview cameras'
// controls.
#pragma once

#include "pitchwright/model/previewViews.h"
#include "stadium/OIFFile.h"
#include "stadium/Project.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pitchwright::VRMLOps {

/// The preview windows as the file writer sees them: which parts the selection list shows and
/// each view's scene address.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    /// True when entry i of the part-selection list is selected.
    virtual bool partSelected(std::size_t i) const = 0;
    /// The scene address of the view's window ("Top", "Right", "Back", "Perspective");
    /// nullopt when the name names no window.
    virtual std::optional<std::string> sceneAddress(std::string_view viewName) = 0;
    /// Sets the scene address of the view's window: "None" unloads, a file address loads it.
    virtual void setSceneAddress(std::string_view viewName, const std::string& address) = 0;
};

/// A preview file that could not be written (or read back): its path; nullopt on success.
using Failure = std::optional<std::filesystem::path>;

/// The view file of a view name: <working folder>/<name>.wrl, the address its window shows;
/// empty without a program folder.
std::string viewFileAddress(std::string_view viewName);

/// A text as a VRML string's contents: `"` and `\` escaped, NUL bytes as blanks.
std::string vrmlString(std::string_view text);
/// A 32-bit float in the preview files' form (floatText), non-finite values as 0.
std::string vrmlNumber(float value);

/// The Viewpoint node of a camera: five CR LF lines and an empty one.
std::string viewpointText(const stadium::Viewpoint& viewpoint);
/// The bytes of a view header: VRML header, part count, camera, three open Transforms.
std::string viewHeaderText(const stadium::OIFFile& model, const stadium::Viewpoint& viewpoint);
/// The bytes of part i's file.
std::string partFileText(const stadium::OIFPart& part, std::size_t i);
/// The six lines that close the header's three Transforms.
std::string_view closingLines();

/// Writes <working folder>/<name>.tmp (the folder is created when missing).
Failure writeViewHeader(const stadium::OIFFile& model, const stadium::Viewpoint& viewpoint);
/// Writes Part_<i>.tmp for every part, letting window events run (repaints only) meanwhile.
Failure writePartFiles(const stadium::OIFFile& model);
/// Writes Parts.tmp: the part files of the selected parts, then the closing lines.
Failure writePartsFile(const stadium::OIFFile& model, const ViewHost& host);
/// Rebuilds <name>.wrl from <name>.tmp and Parts.tmp, unloading the view's window meanwhile and
/// loading its address again afterwards.
Failure reloadView(const stadium::Viewpoint& viewpoint, ViewHost& host);

/// True when previews may be written: [Pitchwright] Previews is exactly "1" and previews are
/// enabled.
bool previewsAllowed(bool previewsEnabled);

/// The full refresh: every header, every part file, the parts file, every view reloaded, under
/// the progress window "Loading stadium previews...". Does nothing behind a closed gate. A file
/// that cannot be written ends it with the message "Cannot write the preview file PATH."; false
/// then.
bool refreshPreviews(const stadium::OIFFile& model, const stadium::SceneSettings& scene,
                     const PreviewViews& views, ViewHost& host, bool previewsEnabled);
/// The part-set refresh: the parts file and the four view files, then the four scene addresses
/// set again. Gate, progress window and failure as refreshPreviews.
bool refreshPreviewParts(const stadium::OIFFile& model, const PreviewViews& views, ViewHost& host,
                         bool previewsEnabled);
/// A camera change of one view: its header and view file rewritten and the view reloaded;
/// a failure shows the same message. False then.
bool rewriteView(const stadium::OIFFile& model, const stadium::Viewpoint& viewpoint,
                 ViewHost& host);

/// The zoom step of the views: [Previews] ZoomAmount by the leading-number rule, 0 when unset.
double zoomAmount();

/// Mouse buttons as the views report them.
enum MouseButton { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

/// The camera controls of one preview window. The functions change the camera in place and
/// return true when the view must be rewritten and reloaded.
class CameraControl {
public:
    /// Zoom by wheel notches (or +1 / -1 from the buttons): posZ -= delta * amount.
    static bool zoom(stadium::Viewpoint& camera, int delta, double amount);
    /// A key in the tool strip: 37 left (+X), 38 up (-Y), 39 right (-X), 40 down (+Y), by 1000;
    /// every key rewrites the view.
    static bool key(stadium::Viewpoint& camera, int keyCode);
    /// A button went down on the view at x, y (pixels).
    void mouseDown(int button, float x, float y);
    /// A button came up: releasing the left button ends the drag.
    void mouseUp(int button);
    /// The pointer moved with `buttons` held: while the drag of a left press lasts, rotX grows
    /// by the vertical and rotY by the horizontal distance from the press point, one degree per
    /// 100 pixels.
    bool mouseMove(stadium::Viewpoint& camera, int buttons, float x, float y) const;

    int pressButton = 0;
    float pressX = 0, pressY = 0;
};

} // namespace pitchwright::VRMLOps
