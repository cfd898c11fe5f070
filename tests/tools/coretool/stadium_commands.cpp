// coretool's stadium importer command: stadium-import runs the importer's loading and the
// import's steps after its question over a source, a texture folder and a layout, answering
// file questions from arguments.
#include "pitchwright/model/skarpOps.h"
#include "skarp/AtlasEditor.h"
#include "skarp/atlas/AtlasPainter.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>

namespace coretool {

namespace {

namespace skarpOps = pitchwright::skarpOps;

int stadiumImport(const Args& given) {
    constexpr std::string_view usage =
        "stadium-import SOURCE TEXDIR LAYOUT OUT.oif OUT.bmp [--slot TEXT] [--parts K] "
        "[--flipu N] [--flipv N] [--shade N] [--merge N] [--mergedist D] [--answer PATH]...";
    Args args = given;
    AnsweringPlatform ui;
    ui.lenient = true;
    ui.echo = true;
    for (std::string answer = takeOption(args, "answer"); !answer.empty();
         answer = takeOption(args, "answer"))
        ui.answers.push_back(answer);
    // Without --slot, the slot is "tp00". Without --parts, the target gets zero pre-made parts.
    const std::string slot = takeOption(args, "slot", "tp00");
    const std::string partsText = takeOption(args, "parts", "0");
    const auto parts = parseWhole<std::int16_t>(partsText);
    bool bad = !parts || *parts < 0;
    // The member pointer lets one loop take and check each option now, and a second loop assign it
    // after loading.
    struct Override {
        std::string_view name;
        std::int16_t skarp::AtlasSettings::*field;
        std::string text;
    };
    std::vector<Override> overrides = {{"flipu", &skarp::AtlasSettings::FlipU, {}},
                                       {"flipv", &skarp::AtlasSettings::FlipV, {}},
                                       {"shade", &skarp::AtlasSettings::Shade, {}},
                                       {"merge", &skarp::AtlasSettings::Merge, {}}};
    for (auto& o : overrides) {
        o.text = takeOption(args, o.name);
        // Only the parse is checked here. The value is written into state.settings later, after
        // loadSource succeeds.
        bad = bad || (!o.text.empty() && !parseWhole<std::int16_t>(o.text));
    }
    const std::string distance = takeOption(args, "mergedist");
    bad = bad || (!distance.empty() && !parseWhole<float>(distance));
    if (bad || args.size() != 5)
        return usageError(usage);
    AtlasLayout layout;
    if (const int status = readAtlasLayout(args[2], layout))
        return status;

    const auto app = guiApplication();
    platform::ScopedPlatform scope(ui);
    skarpOps::ImporterState state;
    state.sourcePath = args[0];
    state.texturePath = args[1];
    // The texture folder is given a trailing slash: "tex" becomes "tex/", and an empty path
    // becomes "/".
    if (state.texturePath.empty() || state.texturePath.back() != '/')
        state.texturePath += '/';
    stadium::mdl3DS::Model3DS model;
    skarp::AtlasEditor editor(skarp::kImporterVariant, state.table);
    bool ok = skarpOps::loadSource(state, model, skarp::loadAtlasPicture);
    if (ok) {
        for (const auto& o : overrides) {
            if (!o.text.empty())
                state.settings.*o.field = *parseWhole<std::int16_t>(o.text);
        }
        if (!distance.empty())
            state.settings.MergeDist = *parseWhole<float>(distance);
        applyAtlasLayout(layout, editor);
        // *parts is at least zero because of the earlier check, so the cast keeps its value. For
        // example, --parts 2 gives a target with two empty parts.
        stadium::OIFFile target = modelWithEmptyParts(static_cast<std::uint64_t>(*parts));
        // importPart runs only if importBoundsReady holds.
        ok = skarpOps::importBoundsReady(editor) &&
             skarpOps::importPart(state, editor, model, args[4], skarp::paintAtlasDrawing, slot,
                                  target, args[3]);
    }
    // Material lines are printed only when the source is a 3DS file. Otherwise just the texture
    // table is printed.
    const bool threeDs = skarpOps::sourceKind(state.sourcePath) == skarpOps::SourceKind::ThreeDS;
    printLoadedTables(threeDs ? &model : nullptr, state.table);
    return ok ? 0 : 1;
}

} // namespace

std::vector<Command> stadiumCommands() {
    return {{"stadium-import",
             "stadium-import SOURCE TEXDIR LAYOUT OUT.oif OUT.bmp [--slot TEXT] [--parts K] "
             "[--flipu N] [--flipv N] [--shade N] [--merge N] [--mergedist D] [--answer PATH]...",
             stadiumImport}};
}

} // namespace coretool
