// Child processes on POSIX: started from a program path and an argument list, never a shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Finds a program given by bare name: the one shipped beside the running program
/// (shippedProgram), else along programSearchFolders(); never in the current folder. A name with
/// a folder part is taken as it is when it is an absolute path, and never when it is relative
/// (it would name a file of the current folder).
std::optional<std::filesystem::path> findProgram(const std::filesystem::path& program);

/// The folders a program named without a folder is looked for in, in order: the absolute
/// folders of PATH, else (PATH unset or without one) the system's standard ones. Empty, "." and
/// relative entries stand for the current folder and are left out. Every started program gets
/// them as its PATH, so that nothing it starts by name in turn comes from its current folder.
std::vector<std::filesystem::path> programSearchFolders();

/// The working folder of a started program whose caller names none: the user's home folder
/// (userHomeFolder) where this user can enter it, else "/". Never this program's current
/// folder, whose files (a download, a shared folder) lie there by chance.
std::filesystem::path defaultWorkingFolder();

/// The desktop's opener of files and addresses (xdg-utils, which the package depends on).
inline constexpr const char* kDesktopOpener = "xdg-open";

/// Opens an address (a web page) with the desktop's opener, found and started as every program
/// is (findProgram, spawnProcess); its id, or nullopt when it could not be started
/// (lastStartError says why). How it ended is kept for takeChildEnd: its status says whether it
/// found a browser.
std::optional<std::int64_t> openAddress(std::string_view address);

/// Where a started program's standard streams lead.
enum class ChildStreams {
    Inherited, ///< ours: it reads and prints where this program does
    Discarded, ///< nowhere: it reads an empty input and what it prints is dropped
    ErrorKept, ///< as Discarded, but the end of its error stream is kept for takeChildEnd
    EndKept,   ///< as Inherited, and how it ended is kept for takeChildEnd (no error text)
};

/// How a child started with ChildStreams::ErrorKept or EndKept ended.
struct ChildEnd {
    int exitStatus = -1;   ///< its exit status, -1 when a signal ended it
    int signal = 0;        ///< the signal that ended it, 0 when it exited
    std::string errorText; ///< the end of what it printed to its error stream (at most 64 KB)
    bool operator==(const ChildEnd&) const = default;
    /// True when it exited with status 0.
    bool succeeded() const { return exitStatus == 0; }
};

/// Starts a child process (found by findProgram) in workingFolder when one is given, else in
/// defaultWorkingFolder(), with programSearchFolders() as its PATH (the caller's own current
/// folder and environment never change); its id, or nullopt when the program is missing or
/// cannot be executed. The id is the child's process id, unless this program had that process
/// id handed out before: no id is given twice, so one kept after its child ended never names
/// another process. A child is reaped as soon as it ends, by one thread that watches every child.
std::optional<std::int64_t> spawnProcess(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& workingFolder = {},
                                         ChildStreams streams = ChildStreams::Inherited);

/// Why the last start of a program on this thread failed, in the system's words ("Resource
/// temporarily unavailable", "No such file or directory"), or in ours for a program named by a
/// relative path or a shipped one without an executable's folder; empty after a start that
/// succeeded.
std::string lastStartError();

/// A child whose standard input and output are one connection to us, for programs driven one
/// text line at a time; it runs hidden, so what it prints to its error stream is dropped.
/// Writing to a child that has gone fails instead of ending this program.
class LineChild {
public:
    LineChild() = default;
    ~LineChild();
    LineChild(LineChild&& other) noexcept;
    LineChild& operator=(LineChild&& other) noexcept;
    LineChild(const LineChild&) = delete;
    LineChild& operator=(const LineChild&) = delete;

    /// Starts the program; nullopt when it cannot be started.
    static std::optional<LineChild> start(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          const std::filesystem::path& workingFolder = {});

    std::int64_t id() const { return m_id; }
    /// Sends the text and a line feed; false when the child no longer reads.
    bool writeLine(std::string_view line);
    /// One complete line without its line end when one arrives within timeoutMs; nullopt when
    /// none has yet (see ended() to tell a slow child from a gone one).
    std::optional<std::string> readLine(int timeoutMs);
    /// True once the child has closed its output (it has ended or can answer no more), or has
    /// sent more than 16 MB without a line end.
    bool ended() const { return m_closed; }
    /// Closes our side, so the child reads the end of its input.
    void closeInput();

private:
    std::int64_t m_id = 0;
    int m_fd = -1;
    bool m_closed = false;
    std::string m_pending;
};

/// True while the child with this id runs. Once it has ended it is reported as ended for good.
bool childRunning(std::int64_t id);

/// How an ErrorKept or EndKept child ended, once childRunning has reported it ended; nullopt while
/// it runs and for any other id. The record is handed out once.
std::optional<ChildEnd> takeChildEnd(std::int64_t id);

/// Asks a child of ours to end (SIGTERM), waits up to two seconds, then kills it and reaps it.
/// Does nothing for an id that is not a running child of this program (one that has ended).
void terminateChild(std::int64_t id);

} // namespace platform
