// The lock table that never opens.
#include "tests/platform/pipe_lock_table.h"

#include "platform/folder/LockHolder.h"

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

PipeLockTable::PipeLockTable() : m_pipe(m_dir / "locks") {
    ::mkfifo(m_pipe.c_str(), 0600);
    platform::readLockTableFrom(m_pipe);
}

PipeLockTable::~PipeLockTable() {
    platform::readLockTableFrom({});
    letGo();
}

void PipeLockTable::open() const {
    // Without a reader blocked in it, a writer's open fails at once.
    const int writer = ::open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
}

bool PipeLockTable::letGo() const {
    for (int i = 0; i < 3000 && lookupThreads() > 0; ++i) {
        open();
        ::usleep(10 * 1000);
    }
    return lookupThreads() == 0;
}

std::size_t lookupThreads() {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        // A thread that ended meanwhile has no name to read.
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        count += name == "lock-holder";
    }
    return count;
}

} // namespace testsupport
