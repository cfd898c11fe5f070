// Saves of bytes in memory or of a copy of another file.
#include "platform/SafeSave.h"
#include "platform/save/Warnings.h"
#include "platform/settings/InputFile.h"

#include <cerrno>
#include <functional>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;
using save::systemError;

// Files are added, written and closed one at a time. The first failure returns its reason, with
// the file's index in *failed when failed is given. commit runs only once all files are written,
// and its own failure is returned with whatever it puts in *failed. An empty result means success.
std::string saveFileSetContents(std::span<const FileContents> files, std::size_t* failed) {
    SafeSaveSet set;
    std::string error;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::FILE* out = set.add(files[i].target, &error);
        // errno is cleared so that a short fwrite that sets no errno is reported as EIO rather
        // than as some older code.
        errno = 0;
        // Empty bytes skip the write, but the file is still added, so an empty file is saved.
        if (out && !files[i].bytes.empty() &&
            std::fwrite(files[i].bytes.data(), 1, files[i].bytes.size(), out) !=
                files[i].bytes.size())
            error = systemError(errno ? errno : EIO);
        // Each closed once written: a set of many files holds one stream at a time.
        if (!out || !error.empty() || !set.closeLast(&error)) {
            if (failed)
                *failed = i;
            return error;
        }
    }
    if (!set.commit(&error, failed))
        return error;
    return {};
}

std::string saveFileContents(const fs::path& target, std::string_view bytes) {
    SafeSaveFile out;
    std::string error;
    if (!out.open(target, &error))
        return error;
    // errno is cleared for the same reason as in the set's loop: a bare short write reads as EIO.
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size()) {
        error = systemError(errno ? errno : EIO);
        return error;
    }
    if (!out.commit(&error))
        return error;
    return {};
}

namespace {

// Copies the regular file `source` through `out`, opened by `open` once the source is open, and
// commits it; empty on success, else the reason.
std::string copyThrough(const fs::path& source, SafeSaveFile& out,
                        const std::function<bool(std::string*)>& open) {
    std::string error;
    // A negative descriptor with no reason filled in is reported as ENOENT.
    const int in = openInputFile(source, nullptr, &error);
    if (in < 0)
        return error.empty() ? systemError(ENOENT) : error;
    // The target is opened only after the source is open, so a source that cannot be read never
    // starts a save.
    if (!open(&error)) {
        ::close(in);
        return error;
    }
    std::string buffer(1 << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // A read error is recorded, and the break below then ends the loop; a return of 0 ends it
        // at the end of the file with no error.
        if (got < 0)
            error = systemError(errno);
        if (got <= 0)
            break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out.file()) !=
            static_cast<std::size_t>(got)) {
            error = systemError(errno ? errno : EIO);
            break;
        }
    }
    ::close(in);
    // commit is reached only when every read and write succeeded; otherwise the recorded reason is
    // returned without committing.
    if (!error.empty() || !out.commit(&error))
        return error;
    return {};
}

} // namespace

std::string saveFileCopy(const fs::path& source, const fs::path& target) {
    SafeSaveFile out;
    return copyThrough(source, out, [&](std::string* error) { return out.open(target, error); });
}

// The copy is placed only where nothing exists at target: symlink_status counts even a dangling
// link as existing, and that case returns empty.
std::string placeFileCopy(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        return {};
    SafeSaveFile out;
    const auto why = copyThrough(source, out, [&](std::string* error) {
        if (!out.open(target, error, LinkHandling::Replace))
            return false;
        out.replaceOnly(FileStamp{});
        return true;
    });
    // When out reports that the target changed, the copy's reason is dropped and an empty string
    // is returned, the same answer as when the target existed at the start.
    return out.targetChanged() ? std::string() : why;
}

} // namespace platform
