// Where a program keeps config.ini and its working files.
#pragma once

#include <filesystem>

namespace platform {

/// The folder of the running executable.
std::filesystem::path executableFolder();

/// The program folder: the executable's folder unless the environment variable chosen with
/// setProgramHomeVariable (PITCHWRIGHT_HOME by default) names another one.
std::filesystem::path programFolder();

/// A file or folder shipped with the programs (drovik, brindle, the help guide): the program
/// folder's own copy when it has one, else the one beside the running executable, so a program
/// folder of the user's own (PITCHWRIGHT_HOME) need not carry the tools.
std::filesystem::path shippedPath(const std::filesystem::path& relative);

/// Chooses the environment variable that overrides the program folder ("SKARP_HOME" in Skarp).
void setProgramHomeVariable(const char* name);

} // namespace platform
