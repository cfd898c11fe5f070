// Child processes on POSIX: started from a program path and an argument list, never a shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// Finds a program given by bare name as Windows did: the running program's own folder,
/// the current folder, then PATH. A name with a folder part is taken as it is.
std::optional<std::filesystem::path> findProgram(const std::filesystem::path& program);

/// Starts a child process; nullopt when the program is missing or cannot be executed.
std::optional<std::int64_t> spawnProcess(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments);

/// True while the child runs. Once it has ended it is reaped and reported as ended for good.
bool childRunning(std::int64_t pid);

/// Asks a child of ours to end (SIGTERM), waits up to two seconds, then kills it and reaps it.
/// Does nothing for an id that is not a running child of this program.
void terminateChild(std::int64_t pid);

/// Splits a Windows-style command line into program and arguments: double quotes mark
/// argument boundaries and are removed, blanks separate the rest.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

} // namespace platform
