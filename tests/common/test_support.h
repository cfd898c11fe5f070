// Helpers every test executable shares: fixture paths, temporary folders, running the
// programs under test, and a scripted platform wired to GoogleTest.
#pragma once

#include "tests/platform/ScriptedPlatform.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

/// The source tree's root folder.
std::filesystem::path sourceDir();
/// tests/data in the source tree.
std::filesystem::path testDataDir();
/// The build's bin/ folder, where the programs and the batch tool are.
std::filesystem::path binDir();

/// Points the program folder (PITCHWRIGHT_HOME) at a folder while alive.
class ProgramHome {
public:
    explicit ProgramHome(const std::filesystem::path& dir);
    ~ProgramHome();
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;
};

/// Sets (or with nullopt clears) an environment variable while alive, then gives back what it
/// was.
class EnvValue {
public:
    EnvValue(const char* name, const std::optional<std::string>& value);
    ~EnvValue();
    EnvValue(const EnvValue&) = delete;
    EnvValue& operator=(const EnvValue&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

/// A stand-in for the desktop's opener, xdg-open, in `folder`, first on PATH while alive: it
/// notes each address or file it is given and ends with `status` (3: it found no program to
/// show it, as xdg-open ends on a machine without a browser).
class StandInOpener {
public:
    StandInOpener(const std::filesystem::path& folder, int status);
    /// What it was given, one line per run.
    std::string opened() const;

private:
    std::filesystem::path m_folder;
    EnvValue m_path;
};

/// Makes a folder the current folder while alive, then goes back.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path m_before;
};

/// Whole file as bytes; empty when missing.
std::string readFile(const std::filesystem::path& path);
/// Writes bytes, creating parent folders.
void writeFile(const std::filesystem::path& path, std::string_view bytes);
/// Everything under a folder, by path relative to it: a file's bytes, "<folder>" for a folder,
/// "-> TARGET" for a link, "<special>" for anything else. Two calls compare a folder before and
/// after a run.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

/// The names in a folder (not below it), sorted: a test sees that no temporary file stayed.
std::vector<std::string> folderNames(const std::filesystem::path& folder);
/// The same, with a regular file that holds nothing named "NAME (empty)": the record of a
/// creation's folders stays beside the working folder, emptied, once the folders are gone.
std::vector<std::string> folderNamesShowingEmpty(const std::filesystem::path& folder);

/// A fresh folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

/// The mark a folder swap leaves in `folder` as the folder lies now, of kind `kind` ("fresh" or
/// "retired"): "folder swap 2: KIND TOKEN BIRTH" (no birth time where the file system keeps
/// none), a line break, the folder's name and a line break.
std::string folderMarkText(const std::string& kind, const std::filesystem::path& folder);

/// The birth time of the file or folder `path` (not followed when a link) as "SECONDS.NNNNNNNNN",
/// or empty where its file system keeps none.
std::string birthTime(const std::filesystem::path& path);

/// A lock table in the form of /proc/locks whose one line says that `holder` holds a whole-file
/// lock on `locked`; empty when `locked` cannot be looked at. A wait given it to read
/// (platform::readLockTableFrom, coretool's --lock-table) names the holder at once, however
/// many locks the machine holds.
std::string lockTableNaming(const std::filesystem::path& locked, pid_t holder);

/// While it lives, the lookup of a lock's holder reads a table of lockTableNaming(locked, holder)
/// in place of the system's, which may be too long to read in the time a wait gives the lookup.
class HolderNamedFromOwnTable {
public:
    HolderNamedFromOwnTable(const std::filesystem::path& locked, pid_t holder);
    ~HolderNamedFromOwnTable();
    HolderNamedFromOwnTable(const HolderNamedFromOwnTable&) = delete;
    HolderNamedFromOwnTable& operator=(const HolderNamedFromOwnTable&) = delete;

private:
    TempDir m_tables;
};

/// A process that made a folder beside `folder` through platform::makeFolderBeside, put a file
/// and a sub-folder with a file in it, and goes on using it until killed: killed, it leaves the
/// folder as a creation that dies does.
class FolderMaker {
public:
    explicit FolderMaker(const std::filesystem::path& folder);
    ~FolderMaker();
    FolderMaker(const FolderMaker&) = delete;
    FolderMaker& operator=(const FolderMaker&) = delete;
    /// The folder made; empty when it could not be made.
    const std::filesystem::path& made() const { return m_made; }
    /// Ends the process with SIGKILL, as a crash would, and waits for it to be gone.
    void kill();

private:
    int m_pid = -1;
    std::filesystem::path m_made;
};

/// Runs `body` in a child process, so that what it changes of the process (its user, its
/// environment) goes with it, and gives back the text it returned; nullopt when it returned none
/// or the child could not be started.
std::optional<std::string> inChildProcess(const std::function<std::optional<std::string>()>& body);

/// Runs `body` in a child process with a mount namespace of its own, so that whatever it mounts
/// goes with it, and gives back the text it returned; nullopt where no such namespace can be
/// made here (neither root nor user namespaces).
std::optional<std::string> inOwnMountNamespace(const std::function<std::string()>& body);

/// Bind-mounts the folder or file `from` onto `onto` (in a namespace of inOwnMountNamespace's);
/// false when it cannot.
bool bindMount(const std::filesystem::path& from, const std::filesystem::path& onto);

/// Switches to a locale with a decimal comma for the object's lifetime, building one with
/// localedef when none is installed; active() tells whether that worked.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool active() const;

private:
    TempDir m_dir;
    std::string m_saved;
};

struct RunResult {
    int exitCode = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
    bool ended = false;     // false: not started, or still running at the time limit and killed
    long maxResidentKb = 0; // the run's peak resident memory
};

/// The argument (or environment) list of a program start: each string's text, then a null. The
/// strings must outlive it.
std::vector<char*> argvOf(std::vector<std::string>& strings);

/// Runs a program with arguments (no shell), optional working folder and environment
/// additions ("NAME=value"), and collects its output.
RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workingDir = {},
                     const std::vector<std::string>& extraEnv = {});

/// runProgram with a time limit: a run still going after `limit` is killed and reported with
/// `ended` false (a reader that blocks or reads without end shows so).
RunResult runProgramFor(std::chrono::milliseconds limit, const std::filesystem::path& program,
                        const std::vector<std::string>& args,
                        const std::filesystem::path& workingDir = {});

/// What a reader may be given where a file belongs.
enum class SpecialFile { Fifo, DevZero, Folder };

/// Puts a special file at `path`: a FIFO nobody writes to, a link to /dev/zero, or an empty
/// folder.
void makeSpecialFile(SpecialFile kind, const std::filesystem::path& path);

/// True when a special file made by makeSpecialFile is still as it was made.
bool specialFileUnchanged(SpecialFile kind, const std::filesystem::path& path);

/// A readable name of the kind, for traces.
const char* specialFileName(SpecialFile kind);

/// True when a program of that name can be started (for tests that use an independent tool).
bool haveTool(const std::string& name);

/// Installs a ScriptedPlatform for each test; an unexpected or different question, or a
/// scripted question never asked, fails the test.
class ScriptedTest : public ::testing::Test {
protected:
    ScriptedTest();
    ~ScriptedTest() override;
    void TearDown() override;
    platform::ScriptedPlatform ui;

private:
    platform::ScopedPlatform m_scope;
};

} // namespace testsupport
