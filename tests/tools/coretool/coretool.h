// The batch tool's subcommands: each room's file lists its own.
#pragma once

#ifdef CORETOOL_HAVE_ATLAS
#include "skarp/AtlasEditor.h"
#include "tests/platform/ScriptedPlatform.h"

#include <QGuiApplication>
#include <deque>
#include <memory>
#endif

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stadium {
struct OIFFile;
namespace mdl3DS {
struct Model3DS;
}
} // namespace stadium

namespace quorl {
class RAVfile;
}

namespace coretool {

using Args = std::vector<std::string>;

/// One subcommand: its name, a usage line, and its body (arguments after the name; returns the
/// exit status).
struct Command {
    std::string_view name;
    std::string_view usage;
    int (*run)(const Args& args);
};

std::vector<Command> platformCommands();       // platform_commands.cpp
std::vector<Command> oifCommands();            // oif_commands.cpp
std::vector<Command> threeDsCommands();        // threeds_commands.cpp
std::vector<Command> crowdCommands();          // crowd_commands.cpp
std::vector<Command> quorlCommands();          // quorl_commands.cpp
std::vector<Command> crowdWizardCommands();    // crowd_wizard_commands.cpp
std::vector<Command> wizardCommands();         // wizard_commands.cpp
std::vector<Command> projectCommandCommands(); // project_command_commands.cpp
std::vector<Command> quorlToolCommands();      // quorl_tool_commands.cpp
std::vector<Command> projectCommands();        // project_commands.cpp
std::vector<Command> pixvatCommands();         // pixvat_commands.cpp
std::vector<Command> pixvatAnalysisCommands(); // pixvat_analysis_commands.cpp
std::vector<Command> menuCommands();           // menu_commands.cpp
std::vector<Command> editorCommands();         // editor_commands.cpp
std::vector<Command> vrmlCommands();           // vrml_commands.cpp
#ifdef CORETOOL_HAVE_ATLAS
// atlas_commands.cpp and skarp_commands.cpp: need Qt, so robust-only builds leave them out.
std::vector<Command> atlasCommands();
std::vector<Command> skarpCommands();
std::vector<Command> stadiumCommands(); // stadium_commands.cpp

/// A layout file: the atlas size index and per line NAME|PATH|LEFT|TOP|WIDTH|HEIGHT|MAPPED.
struct AtlasLayout {
    struct Line {
        int number = 0;
        std::string name;
        std::string path;
        skarp::AtlasBox box;
    };
    int size = 0;
    std::vector<Line> lines;
};
/// Reads a layout file; 0, or 2 after a message on standard error.
int readAtlasLayout(const std::string& path, AtlasLayout& layout);
/// The GUI application that fonts and painting need (offscreen unless a platform is set),
/// alive while the result is held.
std::unique_ptr<QGuiApplication> guiApplication();
/// Fills the editor from its table, chooses the layout's size and places each texture's box
/// from the layout line of the same name (textures without one stay as loaded).
void applyAtlasLayout(const AtlasLayout& layout, skarp::AtlasEditor& editor);
/// material|NAME|textureIndex per material of the model (when given), then
/// texture|INDEX|Name|Path|Left|Top|Right|Bottom per entry of the table.
void printLoadedTables(const stadium::mdl3DS::Model3DS* model, const skarp::AtlasTable& table);

/// Echoes every open-file question as open|TITLE|INITIAL FOLDER|FILTER and answers it with the
/// next path given, or cancels it when none is left.
class AnsweringPlatform : public platform::ScriptedPlatform {
public:
    std::deque<std::string> answers;

    std::optional<platform::FileAnswer> openFile(const platform::FileRequest& request) override;
};
#endif

/// Quorl's output callback in the batch tool: INFO|text or ERROR|text on standard output.
void printQuorlOutput(const char* text, int error);
/// Points a RAV file's output at printQuorlOutput, and its notice of a wait for another
/// Quorl's lock at standard error, where it shows at once.
void printRavOutput(quorl::RAVfile& rav);

/// Prints "usage: coretool USAGE" to standard error and returns 2.
int usageError(std::string_view usage);

/// The value after "--name" in args, or fallback; removes both from args.
std::string takeOption(Args& args, std::string_view name, std::string_view fallback = {});
/// True when "--name" is in args; removes it.
bool takeFlag(Args& args, std::string_view name);

/// The number that is the whole text, or nothing (empty text, trailing characters, out of range).
template <class T>
std::optional<T> parseWhole(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

/// True, after "coretool: OUT is the input IN: nothing written" on standard error, when the
/// output names one of the inputs (platform::sameFile); such a command writes nothing.
bool outputIsInput(const std::string& output, std::initializer_list<std::string_view> inputs);

/// True unless readOifFile refused the file (its message is shown already).
bool readOk(const stadium::OIFFile& model);
/// A new model holding count empty parts "Part i" with the slot tp00.
stadium::OIFFile modelWithEmptyParts(std::uint64_t count);

/// Writes an OIF model; 0, or 1 with "coretool: cannot write PATH: REASON" on standard error.
int saveOif(const stadium::OIFFile& model, const std::string& path);

} // namespace coretool
