// coretool's Skarp commands: skarp-export runs the start-up's loading and the Export command
// over a 3DS model, a texture folder and a layout, answering file questions from arguments.
#include "skarp/AtlasEditor.h"
#include "skarp/SkarpCommands.h"
#include "skarp/atlas/AtlasPainter.h"
#include "skarp/mdlTextures.h"
#include "stadium/mdl3DS.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>
#include <deque>

namespace coretool {

// Records each request, then echoes its title, initial folder and filters to standard error. It
// answers with the queued paths in first-in, first-out order, and returns nullopt once the queue
// is empty.
std::optional<platform::FileAnswer>
AnsweringPlatform::openFile(const platform::FileRequest& request) {
    fileRequests.push_back(request);
    std::string filter;
    // Descriptions and patterns are joined with "|". For example, the filters (Models, *.3ds) and
    // (All, *.*) become "Models|*.3ds|All|*.*".
    for (const auto& [description, pattern] : request.filters)
        filter += (filter.empty() ? "" : "|") + description + "|" + pattern;
    std::fprintf(stderr, "open|%s|%s|%s\n", request.title.c_str(),
                 request.initialFolder.string().c_str(), filter.c_str());
    if (answers.empty())
        return std::nullopt;
    platform::FileAnswer answer;
    answer.path = answers.front();
    answers.pop_front();
    return answer;
}

// Loads the editor and sets the texture size before placing any boxes. Editor entries are numbered
// from 1, while table rows are numbered from 0.
void applyAtlasLayout(const AtlasLayout& layout, skarp::AtlasEditor& editor) {
    editor.DoLoad();
    editor.cboTexsize_Click(layout.size);
    const auto& table = editor.table();
    for (int i = 1; i <= editor.count(); ++i) {
        const auto& name = table.atlasTextures[static_cast<std::size_t>(i - 1)].Name;
        // The first layout line whose name matches is used, and later lines with the same name are
        // ignored. An entry with no matching line keeps the place the editor gave it.
        for (const auto& line : layout.lines) {
            if (line.name == name) {
                editor.placeBox(i, line.box);
                break;
            }
        }
    }
}

// When the model is null, material lines are skipped. Texture lines are printed only up to
// table.used(), not for every row of atlasTextures.
void printLoadedTables(const stadium::mdl3DS::Model3DS* model, const skarp::AtlasTable& table) {
    if (model) {
        for (const auto& m : model->materials)
            std::printf("material|%s|%d\n", m.name.c_str(), m.textureIndex);
    }
    for (std::size_t k = 0; k < table.used(); ++k) {
        const auto& t = table.atlasTextures[k];
        std::printf("texture|%zu|%s|%s|%d|%d|%d|%d\n", k, t.Name.c_str(), t.Path.c_str(), t.Left,
                    t.Top, t.Right, t.Bottom);
    }
}

namespace {

// An absent option returns the fallback. Text that does not parse sets bad and returns an empty
// optional, which the callers turn into 0 with value_or.
std::optional<std::int16_t> settingOption(Args& args, std::string_view name, std::int16_t fallback,
                                          bool& bad) {
    const std::string text = takeOption(args, name);
    if (text.empty())
        return fallback;
    const auto value = parseWhole<std::int16_t>(text);
    if (!value)
        bad = true;
    return value;
}

int skarpExport(const Args& given) {
    constexpr std::string_view usage =
        "skarp-export MODEL.3ds TEXDIR LAYOUT OUT.oif OUT.bmp [--flipu N] [--flipv N] "
        "[--shade N] [--merge N] [--mergedist D] [--answer PATH]...";
    Args args = given;
    AnsweringPlatform ui;
    ui.lenient = true;
    ui.echo = true;
    // Every --answer is collected in the order given. The loop ends when takeOption returns empty
    // text.
    for (std::string answer = takeOption(args, "answer"); !answer.empty();
         answer = takeOption(args, "answer"))
        ui.answers.push_back(answer);
    bool bad = false;
    // The settings start from the defaults, and each option that is given replaces one field.
    skarp::AtlasSettings settings = skarp::kSkarpSettingDefaults;
    settings.FlipU = settingOption(args, "flipu", settings.FlipU, bad).value_or(0);
    settings.FlipV = settingOption(args, "flipv", settings.FlipV, bad).value_or(0);
    settings.Shade = settingOption(args, "shade", settings.Shade, bad).value_or(0);
    settings.Merge = settingOption(args, "merge", settings.Merge, bad).value_or(0);
    if (const std::string d = takeOption(args, "mergedist"); !d.empty()) {
        const auto value = parseWhole<float>(d);
        bad = bad || !value;
        settings.MergeDist = value.value_or(0);
    }
    // This check runs after all options have been removed, so exactly the five positional
    // arguments must remain.
    if (bad || args.size() != 5)
        return usageError(usage);
    AtlasLayout layout;
    // A nonzero status from reading the layout becomes the command's exit code.
    if (const int status = readAtlasLayout(args[2], layout))
        return status;

    const auto app = guiApplication();
    // The application object and the platform scope both last until the command returns, so any
    // file question asked during loading or export goes to ui.
    platform::ScopedPlatform scope(ui);
    stadium::mdl3DS::Model3DS model;
    skarp::AtlasTable table;
    skarp::AtlasEditor editor(skarp::kSkarpVariant, table);
    skarp::SkarpModel built;
    // The result of read3DS is not checked. Only LoadTextures and the export decide ok.
    stadium::mdl3DS::read3DS(args[0], model, stadium::mdl3DS::kSkarpRead);
    bool ok =
        skarp::LoadTextures(model, skarp::textureFolder(args[1]), table, skarp::loadAtlasPicture);
    if (ok) {
        applyAtlasLayout(layout, editor);
        skarp::SkarpSession session{model, editor, settings, built, args[0]};
        ok = skarp::ExportModelAndTexture(session, args[3], args[4], skarp::paintAtlasDrawing);
    }
    // The tables are printed whether or not the export succeeded.
    printLoadedTables(&model, table);
    return ok ? 0 : 1;
}

} // namespace

std::vector<Command> skarpCommands() {
    return {{"skarp-export",
             "skarp-export MODEL.3ds TEXDIR LAYOUT OUT.oif OUT.bmp [--flipu N] [--flipv N] "
             "[--shade N] [--merge N] [--mergedist D] [--answer PATH]...",
             skarpExport}};
}

} // namespace coretool
