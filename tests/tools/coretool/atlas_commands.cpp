// coretool's atlas editor commands: bounds check, atlas bitmap and scripted editing sessions
// over a layout, in Skarp's variant (twips) or the importer's (--importer, pixels).
#include "platform/settings/InputFile.h"
#include "skarp/AtlasEditor.h"
#include "skarp/AtlasSettings.h"
#include "skarp/atlas/AtlasPainter.h"
#include "tests/tools/coretool/coretool.h"

#include <QGuiApplication>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

namespace coretool {

namespace {

using skarp::AtlasBox;
using skarp::AtlasEditor;
using skarp::AtlasTable;
using skarp::AtlasVariant;

} // namespace

// argc and argv are static because Qt requires them to stay valid for the application object's
// whole life. The offscreen platform is used unless one is already set, so no display is needed.
std::unique_ptr<QGuiApplication> guiApplication() {
    static int argc = 1;
    static char name[] = "coretool";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error carries the message boxes as TITLE|ICON|TEXT: Qt's own notes (a missing
    // runtime folder, font fallbacks) stay out of it; only its critical errors pass.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "qt: %s\n", text.toLocal8Bit().constData());
    });
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    // Numbers in text are written and read with "." whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    return app;
}

namespace {

/// A number as text that reads back exactly.
std::string num(double value) {
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back to the same double, e.g.
    // 2.0 gives "2" and 0.1 gives "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, separator))
        items.push_back(item);
    // getline drops a trailing empty field, so it is added back. "a|b|" gives {"a", "b", ""}, and
    // empty text gives no fields.
    if (!text.empty() && text.back() == separator)
        items.emplace_back();
    return items;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> items;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        items.push_back(word);
    return items;
}

/// Lines of a layout or script without comments, blank lines and line-end CRs, each with its
/// line number.
std::optional<std::vector<std::pair<int, std::string>>> readLines(const std::string& path) {
    // A regular file only: a folder, pipe or device is refused without blocking on it. Layouts
    // and scripts are short texts: a documented cap keeps a huge file from filling the memory.
    constexpr std::uintmax_t kMaxScriptSize = 16u << 20;
    std::string bytes;
    if (!platform::readInputFile(path, bytes, nullptr, kMaxScriptSize))
        return std::nullopt;
    std::istringstream in(bytes);
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Numbering counts every physical line, skipped ones included, so error positions match
        // the file.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only leading blanks are stripped. A '#' counts as a comment only as the first character
        // after them.
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        lines.emplace_back(number, line.substr(first));
    }
    return lines;
}

int fail(const std::string& where, int line, const std::string& what) {
    std::fprintf(stderr, "coretool: %s:%d: %s\n", where.c_str(), line, what.c_str());
    // Returning 2 lets callers write "return fail(...)" as their command status.
    return 2;
}

/// Adds a texture whose picture is loaded from path (relative to base); false when the
/// picture cannot be read.
bool addTexture(AtlasTable& table, const std::string& name, const std::string& path,
                const std::filesystem::path& base) {
    std::filesystem::path file(path);
    // Relative picture paths are resolved against the given folder, not the working folder. The
    // resolved path is what the table stores.
    if (file.is_relative())
        file = base / file;
    auto picture = skarp::loadAtlasPicture(file);
    if (!picture)
        return false;
    table.add({name, file.string(), std::move(picture)});
    return true;
}

// The index is the texture size choice passed to cboTexsize_Click: 0 for 512x512 and 1 for
// 256x512.
std::optional<int> sizeIndex(const std::string& text) {
    if (text == "512x512")
        return 0;
    if (text == "256x512")
        return 1;
    return std::nullopt;
}

} // namespace

