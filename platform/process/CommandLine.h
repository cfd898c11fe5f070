// The splitting of a Windows-style command line, as the settings hold them, into program and
// arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Splits a Windows-style command line into program and arguments: double quotes mark
/// argument boundaries and are removed, blanks separate the rest.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

} // namespace platform
