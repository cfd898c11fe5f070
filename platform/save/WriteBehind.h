// The stream a new file is written through: stdio's buffering over the file's descriptor, with
// the disk's write-back of every few megabytes started as soon as they are written and a sync
// of what is written so far running in the background every few more, so that the sync before
// the file takes its name waits for little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform::save {

/// What the stream knows of the file it writes. Lives as long as the stream.
struct WriteBehind {
    int fd = -1;                // the file; the stream never closes it
    std::int64_t position = 0;  // where the next write lands
    std::int64_t end = 0;       // the furthest byte written
    std::int64_t started = 0;   // the write-back was started for every byte before this
    char* buffer = nullptr;     // the stream's buffer, freed as it closes
    std::int64_t syncAsked = 0; // a background sync was asked for every byte before this
    struct BackgroundSync* background = nullptr; // the sync under way, if any
    // The first error a sync or a start of the write-back met, once the stream is closed: the
    // system tells a failed write-back to each open file once, so whoever syncs first hears it.
    int error = 0;
    // The error of the first write that failed: stdio keeps only that one failed, and errno may
    // say something else by the time the stream is flushed or closed.
    int writeError = 0;
};

/// The stream's buffer: writes smaller than this reach the file as one, with what came before
/// them (a TIFF strip between two seeks, a PNG chunk).
constexpr std::size_t kStreamBuffer = 64 << 10;

/// Bytes written between two starts of the write-back: large enough that the disk gets long
/// runs, small enough that it works while the rest is still being made. An 8 MB LZW TIFF
/// written over 50 ms waited 9 to 11 ms for its last sync with 4 MB here, 6 % of its run more
/// than with 1 MB.
constexpr std::int64_t kWriteBehindBytes = 1 << 20;

/// Bytes written between two background syncs. Writing back puts the data in the disk's cache;
/// only a sync makes the disk keep it, and the time that takes grows with what it must keep.
constexpr std::int64_t kBackgroundSyncBytes = 16 << 20;

/// A write-only stream over `state.fd` (from its current offset); null with errno set when
/// none can be made. Closing the stream waits for a background sync under way, leaves its
/// error in `state.error` and the descriptor open. Ask for no other buffer (setvbuf) than the
/// one it has.
std::FILE* openWriteBehind(WriteBehind& state);

} // namespace platform::save
