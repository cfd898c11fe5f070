// A stdio stream whose writes start the disk's write-back behind them (sync_file_range).
#include "platform/save/WriteBehind.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::save {

namespace {

ssize_t writeBytes(void* cookie, const char* bytes, std::size_t size) {
    auto& state = *static_cast<WriteBehind*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(state.fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    state.position += static_cast<std::int64_t>(done);
    if (state.position > state.end)
        state.end = state.position;
    // Only a start: the call returns once the pages are queued for the disk, and the sync at
    // the end waits for whatever is still under way. A file system that cannot is no matter.
    if (state.end - state.started >= kWriteBehindBytes) {
        ::sync_file_range(state.fd, state.started, state.end - state.started,
                          SYNC_FILE_RANGE_WRITE);
        state.started = state.end;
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

int leaveOpen(void*) {
    return 0;
}

} // namespace

std::FILE* openWriteBehind(WriteBehind& state) {
    const off_t at = ::lseek(state.fd, 0, SEEK_CUR);
    state.position = state.end = state.started = at < 0 ? 0 : at;
    const cookie_io_functions_t functions{nullptr, writeBytes, seekTo, leaveOpen};
    return ::fopencookie(&state, "wb", functions);
}

} // namespace platform::save
