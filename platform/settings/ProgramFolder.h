// Where a program keeps config.ini and its working files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// The folder of the running executable.
std::filesystem::path executableFolder();

/// The name of the file that marks a folder of executables as an installed copy ("installed"):
/// the install puts it beside the programs, the build tree never has it.
inline constexpr const char* kInstalledMark = "installed";

/// Whether the executables in `folder` are an installed copy (the folder holds the install's
/// mark), whose folder is shared and read-only to the programs.
bool installedAt(const std::filesystem::path& folder);

/// The program folder of a user of an installed copy: $XDG_DATA_HOME/NAME, else
/// ~/.local/share/NAME ($HOME, else the account's home folder), NAME being the one chosen with
/// setUserProgramFolderName ("Pitchwright" by default); empty when none of the three is there.
std::filesystem::path userProgramFolder();

/// Why an installed copy's user has no program folder (userProgramFolder() is empty).
inline constexpr const char* kNoUserProgramFolder =
    "no program folder of the user's own (no XDG_DATA_HOME, no HOME and no home folder of the "
    "account)";

/// The program folder of a program whose executable lies in `exeFolder`: the folder the
/// environment variable chosen with setProgramHomeVariable names (PITCHWRIGHT_HOME by default),
/// else userProgramFolder() for an installed copy, else `exeFolder` itself. Empty for an
/// installed copy whose user has no folder of its own: an install's folder is never one.
std::filesystem::path programFolderFor(const std::filesystem::path& exeFolder);

/// The program folder of the running program: programFolderFor(executableFolder()).
std::filesystem::path programFolder();

/// Whether `path` names (through links) a regular file this user may run.
bool isExecutableFile(const std::filesystem::path& path);

/// A program shipped with the toolset (drovik, brindle, pixvat): the one beside the running
/// executable, whether or not it is there. Never one of the program folder, which for an
/// installed copy lies among the user's data and holds settings and working files only.
std::filesystem::path shippedProgram(std::string_view name);

/// Makes shippedProgram(name) give `program` from now on (an empty path: the shipped one
/// again), so that a test or a test tool can stand a program of its own in for a shipped one.
/// Nothing a user sets (no variable, no setting) reaches it.
void standInShippedProgram(std::string_view name, const std::filesystem::path& program);

/// A file or folder shipped with the programs to be read (the help guide, the readme): the
/// program folder's own copy when it has one, else the one beside the running executable, so a
/// program folder of the user's own (PITCHWRIGHT_HOME, or the one of an installed copy) need not
/// carry them.
std::filesystem::path shippedPath(const std::filesystem::path& relative);

/// Makes the program folder of an installed copy on a user's first start: the folder, with the
/// config.ini shipped beside the executables when it has none (a config.ini there is never
/// replaced). Does nothing for a build tree or a folder the environment names. Empty text when
/// the folder is ready, else why not, naming the folder.
std::string prepareProgramFolder(const std::filesystem::path& exeFolder);

/// Chooses the environment variable that overrides the program folder ("SKARP_HOME" in Skarp).
void setProgramHomeVariable(const char* name);

/// Chooses the name of the program folder of an installed copy's user ("Skarp" in Skarp).
void setUserProgramFolderName(const char* name);

} // namespace platform
