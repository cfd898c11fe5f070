// Skarp's Export and Preview commands below the window: the bounds check, the atlas bitmap,
// the model build and the OIF file, with their messages. The window only shows the status lines
// and takes the editor in and out of use.
#pragma once

#include "skarp/AtlasEditor.h"
#include "skarp/AtlasSettings.h"
#include "skarp/mdlModel.h"
#include "stadium/mdl3DS.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace skarp {

/// Shows a status line (the status window); empty text takes it down.
using StatusLine = std::function<void(std::string_view text)>;

/// What the commands work on: the model read at start-up, its editor (over the texture table)
/// and the settings of the moment; the model's file, which no output may replace.
struct SkarpSession {
    stadium::mdl3DS::Model3DS& model;
    AtlasEditor& editor;
    const AtlasSettings& settings;
    SkarpModel& built;
    std::filesystem::path modelFile = {};
};

/// One file a command writes, and what its messages call it ("OIF file", "bitmap file").
struct ExportOutput {
    std::filesystem::path path;
    std::string_view what;
};

/// The refusal of outputs that would replace an input: an output naming the source file
/// (called `sourceWhat`, e.g. "3DS model"), a texture file of the table or another output;
/// empty when every output is a file of its own. The text names the output and the input.
std::string outputClash(std::span<const ExportOutput> outputs, const std::filesystem::path& source,
                        std::string_view sourceWhat, const AtlasTable& table);

/// The refusal message of Export and Preview when the boxes are not all mapped, inside and
/// apart.
inline constexpr std::string_view kCheckBoundsRefusal =
    "Texture cannot be properly made. Please check bounds!";

/// Export's steps after its dialog: bounds check, atlas bitmap at bmpPath, optimised build, OIF
/// file at oifPath. The bitmap and the OIF file are put in place together once both are
/// complete. Every failure is shown ("Skarp", exclamation) and gives false, with both old
/// files left as they were: a refused bounds check, an output that names the model, a texture
/// or the other output, a model too large for a strip, a file that cannot be written.
bool ExportModelAndTexture(SkarpSession& session, const std::filesystem::path& oifPath,
                           const std::filesystem::path& bmpPath, const AtlasPainter& painter,
                           const StatusLine& status = {});

/// Preview's steps before its window: bounds check, atlas bitmap at bmpPath, plain build.
/// False after a shown failure.
bool PreparePreview(SkarpSession& session, const std::filesystem::path& bmpPath,
                    const AtlasPainter& painter, const StatusLine& status = {});

/// A new, empty file of a unique name in the temporary folder for the preview atlas; empty
/// when none could be made.
std::filesystem::path makePreviewTexturePath();

} // namespace skarp
