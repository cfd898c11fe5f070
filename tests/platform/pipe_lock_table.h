// A lock table that never opens, given in place of the system's: a pipe nobody writes to, which
// a lookup of a lock's holder blocks in opening.
#pragma once

#include "tests/common/test_support.h"

#include <cstddef>
#include <filesystem>

namespace testsupport {

/// A pipe made and given as the lock table (platform::readLockTableFrom) for as long as this
/// lives; then the system's table is read again and the pipe is opened until no lookup is left
/// blocked in it, so that none holds up the lookups of a later test in this process.
class PipeLockTable {
public:
    PipeLockTable();
    ~PipeLockTable();
    PipeLockTable(const PipeLockTable&) = delete;
    PipeLockTable& operator=(const PipeLockTable&) = delete;

    const std::filesystem::path& path() const { return m_pipe; }
    /// Opens the pipe for writing and closes it: a lookup blocked in opening it reads an empty
    /// table and ends.
    void open() const;
    /// Opens it until no lookup thread is left (half a minute at most); true once none is.
    bool letGo() const;

private:
    TempDir m_dir;
    std::filesystem::path m_pipe;
};

/// The threads of this process that look up holders of locks ("lock-holder").
std::size_t lookupThreads();

} // namespace testsupport
