// Starting an outside program without waiting, and later closing it again.
#pragma once

#include "platform/Platform.h"
#include "platform/process/Process.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace stadium::CloseWindow {

/// Starts a Windows-style command line (double quotes mark argument boundaries) without
/// waiting and remembers its process. Leading and trailing blanks are ignored and an empty
/// command starts nothing. A failed start shows "Could not start process: " and the command
/// line (title "Error") and forgets the last process.
void StartProgram(std::string_view commandLine, int windowStyle);
/// The same for a program path and its arguments, whose folder may hold blanks.
void StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  int windowStyle);

/// Starts a program hidden with a line connection to its standard input and output and
/// remembers it as the program started last; a failed start is shown as StartProgram shows it,
/// and *why (when given) gets its reason (platform::lastStartError), taken before the message.
std::optional<platform::LineChild> StartLineProgram(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    std::string* why = nullptr);

/// Asks the program started last to close and makes sure it has ended; programs this one did
/// not start are never touched.
void CloseProgramWindows();

/// Process id of the program started last; 0 before the first start or after a failed one.
platform::ProcessId startedProcessId();

} // namespace stadium::CloseWindow