int readAtlasLayout(const std::string& path, AtlasLayout& layout) {
    const auto lines = readLines(path);
    if (!lines) {
        std::fprintf(stderr, "coretool: cannot read %s\n", path.c_str());
        return 2;
    }
    for (const auto& [number, line] : *lines) {
        const auto w = words(line);
        // A size line may appear anywhere, and the last one wins. "size" with any other word count
        // falls through to the seven-field parse and fails there.
        if (w.size() == 2 && w[0] == "size") {
            const auto index = sizeIndex(w[1]);
            if (!index)
                return fail(path, number, "size must be 512x512 or 256x512");
            layout.size = *index;
            continue;
        }
        const auto f = split(line, '|');
        // A box line looks like "grass|g.png|0|0|64|64|1", where the last field is the mapped flag
        // and must be "0" or "1".
        if (f.size() != 7)
            return fail(path, number, "expected NAME|PATH|LEFT|TOP|WIDTH|HEIGHT|MAPPED");
        const auto l = parseWhole<double>(f[2]), t = parseWhole<double>(f[3]);
        const auto wd = parseWhole<double>(f[4]), h = parseWhole<double>(f[5]);
        if (!l || !t || !wd || !h || (f[6] != "0" && f[6] != "1"))
            return fail(path, number, "bad number");
        layout.lines.push_back({number, f[0], f[1], {*l, *t, *wd, *h, f[6] == "1"}});
    }
    return 0;
}

