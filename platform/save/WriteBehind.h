// The stream a new file is written through: stdio's buffering over the file's descriptor, with
// the disk's write-back of every few megabytes started as soon as they are written, so that
// the sync before the file takes its name waits for little.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform::save {

/// What the stream knows of the file it writes. Lives as long as the stream.
struct WriteBehind {
    int fd = -1;               // the file; the stream never closes it
    std::int64_t position = 0; // where the next write lands
    std::int64_t end = 0;      // the furthest byte written
    std::int64_t started = 0;  // the write-back was started for every byte before this
};

/// Bytes written between two starts of the write-back: large enough that the disk gets long
/// runs, small enough that it works while the rest is still being made.
constexpr std::int64_t kWriteBehindBytes = 4 << 20;

/// A write-only stream over `state.fd` (from its current offset); null with errno set when
/// none can be made. Closing the stream leaves the descriptor open.
std::FILE* openWriteBehind(WriteBehind& state);

} // namespace platform::save
