// Shared test helpers. The source and build folders are compiled into this file only.
#include "tests/common/test_support.h"

#include "platform/folder/FolderSwap.h"
#include "platform/folder/LockHolder.h"
#include "platform/process/Process.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared here so that runWithin can copy the whole current environment into the started
// program's environment.
extern char** environ;

namespace testsupport {

// Sets PITCHWRIGHT_HOME for as long as the object lives. The destructor leaves the variable unset,
// whatever value it held before the object was made.
ProgramHome::ProgramHome(const std::filesystem::path& dir) {
    ::setenv("PITCHWRIGHT_HOME", dir.c_str(), 1);
}

ProgramHome::~ProgramHome() {
    ::unsetenv("PITCHWRIGHT_HOME");
}

namespace {

// A value sets the variable and replaces any old one; nullopt removes it.
void setVariable(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

} // namespace

// Records the old value before changing it, or leaves m_old empty when the variable was unset. The
// destructor then puts back exactly that state, either the old text or no variable at all.
EnvValue::EnvValue(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* old = std::getenv(name))
        m_old = old;
    setVariable(name, value);
}

EnvValue::~EnvValue() {
    setVariable(m_name, m_old);
}

// PATH lists the folder ahead of /usr/bin and /bin, so a program that looks up xdg-open finds the
// script. The script appends its arguments as one line to "opened", prints a refusal on stderr and
// exits with `status`.
StandInOpener::StandInOpener(const std::filesystem::path& folder, int status)
    : m_folder(folder), m_path("PATH", folder.string() + ":/usr/bin:/bin") {
    const auto opener = folder / "xdg-open";
    writeFile(opener, "#!/bin/sh\necho \"$*\" >> \"" + (folder / "opened").string() +
                          "\"\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit " +
                          std::to_string(status) + "\n");
    // writeFile creates the script without the execute bit, and a lookup through PATH would pass
    // it by without this step.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
}

// Gives one line per call to the script, or empty text when the script never ran, since readFile
// of a missing file yields nothing.
std::string StandInOpener::opened() const {
    return readFile(m_folder / "opened");
}

// std::filesystem::current_path throws when the folder cannot be entered, so a failed switch never
// reaches the destructor.
CurrentFolder::CurrentFolder(const std::filesystem::path& folder)
    : m_before(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

// Ignores a failed return through the error code, so the destructor cannot throw during unwinding.
CurrentFolder::~CurrentFolder() {
    std::error_code ec;
    std::filesystem::current_path(m_before, ec);
}

std::filesystem::path sourceDir() {
    return PW_SOURCE_DIR;
}

std::filesystem::path testDataDir() {
    return PW_TEST_DATA_DIR;
}

// A non-empty PW_BIN_DIR overrides the build folder compiled in, so the tests can run against
// programs installed elsewhere.
std::filesystem::path binDir() {
    if (const char* dir = std::getenv("PW_BIN_DIR"); dir && *dir)
        return dir;
    return PW_BUILD_BIN_DIR;
}

// Reads the whole file as bytes. A missing or unreadable file gives empty text rather than an
// error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates the missing parent folders first and truncates an existing file. A failed write is not
// reported.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sorted because directory_iterator gives no fixed order, which lets tests compare against a
// literal list. Throws when the folder is missing.
std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Marks each zero-length regular file. For example, an empty "a.png" comes out as "a.png (empty)".
// The error codes keep a file that vanishes meanwhile from throwing.
std::vector<std::string> folderNamesShowingEmpty(const std::filesystem::path& folder) {
    auto names = folderNames(folder);
    for (auto& name : names) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder / name, ec) &&
            std::filesystem::file_size(folder / name, ec) == 0 && !ec)
            name += " (empty)";
    }
    return names;
}

std::string folderMarkText(const std::string& kind, const std::filesystem::path& folder) {
    // The token is the one the record beside the folder notes for its name.
    const std::string name = folder.filename().string();
    // Drops the first character and the last seven. For example, ".stad1-abcdef" (13 characters)
    // gives substr(1, 5) = "stad1", so the record read is ".stad1-folders" beside the folder.
    std::string base = name.substr(1, name.size() - 8);
    std::ifstream record(folder.parent_path() / ("." + base + "-folders"));
    std::string line, token = "no entry in the record for " + name;
    // Matches record lines laid out as "+ ", a 32-character token, one separator, then the folder
    // name from column 35. The last matching line wins.
    while (std::getline(record, line))
        if (line.size() > 35 && line.rfind("+ ", 0) == 0 && line.substr(35) == name)
            token = line.substr(2, 32);
    const std::string birth = birthTime(folder);
    return "folder swap 2: " + kind + " " + token + (birth.empty() ? "" : " ") + birth + "\n" +
           name + "\n";
}

// Does not follow a link. Returns empty text when the system or file system does not report a
// birth time. The nanoseconds are padded to nine digits, so 12 s and 5 ns give "12.000000005".
std::string birthTime(const std::filesystem::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 ||
        !(info.stx_mask & STATX_BTIME))
        return {};
    char nanoseconds[16];
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09u",
                  static_cast<unsigned>(info.stx_btime.tv_nsec));
    return std::to_string(info.stx_btime.tv_sec) + "." + nanoseconds;
}