namespace {

/// The editor of a layout file: its textures loaded, its size chosen and its boxes placed.
struct Session {
    // The editor is declared after the table it is built over, so it is destroyed first.
    AtlasTable table;
    std::unique_ptr<AtlasEditor> editor;
};

// Every picture is loaded before the editor exists. Boxes are then placed after DoLoad and the
// size choice, numbered from 1 in layout order to match the table.
int loadLayout(const std::string& path, const AtlasVariant& variant, Session& session) {
    AtlasLayout layout;
    if (const int status = readAtlasLayout(path, layout))
        return status;
    const auto base = std::filesystem::path(path).parent_path();
    for (const auto& line : layout.lines) {
        if (!addTexture(session.table, line.name, line.path, base))
            return fail(path, line.number, "cannot load picture " + line.path);
    }
    session.editor = std::make_unique<AtlasEditor>(variant, session.table);
    session.editor->DoLoad();
    session.editor->cboTexsize_Click(layout.size);
    for (std::size_t k = 0; k < layout.lines.size(); ++k)
        session.editor->placeBox(static_cast<int>(k + 1), layout.lines[k].box);
    return 0;
}

// Numbered rows feed script output as "table|N|…". Named rows are printed after writing an atlas.
void printTable(const AtlasTable& table, bool numbered) {
    for (std::size_t k = 0; k < table.used(); ++k) {
        const auto& t = table.atlasTextures[k];
        if (numbered)
            std::printf("table|%zu|%d|%d|%d|%d\n", k + 1, t.Left, t.Top, t.Right, t.Bottom);
        else
            std::printf("%s|%d|%d|%d|%d\n", t.Name.c_str(), t.Left, t.Top, t.Right, t.Bottom);
    }
}

void printEditor(const AtlasEditor& e) {
    std::printf("atlas|%s|%s\n", num(e.atlasWidth()).c_str(), num(e.atlasHeight()).c_str());
    std::printf("selected|%d\n", e.selectedItem());
    std::printf("state|%d|%d\n", e.dragging() ? 1 : 0, e.resizing() ? 1 : 0);
    for (int i = 1; i <= e.count(); ++i) {
        const auto& b = e.box(i);
        std::printf("box|%d|%s|%s|%s|%s|%d|%d\n", i, num(b.left).c_str(), num(b.top).c_str(),
                    num(b.width).c_str(), num(b.height).c_str(), b.visible ? 1 : 0, e.listImage(i));
    }
    // There are always eight handles, whatever the box count.
    for (int h = 1; h <= 8; ++h) {
        const auto& handle = e.handle(h);
        std::printf("handle|%d|%s|%s|%d\n", h, num(handle.left).c_str(), num(handle.top).c_str(),
                    handle.visible ? 1 : 0);
    }
    printTable(e.table(), true);
    // The status line appears only for variants with dragStatus set.
    if (e.variant().dragStatus)
        std::printf("status|%s\n", e.statusText().c_str());
}

const AtlasVariant& variantOf(Args& args) {
    // With --importer the importer variant is used; otherwise Skarp's variant is used.
    return takeFlag(args, "importer") ? skarp::kImporterVariant : skarp::kSkarpVariant;
}

int atlasCheck(const Args& given) {
    Args args = given;
    const AtlasVariant& variant = variantOf(args);
    const bool quiet = takeFlag(args, "quiet");
    if (args.size() != 1)
        return usageError("atlas-check LAYOUT [--importer] [--quiet]");
    // The application object must stay alive while pictures load and the editor works.
    const auto app = guiApplication();
    Session session;
    if (const int status = loadLayout(args[0], variant, session))
        return status;
    // The bounds result is printed as true or false, and the status is 0 either way. Without
    // --quiet, CheckBounds receives true.
    std::printf("%s\n", session.editor->CheckBounds(!quiet) ? "true" : "false");
    return 0;
}

int atlasGen(const Args& given) {
    Args args = given;
    const AtlasVariant& variant = variantOf(args);
    if (args.size() != 2)
        return usageError("atlas-gen LAYOUT OUT.bmp [--importer]");
    // Never over a file it reads: the layout, or a texture's picture (as skarp-export refuses).
    if (outputIsInput(args[1], {args[0]}))
        return 1;
    const auto app = guiApplication();
    Session session;
    if (const int status = loadLayout(args[0], variant, session))
        return status;
    for (std::size_t t = 0; t < session.table.used(); ++t) {
        if (outputIsInput(args[1], {session.table.atlasTextures[t].Path}))
            return 1;
    }
    const bool written = session.editor->GenTexture(args[1], skarp::paintAtlasDrawing);
    // The table is printed even when writing fails. Only the status reports the failure.
    printTable(session.table, false);
    return written ? 0 : 1;
}

/// Reads the integer arguments of a script command; nothing when one is not a whole number.
std::optional<std::vector<double>> numbers(const std::vector<std::string>& w, std::size_t from) {
    std::vector<double> values;
    for (std::size_t k = from; k < w.size(); ++k) {
        const auto v = parseWhole<double>(w[k]);
        if (!v)
            return std::nullopt;
        values.push_back(*v);
    }
    return values;
}

/// The pointer events of a script: box events take a texture number, handle events 1 to 8.
struct PointerEvent {
    void (AtlasEditor::*handler)(int, int, int, double, double);
    bool handle;
};
// std::less<> allows lookups by any string-like key.
const std::map<std::string, PointerEvent, std::less<>> pointerEvents = {
    {"down", {&AtlasEditor::picTex_MouseDown, false}},
    {"move", {&AtlasEditor::picTex_MouseMove, false}},
    {"up", {&AtlasEditor::picTex_MouseUp, false}},
    {"hdown", {&AtlasEditor::picHandle_MouseDown, true}},
    {"hmove", {&AtlasEditor::picHandle_MouseMove, true}},
    {"hup", {&AtlasEditor::picHandle_MouseUp, true}},
};

int atlasScript(const Args& given) {
    Args args = given;
    const AtlasVariant& variant = variantOf(args);
    if (args.size() != 1)
        return usageError("atlas-script SCRIPT [--importer]");
    const auto app = guiApplication();
    const std::string& path = args[0];
    const auto lines = readLines(path);
    if (!lines) {
        std::fprintf(stderr, "coretool: cannot read %s\n", path.c_str());
        return 2;
    }
    const auto base = std::filesystem::path(path).parent_path();
    AtlasTable table;
    // The table and editor live for the whole script, so each command sees the state left by the
    // ones before it.
    AtlasEditor e(variant, table);
    bool loaded = false;
    for (const auto& [number, line] : *lines) {
        const auto w = words(line);
        // w[0] always exists because readLines drops blank lines.
        const std::string& c = w[0];
        if (c == "texture") {
            // The text after the "texture" keyword is split on '|'. The name loses its leading
            // blanks but the path does not, so "texture grass|g.png" gives "grass" and "g.png".
            const auto f = split(line.substr(line.find("texture") + 7), '|');
            if (loaded || f.size() != 2)
                return fail(path, number, "texture NAME|PATH comes before load");
            std::string name = f[0];
            name.erase(0, name.find_first_not_of(" \t"));
            if (!addTexture(table, name, f[1], base))
                return fail(path, number, "cannot load picture " + f[1]);
            continue;
        }
        if (c == "load") {
            e.DoLoad();
            loaded = true;
            continue;
        }
        if (c == "print") {
            printEditor(e);
            continue;
        }
        if (c == "size" && w.size() == 2 && sizeIndex(w[1])) {
            e.cboTexsize_Click(*sizeIndex(w[1]));
            continue;
        }
        if (c == "option" && w.size() == 3 && (w[2] == "0" || w[2] == "1")) {
            // An option name selects one of the editor's bool settings, and an unknown name fails.
            bool* option = w[1] == "snapedge"     ? &e.snapToEdge
                           : w[1] == "snaptex"    ? &e.snapToTex
                           : w[1] == "autoselect" ? &e.autoselect
                                                  : nullptr;
            if (!option)
                return fail(path, number, "unknown option " + w[1]);
            *option = w[2] == "1";
            continue;
        }
        if (c == "check" || c == "check-quiet") {
            // "check" passes true to CheckBounds and "check-quiet" passes false.
            std::printf("check|%s\n", e.CheckBounds(c == "check") ? "true" : "false");
            continue;
        }
        if (c == "gen" && w.size() == 2) {
            std::filesystem::path out(w[1]);
            // As with pictures, a relative output is resolved against the script's folder.
            if (out.is_relative())
                out = base / out;
            std::printf("gen|%s\n", e.GenTexture(out, skarp::paintAtlasDrawing) ? "true" : "false");
            continue;
        }
        if (c == "map-key") {
            e.cmdMap_Click();
            continue;
        }
        if (c == "reset-key") {
            e.cmdReset_Click();
            continue;
        }
        // Every remaining command takes only whole numbers, so any non-number fails here, even
        // when the command name is unknown.
        const auto n = numbers(w, 1);
        if (!n)
            return fail(path, number, "bad number in: " + line);
        const auto& v = *n;
        const auto count = [&](std::size_t k) { return v.size() == k; };
        // A box number must be whole and lie between 1 and the editor's box count. i is v[0]
        // truncated.
        const auto index = [&](double value) {
            return value >= 1 && value <= e.count() && value == static_cast<int>(value);
        };
        const int i = v.empty() ? 0 : static_cast<int>(v[0]);
        if (c == "select" && count(1) && index(v[0])) {
            e.lvTex_ItemClick(i);
        } else if (c == "place" && count(6) && index(v[0]) && (v[5] == 0 || v[5] == 1)) {
            e.placeBox(i, {v[1], v[2], v[3], v[4], v[5] == 1});
        } else if (const auto pointer = pointerEvents.find(c);
                   pointer != pointerEvents.end() && count(5) &&
                   (pointer->second.handle ? v[0] >= 1 && v[0] <= 8 : index(v[0]))) {
            (e.*pointer->second.handler)(i, static_cast<int>(v[1]), static_cast<int>(v[2]), v[3],
                                         v[4]);
        } else if (c == "key" && count(3) && index(v[0])) {
            e.picTex_KeyDown(i, static_cast<int>(v[1]), static_cast<int>(v[2]));
        } else if (c == "map-click" && count(2)) {
            e.cmdMap_PointerClick(static_cast<int>(v[0]), static_cast<int>(v[1]));
        } else if (c == "reset-click" && count(2)) {
            e.cmdReset_PointerClick(static_cast<int>(v[0]), static_cast<int>(v[1]));
        } else {
            // The first bad line stops the script with status 2, and later lines never run.
            return fail(path, number, "unknown or malformed command: " + line);
        }
    }
    return 0;
}

int atlasDistance(const Args& args) {
    if (args.size() != 1)
        return usageError("atlas-distance TEXT");
    std::printf("%s\n", skarp::normaliseMergeDist(args[0]).c_str());
    return 0;
}

} // namespace

// Each entry holds the command name, its usage text and its handler.
std::vector<Command> atlasCommands() {
    return {
        {"atlas-check", "atlas-check LAYOUT [--importer] [--quiet]", atlasCheck},
        {"atlas-gen", "atlas-gen LAYOUT OUT.bmp [--importer]", atlasGen},
        {"atlas-script", "atlas-script SCRIPT [--importer]", atlasScript},
        {"atlas-distance", "atlas-distance TEXT", atlasDistance},
    };
}

} // namespace coretool
