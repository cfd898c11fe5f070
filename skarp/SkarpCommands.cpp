// Skarp's Export and Preview command steps.
#include "skarp/SkarpCommands.h"

#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace skarp {

namespace {

// An empty std::function is skipped, so the commands also run without a status window.
void showLine(const StatusLine& status, std::string_view text) {
    if (status)
        status(text);
}

void warn(std::string_view text) {
    platform::current().messageBox("Skarp", text, platform::Icon::Exclamation,
                                   platform::Buttons::Ok);
}

// Both commands stop here, before any bitmap or file is made, when the editor refuses the bounds
// check.
bool boundsAccepted(const SkarpSession& session) {
    if (session.editor.CheckBounds(false))
        return true;
    warn(kCheckBoundsRefusal);
    return false;
}

// Built on each call, so the build sees the editor's atlas size and table as they are at that
// moment.
BuildInputs inputs(const SkarpSession& session) {
    return {session.model, session.editor.table(), session.editor.atlasWidth(),
            session.editor.atlasHeight(), session.settings};
}

} // namespace

std::string outputClash(std::span<const ExportOutput> outputs, const std::filesystem::path& source,
                        std::string_view sourceWhat, const AtlasTable& table) {
    const auto refusal = [](const ExportOutput& output, std::string_view input) {
        return "The " + std::string(output.what) + " " + output.path.string() + " is the " +
               std::string(input) + "; nothing was written.";
    };
    // Each output is checked against the source first, then the used textures, then the outputs
    // before it. The first match found is returned. Example: if both outputs name one file, k = 1
    // finds outputs[0] and gives "The OIF file <path> is the bitmap file; nothing was written."
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const ExportOutput& output = outputs[k];
        if (platform::sameFile(output.path, source))
            return refusal(output, sourceWhat);
        // Only the counted entries are checked, not the whole array.
        for (std::size_t t = 0; t < table.used(); ++t) {
            const AtlasTexture& texture = table.atlasTextures[t];
            if (platform::sameFile(output.path, texture.Path))
                return refusal(output, "texture " + texture.Name);
        }
        // Comparing only with earlier outputs checks each pair exactly once.
        for (std::size_t j = 0; j < k; ++j) {
            if (platform::sameFile(output.path, outputs[j].path))
                return refusal(output, outputs[j].what);
        }
    }
    return {};
}

bool ExportModelAndTexture(SkarpSession& session, const std::filesystem::path& oifPath,
                           const std::filesystem::path& bmpPath, const AtlasPainter& painter,
                           const StatusLine& status) {
    if (!boundsAccepted(session))
        return false;
    // The bitmap must stay at index 0, since the failure branch reads failed == 0 as the bitmap.
    const ExportOutput outputs[] = {{bmpPath, "bitmap file"}, {oifPath, "OIF file"}};
    if (const std::string clash =
            outputClash(outputs, session.modelFile, "3DS model", session.editor.table());
        !clash.empty()) {
        warn(clash);
        return false;
    }
    // Everything is made in memory first and checked; only then are both files written, each
    // beside its target, and put in place together.
    showLine(status, "Generating Texture...");
    const auto bitmap = session.editor.AtlasBitmap(painter);
    // An empty result means the atlas could not be painted; no file has been touched at this
    // point.
    if (bitmap.empty()) {
        showLine(status, {});
        session.editor.ReportBitmapFailure(bmpPath, AtlasEditor::kNotPainted);
        return false;
    }
    showLine(status, "Generating Optimized Model...");
    // true asks for the optimised build, which exportRefusal then checks before anything is
    // written.
    BuildModel(session.built, inputs(session), true);
    if (const std::string refusal = exportRefusal(session.built); !refusal.empty()) {
        showLine(status, {});
        warn(refusal);
        return false;
    }
    showLine(status, "Writing OIF File...");
    const auto oif = oifBytes(session.built);
    // These are views over bitmap and oif, so both vectors must outlive the save call.
    const platform::FileContents files[] = {
        {bmpPath, {reinterpret_cast<const char*>(bitmap.data()), bitmap.size()}},
        {oifPath, {reinterpret_cast<const char*>(oif.data()), oif.size()}}};
    std::size_t failed = 0;
    const std::string failure = platform::saveFileSetContents(files, &failed);
    showLine(status, {});
    if (failure.empty())
        return true;
    // failed holds the index of the file that could not be written: 0 is the bitmap, anything else
    // the OIF file.
    if (failed == 0)
        session.editor.ReportBitmapFailure(bmpPath, failure);
    else
        warn("Cannot write the OIF file " + oifPath.string() + "\r\n(" + failure + ")");
    return false;
}

bool PreparePreview(SkarpSession& session, const std::filesystem::path& bmpPath,
                    const AtlasPainter& painter, const StatusLine& status) {
    if (!boundsAccepted(session))
        return false;
    showLine(status, "Generating Texture...");
    // Preview writes its bitmap straight to bmpPath, and builds the plain (false) model only after
    // that write succeeds.
    const bool done = session.editor.GenTexture(bmpPath, painter);
    if (done) {
        showLine(status, "Generating Model...");
        BuildModel(session.built, inputs(session), false);
    }
    showLine(status, {});
    return done;
}

std::filesystem::path makePreviewTexturePath() {
    std::error_code error;
    // The error_code overload does not throw; when no temporary folder is found, /tmp is used.
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        folder = "/tmp";
    // mkstemps makes the name unique and the file ours: nobody else can plant it first.
    std::string name = (folder / "skarptex-XXXXXX.bmp").string();
    // The suffix length 4 keeps ".bmp" after the six X's are replaced. The descriptor is closed at
    // once, so an empty file of that name is left for the bitmap.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

} // namespace skarp
