// Where a program keeps config.ini and its working files.
#pragma once

#include <filesystem>

namespace platform {

/// The folder of the running executable.
std::filesystem::path executableFolder();

/// The program folder: the executable's folder unless the environment variable chosen with
/// setProgramHomeVariable (PITCHWRIGHT_HOME by default) names another one.
std::filesystem::path programFolder();

/// Chooses the environment variable that overrides the program folder ("SKARP_HOME" in Skarp).
void setProgramHomeVariable(const char* name);

} // namespace platform
