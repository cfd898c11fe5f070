// The program started last, kept so that the ".o" export can close the converter it started.
#include "stadium/CloseWindow.h"

#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"

namespace stadium::CloseWindow {

namespace {

// Process id of the program started last; 0 means none, and CloseProgramWindows then closes
// nothing.
platform::ProcessId g_startedProcessId = 0;

// Used only for the error message: the parts are joined with single blanks and not quoted, so an
// argument holding blanks is shown unmarked.
std::string shownCommand(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments) {
    std::string shown = program.string();
    for (const auto& argument : arguments)
        shown += " " + argument;
    return shown;
}

void remember(std::optional<platform::ProcessId> id, std::string_view shownCommand) {
    // A failed start stores 0, so the program started before it is forgotten and no longer closed
    // by CloseProgramWindows.
    g_startedProcessId = id.value_or(0);
    if (!id)
        platform::current().messageBox("Error",
                                       "Could not start process: " + std::string(shownCommand),
                                       platform::Icon::Exclamation, platform::Buttons::Ok);
}

void start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
           int windowStyle, std::string_view shownCommand) {
    remember(platform::current().startProcess(program, arguments, windowStyle), shownCommand);
}

} // namespace

void StartProgram(std::string_view commandLine, int windowStyle) {
    auto parts = platform::splitCommandLine(commandLine);
    // A blank or empty line starts nothing and leaves the remembered id unchanged.
    if (parts.empty())
        return;
    // The first part is the program and the rest its arguments, while a failure message shows the
    // line as given.
    const std::filesystem::path program = parts.front();
    parts.erase(parts.begin());
    start(program, parts, windowStyle, commandLine);
}

void StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  int windowStyle) {
    start(program, arguments, windowStyle, shownCommand(program, arguments));
}

std::optional<platform::LineChild> StartLineProgram(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    std::string* why) {
    auto child = platform::LineChild::start(program, arguments);
    // Taken now: the message below lets window events run, which may start something else.
    if (why)
        *why = child ? std::string() : platform::lastStartError();
    // Only the id is kept here; the LineChild with its line connection is returned to the caller.
    remember(child ? std::optional(child->id()) : std::nullopt, shownCommand(program, arguments));
    return child;
}

void CloseProgramWindows() {
    // 0 before any start or after a failed one, so there is nothing to close.
    if (g_startedProcessId != 0)
        platform::current().closeProcess(g_startedProcessId);
}

platform::ProcessId startedProcessId() {
    return g_startedProcessId;
}

} // namespace stadium::CloseWindow
