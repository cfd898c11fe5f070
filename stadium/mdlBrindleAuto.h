// Automation of Brindle, the outside converter between the game's ".o" models and OIF files:
// its wizard is driven one request line at a time over the converter's standard input and
// output; and the lookup of the Rhinoceros 3 executable.
#pragma once

#include "platform/process/Process.h"
#include "stadium/BrindleProtocol.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace stadium::mdlBrindleAuto {

/// Brindle's install folder as the front-ends last read it from the registry.
std::string& brindlePath();
/// The progress text of the last conversion that failed (Brindle's own, or ours when Brindle
/// could not be started, ended, closed its output or refused a request).
const std::string& brindleStatusLog();

/// The executable the conversions start: brindlePath, a separator unless it ends with one, and
/// "brindle" ("brindle.exe" when only that file exists).
std::filesystem::path brindleExecutable();
/// Starts Brindle hidden with "/automation", kept as the program started last: the connection
/// to its automation object, or nullopt (after "Could not start process: ..."), with the
/// reason in *why (when given).
std::optional<platform::LineChild> startBrindle(std::string* why = nullptr);

/// Converts a ".o" file to an OIF file; true when Brindle reports success, else false with
/// brindleStatusLog set. The wait lets window events run and ends when Brindle has gone.
bool convertOToOIF(const std::filesystem::path& oFile, const std::filesystem::path& oifFile);
/// Converts an OIF file to a ".o" file; results as convertOToOIF.
bool convertOIFToO(const std::filesystem::path& oifFile, const std::filesystem::path& oFile);

/// Full path of the Rhinoceros 3 executable from the registry, or empty text when the
/// registry names no folder or no file is there.
std::string getRhinoExePath();

// The request and reply lines escape their text values as the protocol says.
using BrindleProtocol::escapeLineText;
using BrindleProtocol::unescapeLineText;

} // namespace stadium::mdlBrindleAuto
