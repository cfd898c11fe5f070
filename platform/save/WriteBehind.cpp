// A stdio stream whose writes start the disk's write-back behind them (sync_file_range) and
// sync what is written so far in the background (fdatasync on a thread of its own).
#include "platform/save/WriteBehind.h"

#include "platform/process/EndingSignals.h"
#include "platform/save/Syncs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform::save {

/// A sync of what was written so far, on a thread of its own while the program goes on
/// writing; signals act on that thread as on the program's main thread.
struct BackgroundSync {
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<int> error{0}; // what the sync answered, once done
};

namespace {

/// Keeps the first error of the file's syncs: a later sync would not hear it again.
void noteError(WriteBehind& state, int code) {
    if (state.error == 0)
        state.error = code;
}

/// Waits for the sync under way, if any, and takes its error.
void joinBackground(WriteBehind& state) {
    BackgroundSync& sync = *state.background;
    if (!sync.thread.joinable())
        return;
    sync.thread.join();
    if (const int code = sync.error.load(); code != 0)
        noteError(state, code);
}

/// Asks for a sync of everything written so far, unless one is still under way.
void syncInBackground(WriteBehind& state) {
    if (!state.background) {
        state.background = new (std::nothrow) BackgroundSync;
        if (!state.background)
            return;
    }
    BackgroundSync& sync = *state.background;
    if (sync.thread.joinable() && !sync.done.load())
        return;
    joinBackground(state);
    sync.done.store(false);
    sync.error.store(0);
    try {
        sync.thread = startThread([fd = state.fd, &sync] {
            sync.error.store(syncData(fd));
            sync.done.store(true);
        });
        state.syncAsked = state.end;
    } catch (const std::system_error&) {
        // No thread to be had: the sync at the end does it all.
    }
}

/// Waits for the sync under way and takes its error.
void endBackground(WriteBehind& state) {
    if (!state.background)
        return;
    joinBackground(state);
    delete state.background;
    state.background = nullptr;
}

ssize_t writeBytes(void* cookie, const char* bytes, std::size_t size) {
    auto& state = *static_cast<WriteBehind*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        // A large write goes in pieces, so the disk starts on the first while the rest is
        // still being copied.
        const std::size_t piece = std::min<std::size_t>(size - done, kWriteBehindBytes);
        const ssize_t n = ::write(state.fd, bytes + done, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            state.writeError = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
        state.position += n;
        if (state.position > state.end)
            state.end = state.position;
        // Only a start: the call returns once the pages are queued for the disk, and the sync
        // at the end waits for whatever is still under way. A file system that cannot is no
        // matter; a disk that failed is.
        if (state.end - state.started >= kWriteBehindBytes) {
            if (const int code = startWriteBack(state.fd, state.started, state.end - state.started);
                code != 0)
                noteError(state, code);
            state.started = state.end;
        }
        if (state.end - state.syncAsked >= kBackgroundSyncBytes)
            syncInBackground(state);
    }
    // A short count is stdio's error; errno tells why.
    return static_cast<ssize_t>(done);
}

int seekTo(void* cookie, off64_t* offset, int whence) {
    auto& state = *static_cast<WriteBehind*>(cookie);
    const off_t at = ::lseek(state.fd, static_cast<off_t>(*offset), whence);
    if (at < 0)
        return -1;
    *offset = at;
    state.position = at;
    return 0;
}

int leaveOpen(void* cookie) {
    auto& state = *static_cast<WriteBehind*>(cookie);
    endBackground(state);
    delete[] state.buffer;
    state.buffer = nullptr;
    return 0;
}

} // namespace

std::FILE* openWriteBehind(WriteBehind& state) {
    const off_t at = ::lseek(state.fd, 0, SEEK_CUR);
    state.position = state.end = state.started = at < 0 ? 0 : at;
    const cookie_io_functions_t functions{nullptr, writeBytes, seekTo, leaveOpen};
    std::FILE* stream = ::fopencookie(&state, "wb", functions);
    if (!stream)
        return nullptr;
    // Without a buffer of its own a cookie stream gets 8 KB, and writes a little larger than
    // that reach the file in two pieces.
    state.buffer = new (std::nothrow) char[kStreamBuffer];
    if (state.buffer)
        std::setvbuf(stream, state.buffer, _IOFBF, kStreamBuffer);
    return stream;
}

} // namespace platform::save