// Empty when the file cannot be stat'ed. For example, holder 100 on device 8:1 with inode 42 gives
// "1: FLOCK  ADVISORY  WRITE 100 08:01:42 0 EOF".
std::string lockTableNaming(const std::filesystem::path& locked, pid_t holder) {
    struct stat file {};
    if (::stat(locked.c_str(), &file) != 0)
        return {};
    // As the system writes it: the device's numbers in hexadecimal, the inode in decimal.
    char line[128];
    std::snprintf(line, sizeof line, "1: FLOCK  ADVISORY  WRITE %d %02x:%02x:%llu 0 EOF\n",
                  static_cast<int>(holder), major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    return line;
}

// Writes a one-line lock table naming `holder` and makes the platform code read that table. The
// destructor hands it an empty path again.
HolderNamedFromOwnTable::HolderNamedFromOwnTable(const std::filesystem::path& locked,
                                                 pid_t holder) {
    writeFile(m_tables / "locks", lockTableNaming(locked, holder));
    platform::readLockTableFrom(m_tables / "locks");
}

HolderNamedFromOwnTable::~HolderNamedFromOwnTable() {
    platform::readLockTableFrom({});
}

// Forks a child that makes a folder beside `folder`, puts two files in it, reports the folder's
// path as one line through the pipe, then sleeps until killed. m_made is empty when the fork fails
// or the child made nothing.
FolderMaker::FolderMaker(const std::filesystem::path& folder) {
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(told[0]);
        const auto made = platform::makeFolderBeside(folder, nullptr);
        if (!made.empty()) {
            writeFile(made / "stad1.big", "unpacked");
            writeFile(made / "sub" / "inner.png", "extracted");
        }
        const std::string line = made.string() + "\n";
        (void)!::write(told[1], line.data(), line.size());
        for (;;)
            ::pause();
    }
    ::close(told[1]);
    std::string line;
    char c = 0;
    // The parent's write end is closed by now, so the loop also ends at end of file if the child
    // dies before the newline.
    while (m_pid > 0 && ::read(told[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(told[0]);
    m_made = line;
}

FolderMaker::~FolderMaker() {
    kill();
}

// SIGKILL, then waitpid to reap the child. Setting m_pid to -1 makes a later call or the
// destructor do nothing.
void FolderMaker::kill() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

namespace {

// Writes `text` into a file of /proc/self; false when it cannot.
bool writeProcFile(const char* name, const std::string& text) {
    // True only when the whole text goes out in a single write.
    const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        ::close(fd);
    return written;
}

// Gives the calling process a mount namespace of its own whose mounts nobody else sees: as
// root, or in a user namespace of its own where the kernel lets anyone make one.
bool ownMountNamespace() {
    // Read before unshare, because inside a new user namespace the ids no longer read as the
    // caller's until the maps are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    bool own = ::unshare(CLONE_NEWNS) == 0;
    // Maps root inside the namespace to the caller's uid and gid. "deny" must be written to
    // setgroups before an unprivileged process may write gid_map.
    if (!own && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0)
        own = writeProcFile("/proc/self/setgroups", "deny") &&
              writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
              writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    // Marking every mount private keeps later mounts from propagating back to the parent
    // namespace.
    return own && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

// Runs `body` in a forked child and sends its answer through a pipe, "+" and the text, or "-" for
// nullopt. This way an empty answer stays apart from none. nullopt also comes back when the pipe
// or fork fails or the child dies before writing. _exit skips the atexit handlers and static
// destructors copied from the parent.
std::optional<std::string> inChildProcess(const std::function<std::optional<std::string>()>& body) {
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        const auto said = body();
        const std::string text = said ? "+" + *said : "-";
        (void)!::write(told[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(told[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while (child > 0 && (got = ::read(told[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(told[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    if (text.empty() || text[0] != '+')
        return std::nullopt;
    return text.substr(1);
}

// The namespace and every mount made by `body` end with the child. nullopt means the namespace
// could not be had, for example where user namespaces are not allowed.
std::optional<std::string> inOwnMountNamespace(const std::function<std::string()>& body) {
    return inChildProcess([&]() -> std::optional<std::string> {
        if (!ownMountNamespace())
            return std::nullopt;
        return body();
    });
}

// Only meaningful inside inOwnMountNamespace, where the bind stays unseen by other processes.
bool bindMount(const std::filesystem::path& from, const std::filesystem::path& onto) {
    return ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Maps each path relative to the folder onto its bytes, "<folder>", "<special>", or "-> " and a
// link's target. The iterator does not descend through links to folders, and the link test comes
// first.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Lexically: fs::relative would follow a link and name it after what it points to.
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink())
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            contents[name] = "<folder>";
        else if (entry.is_regular_file())
            contents[name] = readFile(entry.path());
        else
            contents[name] = "<special>";
    }
    return contents;
}

// A random number and the pid, written back to back, name the folder. create_directory answers
// false when the name already exists, which leads to a new try. Other errors throw.
TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        m_path = base / ("pwtest-" + std::to_string(rd()) + std::to_string(::getpid()));
        if (std::filesystem::create_directory(m_path))
            break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// The pointers point into `strings`, which must outlive the list and stay unresized. The closing
// nullptr is what exec-style calls need.
std::vector<char*> argvOf(std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (auto& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

namespace {

// Starts the program with its output in files and waits for it, at most `limit` when that is
// not zero.
RunResult runWithin(std::chrono::milliseconds limit, const std::filesystem::path& program,
                    const std::vector<std::string>& args, const std::filesystem::path& workingDir,
                    const std::vector<std::string>& extraEnv) {
    RunResult result;
    TempDir temp;
    const auto outPath = temp / "out";
    const auto errPath = temp / "err";

    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    auto argv = argvOf(argvStrings);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    auto envp = argvOf(envStrings);

    // Standard input comes from /dev/null, and output and errors go to files in `temp`. Those
    // files must be read before `temp` is removed on return.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    pid_t pid = 0;
    // posix_spawnp searches PATH when `program` has no slash. A failed start returns with ended
    // still false.
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = "could not start " + program.string();
        return result;
    }
    int status = 0;
    struct rusage usage {};
    if (limit.count() > 0) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // Polls every 10 ms. When the limit passes, the program is killed and reaped, and the
        // result returns with ended false and no output.
        while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                ::kill(pid, SIGKILL);
                ::wait4(pid, &status, 0, &usage);
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else {
        ::wait4(pid, &status, 0, &usage);
    }
    result.ended = true;
    result.maxResidentKb = usage.ru_maxrss;
    // A signal death counts as 128 plus the signal, as shells report it. For example, SIGKILL (9)
    // gives 137. ru_maxrss is in kilobytes on Linux.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

} // namespace

RunResult runProgramFor(std::chrono::milliseconds limit, const std::filesystem::path& program,
                        const std::vector<std::string>& args,
                        const std::filesystem::path& workingDir) {
    return runWithin(limit, program, args, workingDir, {});
}

RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workingDir,
                     const std::vector<std::string>& extraEnv) {
    // A zero limit makes runWithin wait with no end.
    return runWithin(std::chrono::milliseconds(0), program, args, workingDir, extraEnv);
}

// ASSERT_EQ returns from this function at once when mkfifo fails. The last branch makes an empty
// folder.
void makeSpecialFile(SpecialFile kind, const std::filesystem::path& path) {
    if (kind == SpecialFile::Fifo)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    else if (kind == SpecialFile::DevZero)
        std::filesystem::create_symlink("/dev/zero", path);
    else
        std::filesystem::create_directory(path);
}

// Uses symlink_status so that a link that was replaced or followed is noticed, rather than the
// look of its target. The folder must still be there and empty.
bool specialFileUnchanged(SpecialFile kind, const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    switch (kind) {
    case SpecialFile::Fifo:
        return fs::is_fifo(fs::symlink_status(path));
    case SpecialFile::DevZero:
        return fs::is_symlink(fs::symlink_status(path)) && fs::read_symlink(path) == "/dev/zero";
    case SpecialFile::Folder:
        return fs::is_directory(fs::symlink_status(path)) && fs::is_empty(path);
    }
    return false;
}

const char* specialFileName(SpecialFile kind) {
    switch (kind) {
    case SpecialFile::Fifo:
        return "FIFO";
    case SpecialFile::DevZero:
        return "link to /dev/zero";
    case SpecialFile::Folder:
        return "folder";
    }
    return "";
}

bool haveTool(const std::string& name) {
    return platform::findProgram(name).has_value();
}

// Turns each unexpected question or answer into a non-fatal test failure, not a crash.
ScriptedTest::ScriptedTest() : m_scope(ui) {
    ui.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
}

ScriptedTest::~ScriptedTest() = default;

// Every scripted answer must have been used by the end of the test.
void ScriptedTest::TearDown() {
    EXPECT_EQ(ui.pending(), 0u) << "scripted questions were never asked";
}

CommaLocale::CommaLocale() {
    // Copied, because the text setlocale returns may be overwritten by the next call.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    m_saved = previous ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return;
    if (!haveTool("localedef"))
        return;
    // When the system lacks the locale, it is compiled into m_dir and found through LOCPATH. If
    // that also fails, the old locale stays, and active() tells the difference.
    runProgram("localedef", {"-i", "de_DE", "-f", "UTF-8", (m_dir / "de_DE.UTF-8").string()});
    ::setenv("LOCPATH", m_dir.path().c_str(), 1);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_ALL, m_saved.c_str());
    ::unsetenv("LOCPATH");
}

// True only when numbers are printed with a decimal comma, as 1.5 becomes "1,5".
bool CommaLocale::active() const {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return std::string(text) == "1,5";
}

} // namespace testsupport
