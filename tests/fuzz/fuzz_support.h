// What every fuzz target shares: a quiet scripted platform (no message box can block or pile
// up), a scratch file for readers that take a path, and the project's source folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

/// Installs, at the first call, a lenient scripted platform that answers every question with
/// its first button; forgets what earlier inputs showed. Call at the start of every input.
void quietPlatform();

/// Writes the bytes to this process's scratch file NAME (replacing it) and returns its path. The
/// scratch folder lies in memory where the system has one (/dev/shm) and is removed at exit.
std::filesystem::path scratchFile(std::string_view name, const std::uint8_t* data,
                                  std::size_t size);

/// The path of a file of the project, given relative to its root ("tests/data/...").
std::filesystem::path sourcePath(std::string_view relative);

/// Reads a whole file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

/// Ends the run with a message on standard error, so the fuzzer records the input as a
/// finding: for results that are wrong without being a memory error.
[[noreturn]] void finding(const char* what);

} // namespace fuzz
