// hold_locks: holds COUNT record locks while it runs a command, so that what reads the system's
// lock table (/proc/locks) can be tried beside a long one:
//   hold_locks 200000 ctest -R 'LockHolder|ProjectTool|ShellTest.ANewProject'
// Ends with the command's exit status (128 + the signal's number when a signal ended it), or 2
// when it could not take the locks or start the command.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The system checks a new lock against every lock on its file: spread over many small files, the
// locks are taken in a second where one file would take minutes.
constexpr long kLocksPerFile = 1000;

// Takes `count` one-byte write locks, two bytes apart so that none merge, on unlinked files in
// the temporary folder; false with a line said when the system refuses one.
bool takeLocks(long count) {
    const char* temp = std::getenv("TMPDIR");
    const std::string folder = temp && *temp ? temp : "/tmp";
    for (long taken = 0; taken < count;) {
        std::string name = folder + "/hold_locks.XXXXXX";
        // Not handed on to the command, which may count or bound its descriptors.
        const int file = ::mkostemp(name.data(), O_CLOEXEC);
        if (file < 0) {
            std::fprintf(stderr, "hold_locks: %s: %s\n", name.c_str(), std::strerror(errno));
            return false;
        }
        ::unlink(name.c_str());
        const long here = std::min(kLocksPerFile, count - taken);
        // From the last byte down: each lock goes first in the file's list, found at once.
        for (long i = here - 1; i >= 0; --i) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 2 * i;
            lock.l_len = 1;
            if (::fcntl(file, F_SETLK, &lock) != 0) {
                std::fprintf(stderr, "hold_locks: lock %ld: %s\n", taken + here - i,
                             std::strerror(errno));
                return false;
            }
        }
        taken += here;
        // The file stays open, and its locks held, until this process ends.
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    long count = 0;
    const std::string_view number = argc > 2 ? argv[1] : "";
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    if (argc < 3 || error != std::errc() || end != number.data() + number.size() || count < 0) {
        std::fprintf(stderr, "usage: hold_locks COUNT COMMAND [ARGS...]\n");
        return 2;
    }
    if (!takeLocks(count))
        return 2;
    std::fprintf(stderr, "hold_locks: holding %ld locks\n", count);
    // Record locks belong to this process: the command, a child, holds none of them.
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "hold_locks: %s\n", std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        ::execvp(argv[2], argv + 2);
        std::fprintf(stderr, "hold_locks: %s: %s\n", argv[2], std::strerror(errno));
        std::_Exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
