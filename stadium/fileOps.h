// Pitchwright's services to its surroundings: config.ini, the main window's open and save
// dialogs, outside processes, registry, browser and plain files.
#pragma once

#include "platform/DocumentView.h"
#include "platform/FileRequest.h"
#include "platform/process/Process.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stadium::fileOps {

/// Value of a config.ini key (at most 254 characters); empty text when missing.
std::string getConfig(std::string_view section, std::string_view key);
/// Writes a config.ini key; false when the file cannot be written.
bool setConfig(std::string_view section, std::string_view key, std::string_view value);
/// The program folder's config.ini; empty where the program has no program folder, so that
/// settings read as unset and are never written.
std::filesystem::path configPath();

/// Open dialog of the main window: filter as "desc|pattern|...", title; empty text on cancel.
std::string showOpenDialog(std::string_view filter, std::string_view title,
                           std::string_view defaultName = {});
/// Save dialog of the main window; empty text on cancel. It asks nothing about an existing
/// file (no dialog flags): the caller asks before replacing one.
std::string showSaveDialog(std::string_view filter, std::string_view title,
                           std::string_view defaultName = {});

/// Starts a program (window style 0 hidden, 1 normal; any other style starts nothing) in
/// workingFolder when one is given, and waits for it, letting window events run every 100 ms.
/// False when it could not start.
bool shellAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  int windowStyle, const std::filesystem::path& workingFolder = {});
/// The same for a Windows-style command line, whose double quotes mark argument boundaries.
bool shellAndWait(std::string_view commandLine, int windowStyle);

/// Runs a program hidden, in workingFolder when one is given, and waits for it as shellAndWait
/// does. nullopt when it could not start, else how it ended (an end that is not known has
/// neither an exit status nor a signal).
std::optional<platform::ChildEnd> runHiddenAndWait(const std::filesystem::path& program,
                                                   const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& workingFolder = {});
/// The last line of a run's error stream that holds more than blanks, without its line end;
/// empty text when there is none, or when how the run ended is not known (the line may then be
/// the last of a success).
std::string lastErrorLine(const platform::ChildEnd& end);
/// How a run ended, for a message after the program's name: "ended with exit status N", "was
/// ended by signal N", or "ended in a way that is not known".
std::string endText(const platform::ChildEnd& end);

/// The command of config.ini's [Programs] key, program first, then leading arguments; empty when
/// unset. A program named by a relative path ("viewers/show") is the one of config.ini's own
/// folder, the program folder, never one of the current folder.
std::vector<std::string> programsCommand(std::string_view key);

/// The command that stands in for a Windows program the windows start by name ("hh.exe",
/// "notepad"): programsCommand of that name when set, otherwise xdg-open for the help viewer and
/// notepad, otherwise the name itself. Program first, then leading arguments.
std::vector<std::string> outsideProgram(std::string_view windowsName);

/// How an address is opened in a new browser window (platform::showDocument): through
/// programsCommand("browser") when set, the address its last argument, else the desktop's
/// browser (platform::openUrl). Its messages are titled "VORN Pitchwright" and name that key of
/// config.ini.
platform::DocumentView browserView(std::string_view address);

/// Lower-case extension after the last "." of the file name, without the dot; empty text when
/// the name has none. "\" and "/" both end the file name.
std::string getFileExtension(std::string_view path);

/// Registry value at "HIVE\key\value"; empty text when missing.
std::string regRead(std::string_view fullPath);
/// The registry value that names the game's install folder.
inline constexpr const char* kGameInstallDir =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir";
/// The game's install folder (kGameInstallDir), ending in the path separator ("\" on its own
/// when unknown).
std::string getGameInstallDir();

/// The largest text file read as lines (RAV exported text), bytes: a documented cap far above
/// the text of any stadium, which keeps the lines of a huge file from filling the memory.
constexpr std::uintmax_t kMaxTextLinesFileSize = 64u << 20;

/// The file's lines in order without their line ends (a CR before LF is dropped); an empty
/// file gives one empty line; nullopt when it is no regular file (a folder, pipe or device),
/// cannot be read or is larger than kMaxTextLinesFileSize (then with *tooLarge set, when
/// given).
std::optional<std::vector<std::string>> readTextLines(const std::filesystem::path& file,
                                                      bool* tooLarge = nullptr);

/// Appends every byte of source to destination (created when missing); a missing source appends
/// nothing. False on a failed write, or when the source exists but is no regular file.
bool appendFileBytes(const std::filesystem::path& destination, const std::filesystem::path& source);

} // namespace stadium::fileOps
