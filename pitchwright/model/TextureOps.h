// The Texture Manager's work without its window: slot pictures in the working folder, the
// image converter pixvat run for imports and display copies, picking and the window layout.
#pragma once

#include "stadium/Project.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pitchwright::TextureOps {

/// The largest picture copied whole, bytes: a documented cap far above any texture of the game,
/// which keeps a huge file from filling the memory.
constexpr std::uintmax_t kMaxPictureFileSize = 256u << 20;

/// A picture's size in pixels.
struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};
/// Loads a picture file for showing (the window keeps the picture); nullopt when it is no
/// picture. Called while the file still exists: display copies are deleted right after.
using PictureLoader = std::function<std::optional<PictureSize>(const std::filesystem::path&)>;

/// The image converter: pixvat in this program's own folder, else the first on PATH, never the
/// current folder (platform::findProgram); nullopt when there is none.
std::optional<std::filesystem::path> pixvatProgram();

/// A tag's slot picture: home/temp/TAG.png.
std::filesystem::path slotPicture(const std::filesystem::path& home, std::string_view tag);

/// What showing or importing a picture came to.
struct PictureResult {
    /// The picture now shown; nullopt shows nothing (size 0 x 0).
    std::optional<PictureSize> picture;
    /// A message to show (title "Pitchwright", exclamation), or empty.
    std::string error;
    /// True when the picture shown stays as it was: a failed import keeps the slot's picture.
    bool keepShown = false;
    /// True when an import put the new picture in the slot, whether or not it can be shown.
    bool imported = false;
};

/// Shows a tag: when its slot picture exists (as a regular file), a display copy is made and
/// loaded; else nothing is shown (also for an empty home: no program folder). A converter that
/// cannot be started is reported.
PictureResult showSlot(const std::filesystem::path& home, std::string_view tag,
                       const PictureLoader& load);

/// Import of a picture file for a tag: a "png" file is copied byte for byte to the slot picture,
/// any other file is converted to it by pixvat; then a display copy of the slot picture as
/// written is loaded. A missing home/temp is created. The import fails, leaving the slot picture
/// as it is (keepShown), for a file that is no regular file or cannot be read ("Cannot import
/// the picture " + file + "."), an empty home (": there is no program folder of the user's
/// own ..."), the slot picture itself ("... onto itself."), a converter that
/// cannot be started ("The image converter pixvat could not be started.", also for a PNG), and a
/// failed copy or conversion ("Cannot import the picture " + file + ": " + the reason: the slot
/// picture's name and the system's error text, or pixvat's last error line). An imported picture
/// that cannot be shown says so with the reason.
PictureResult importPicture(const std::filesystem::path& home, std::string_view tag,
                            const std::filesystem::path& file, const PictureLoader& load);

/// Loads a GIF file's size from its header (the display copies are GIF files); nullopt when
/// the file does not start like a GIF with a non-zero size.
std::optional<PictureSize> gifSize(const std::filesystem::path& file);

/// The u or v a click at pixel position (0-based) stores first: position / extent.
float pickedValue(int position, int extent);
/// The text the U or V box receives for a click: position / (extent - 1) in the float text
/// form; nullopt for an extent of 1 or less (the box keeps its text).
std::optional<std::string> pickedBoxText(int position, int extent);

/// The Texture Manager's outer size in twips for a picture of w x h pixels: 11535 + (w - 512)
/// x 15 wide, 8565 + (h - 512) x 15 high, but at least the V box's bottom (pixels) x 15 + 1000.
PictureSize windowSizeTwips(int width, int height, int vBoxBottomPixels);

/// The picture's position text of the third status panel: "(X, Y)".
std::string pointerText(int x, int y);

} // namespace pitchwright::TextureOps
