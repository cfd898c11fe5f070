// The one start of a child shared by the ways of starting one (Process.cpp, LineChild.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <vector>

namespace platform {

// This program's environment with PATH made of programSearchFolders(): what a child gets.
std::vector<std::string> childEnvironment();

// Starts the program with the given file actions; the child's id, or nullopt. keptFd, when
// given, is our end of the child's error stream, kept for takeChildEnd; with keepEnd (always
// with a keptFd) how the child ended is recorded for takeChildEnd.
std::optional<std::int64_t> spawnWith(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments,
                                      const std::filesystem::path& workingFolder,
                                      posix_spawn_file_actions_t* actions, int keptFd = -1,
                                      bool keepEnd = false);

} // namespace platform
