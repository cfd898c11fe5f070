// Where a program keeps config.ini and its working files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The running executable, as the system names it (/proc/self/exe); empty where that cannot be
/// read (a /proc that is hidden or not mounted). Every reader of the executable's path or folder
/// asks here.
std::filesystem::path executablePath();

/// The folder of the running executable; empty where executablePath() is, never the current
/// folder in its place.
std::filesystem::path executableFolder();

/// Why a program has no executable's folder (executableFolder() is empty).
inline constexpr const char* kNoExecutableFolder =
    "the running program's own folder is not known, /proc/self/exe cannot be read";

/// Makes executablePath() read the link `link` in place of /proc/self/exe (an empty path: that
/// one again), so that a test can stand in for a system where it cannot be read. Nothing a
/// user sets reaches it.
void readExecutableThrough(const std::filesystem::path& link);

/// The user's home folder: HOME when it is an absolute path, else the account's own home
/// (getpwuid); empty when neither is known. Never a relative path.
std::filesystem::path userHomeFolder();

/// The account's home folder as the account database gives it (the pw_dir of getpwuid for the
/// effective user): nullopt for a user id without an account, and whatever the entry holds
/// otherwise, empty or relative text too.
using AccountHomeLookup = std::optional<std::string> (*)();

/// Makes userHomeFolder() ask `lookup` in place of the account database (a null one: that one
/// again), so that a test can stand in for an account without a home folder, or none at all,
/// without taking another user id. Nothing a user sets reaches it.
void lookUpAccountHomeThrough(AccountHomeLookup lookup);

/// A folder of the user's own as the XDG base directory rules find it: the one the environment
/// variable `variable` names when that is absolute, else `underHome` inside userHomeFolder();
/// empty when neither is known. Never a relative path.
std::filesystem::path userBaseFolder(const char* variable, const std::filesystem::path& underHome);

/// Takes out of the environment each of the XDG base directory variables of the user's own files
/// (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME) that is set but not an
/// absolute path, and puts userHomeFolder() in place of a HOME that is missing or not one (takes
/// it out where that is not known): the window library, the libraries below it and the programs
/// started then find the user's folders as userBaseFolder does, never under the current folder
/// or the root folder. Called by each window program first, before anything reads them.
void dropRelativeUserFolders();

/// The name of the file that marks a folder of executables as an installed copy ("installed"):
/// the install puts it beside the programs, the build tree never has it.
inline constexpr const char* kInstalledMark = "installed";

/// Whether the executables in `folder` are an installed copy (the folder holds the install's
/// mark), whose folder is shared and read-only to the programs; false for an empty folder.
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
/// environment variable chosen with setProgramHomeVariable names (PITCHWRIGHT_HOME by default,
/// taken as an absolute path), else userProgramFolder() for an installed copy, else `exeFolder`
/// itself. Empty for an installed copy whose user has no folder of its own (an install's folder
/// is never one) and for an empty `exeFolder` (the executable's folder is not known).
std::filesystem::path programFolderFor(const std::filesystem::path& exeFolder);

/// Why a program whose executable's folder is not known has no program folder.
inline constexpr const char* kNoProgramFolderWithoutExecutable =
    "no program folder (the running program's own folder is not known, /proc/self/exe cannot be "
    "read)";

/// Why the running program has no program folder (programFolder() is empty), to follow "there
/// is ": kNoProgramFolderWithoutExecutable where the executable's folder is not known, else
/// kNoUserProgramFolder.
const char* noProgramFolderReason();

/// The program folder of the running program: programFolderFor(executableFolder()).
std::filesystem::path programFolder();

/// Whether `path` names (through links) a regular file this user may run.
bool isExecutableFile(const std::filesystem::path& path);

/// A program shipped with the toolset (drovik, brindle, pixvat): the one beside the running
/// executable, whether or not it is there; empty where the executable's folder is not known.
/// Never one of the program folder, which for an installed copy lies among the user's data and
/// holds settings and working files only.
std::filesystem::path shippedProgram(std::string_view name);

/// Makes shippedProgram(name) give `program` from now on (an empty path: the shipped one
/// again), so that a test or a test tool can stand a program of its own in for a shipped one.
/// Nothing a user sets (no variable, no setting) reaches it.
void standInShippedProgram(std::string_view name, const std::filesystem::path& program);

/// A file or folder shipped with the programs to be read (the help guide, the readme): the
/// program folder's own copy when it has one, else the one beside the running executable, so a
/// program folder of the user's own (PITCHWRIGHT_HOME, or the one of an installed copy) need not
/// carry them. Where the executable's folder is not known, the program folder's (which may not
/// be there); empty when neither is known. Never a relative path.
std::filesystem::path shippedPath(const std::filesystem::path& relative);

/// Makes the program folder of an installed copy on a user's first start: the folder, with the
/// config.ini shipped beside the executables when it has none (a config.ini there is never
/// replaced). Does nothing for a build tree or a folder the environment names. Empty text when
/// the folder is ready, else why not, naming the folder (kNoProgramFolderWithoutExecutable for
/// an empty `exeFolder`).
std::string prepareProgramFolder(const std::filesystem::path& exeFolder);

/// Chooses the environment variable that overrides the program folder ("SKARP_HOME" in Skarp).
void setProgramHomeVariable(const char* name);

/// Chooses the name of the program folder of an installed copy's user ("Skarp" in Skarp).
void setUserProgramFolderName(const char* name);

} // namespace platform
