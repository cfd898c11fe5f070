// Helpers of Quorl's tests: capturing component output and working on copies of fixtures.
#pragma once

#include "quorl/QuorlOutput.h"
#include "quorl/RAVfile.h"
#include "tests/common/test_support.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorltest {

/// Collects what a component outputs, as (text, error flag) pairs.
struct Log {
    std::vector<std::pair<std::string, int>> lines;
    quorl::OutputCallback callback() {
        return [this](const char* text, int error) { lines.emplace_back(text, error); };
    }
    /// The texts only, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            out.push_back(l.first);
        return out;
    }
};

inline std::filesystem::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "quorl" / name;
}

/// Copies a fixture into the folder and returns the copy's path as text.
inline std::string copyFixture(const testsupport::TempDir& dir, const std::string& name) {
    const auto target = dir / name;
    std::filesystem::copy_file(fixture(name), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

/// A copy of a fixture in a temporary folder, read into a RAV file whose output is logged (the
/// announcement already cleared).
struct LoadedCopy {
    explicit LoadedCopy(const std::string& name) : path(copyFixture(dir, name)) {
        rav.SetOutput(log.callback());
        EXPECT_TRUE(rav.Read(path));
        log.lines.clear();
    }
    testsupport::TempDir dir;
    std::string path;
    Log log;
    quorl::RAVfile rav;
};

/// Runs the batch tool with the arguments.
inline testsupport::RunResult coretool(const std::vector<std::string>& args) {
    return testsupport::runProgram(testsupport::binDir() / "coretool", args);
}

/// A lock on a file held by another process (as another Quorl would hold it) until release(),
/// the object going, or `atMost` passing, so that a command that never stops waiting for it
/// fails its test instead of hanging it.
class OutsideLock {
public:
    /// Takes the lock (LOCK_SH or LOCK_EX) in a child process and returns once it is held. The
    /// pipe that ends it is closed on exec, so no program the test starts keeps it open.
    OutsideLock(const std::string& path, int operation, std::chrono::seconds atMost) {
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool held = fd >= 0 && ::flock(fd, operation) == 0;
            (void)!::write(ready[1], held ? "1" : "0", 1);
            pollfd wait{release[0], POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(atMost.count() * 1000));
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char held = '0';
        m_held = m_child > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
        ::close(ready[0]);
    }
    ~OutsideLock() { release(); }
    OutsideLock(const OutsideLock&) = delete;
    OutsideLock& operator=(const OutsideLock&) = delete;

    /// True once the child holds the lock.
    bool held() const { return m_held; }
    /// Lets go of the lock: the child ends.
    void release() {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_held = false;
};

/// True when another process can take an exclusive lock on the file at once: nobody holds one.
inline bool lockableElsewhere(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

inline std::int32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + b));
    return static_cast<std::int32_t>(v);
}

inline float leFloat(const std::string& bytes, std::size_t at) {
    const std::int32_t bits = le32(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace quorltest
