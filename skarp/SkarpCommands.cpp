// Skarp's Export and Preview command steps.
#include "skarp/SkarpCommands.h"

#include "platform/Platform.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace skarp {

namespace {

void showLine(const StatusLine& status, std::string_view text) {
    if (status)
        status(text);
}

void warn(std::string_view text) {
    platform::current().messageBox("Skarp", text, platform::Icon::Exclamation,
                                   platform::Buttons::Ok);
}

bool boundsAccepted(const SkarpSession& session) {
    if (session.editor.CheckBounds(false))
        return true;
    warn(kCheckBoundsRefusal);
    return false;
}

BuildInputs inputs(const SkarpSession& session) {
    return {session.model, session.editor.table(), session.editor.atlasWidth(),
            session.editor.atlasHeight(), session.settings};
}

} // namespace

bool ExportModelAndTexture(SkarpSession& session, const std::filesystem::path& oifPath,
                           const std::filesystem::path& bmpPath, const AtlasPainter& painter,
                           const StatusLine& status) {
    if (!boundsAccepted(session))
        return false;
    showLine(status, "Generating Texture...");
    bool done = session.editor.GenTexture(bmpPath, painter);
    if (done) {
        showLine(status, "Generating Optimized Model...");
        BuildModel(session.built, inputs(session), true);
        if (const std::string refusal = exportRefusal(session.built); !refusal.empty()) {
            showLine(status, {});
            warn(refusal);
            return false;
        }
        showLine(status, "Writing OIF File...");
        if (const std::string failure = WriteOIF(session.built, oifPath); !failure.empty()) {
            showLine(status, {});
            warn("Cannot write the OIF file " + oifPath.string() + "\r\n(" + failure + ")");
            return false;
        }
    }
    showLine(status, {});
    return done;
}

bool PreparePreview(SkarpSession& session, const std::filesystem::path& bmpPath,
                    const AtlasPainter& painter, const StatusLine& status) {
    if (!boundsAccepted(session))
        return false;
    showLine(status, "Generating Texture...");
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
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        folder = "/tmp";
    // mkstemps makes the name unique and the file ours: nobody else can plant it first.
    std::string name = (folder / "skarptex-XXXXXX.bmp").string();
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

} // namespace skarp
