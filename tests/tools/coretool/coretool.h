// The batch tool's subcommands: each room's file lists its own.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pitchwright {
struct OIFFile;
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
std::vector<Command> quorlToolCommands();      // quorl_tool_commands.cpp
std::vector<Command> projectCommands();        // project_commands.cpp
std::vector<Command> pixvatCommands();         // pixvat_commands.cpp
std::vector<Command> pixvatAnalysisCommands(); // pixvat_analysis_commands.cpp
std::vector<Command> menuCommands();           // menu_commands.cpp
std::vector<Command> editorCommands();         // editor_commands.cpp
std::vector<Command> vrmlCommands();           // vrml_commands.cpp
#ifdef CORETOOL_HAVE_ATLAS
// atlas_commands.cpp: needs Qt, so robust-only builds leave it out.
std::vector<Command> atlasCommands();
#endif

/// Quorl's output callback in the batch tool: INFO|text or ERROR|text on standard output.
void printQuorlOutput(const char* text, int error);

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

/// True unless readOifFile refused the file (its message is shown already).
bool readOk(const pitchwright::OIFFile& model);
/// A new model holding count empty parts "Part i" with the slot tp00.
pitchwright::OIFFile modelWithEmptyParts(std::uint64_t count);

/// Writes an OIF model; 0, or 1 with "coretool: cannot write PATH" on standard error.
int saveOif(const pitchwright::OIFFile& model, const std::string& path);

} // namespace coretool
