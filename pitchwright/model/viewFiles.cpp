// Writing the preview views' files: each one written completely and swapped into place, the file
// it replaced kept and overwritten by the next write, and what this process knows each written
// file holds.
#include "pitchwright/model/viewFiles.h"

#include "platform/SafeSave.h"
#include "platform/settings/Descriptor.h"
#include "platform/settings/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pitchwright::viewFiles {

namespace {

namespace fs = std::filesystem;

FileStamp stampOf(const struct stat& info) {
    const auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

// The stamp of the regular file a path names itself (a link is not followed).
std::optional<FileStamp> pathStamp(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

// The same bytes, perhaps under another name: a rename moves only the status change time.
bool sameContents(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified;
}

using platform::Descriptor;

// What this process knows of a file it wrote: its stamp right after, and what it is made of
// (nullopt when that is not known).
struct Known {
    FileStamp stamp;
    std::optional<ViewFileOrigin> origin;
};

// One view file as this process last left it, and the file it replaced, kept for the next write.
struct ViewFile {
    std::optional<Known> shown;
    fs::path keptPath;
    std::optional<Known> kept;

    // Deletes the kept copy, when the file under its name is still that one (a new project
    // replaces the working folder).
    void dropKept() {
        const auto now = kept ? pathStamp(keptPath) : std::nullopt;
        if (now && now->device == kept->stamp.device && now->inode == kept->stamp.inode)
            ::unlink(keptPath.c_str());
        keptPath.clear();
        kept.reset();
    }
};

class Registry {
public:
    ~Registry() { dropAll(); }
    ViewFile& operator[](const fs::path& target) { return m_files[target.string()]; }
    const std::map<std::string, ViewFile>& files() const { return m_files; }
    void dropAll() {
        for (auto& entry : m_files)
            entry.second.dropKept();
    }

private:
    std::map<std::string, ViewFile> m_files;
};

// The program's preview windows all run on one thread.
Registry& registry() {
    static Registry files;
    return files;
}

std::optional<std::string> readAll(const fs::path& path) {
    // The header is the short VRML text the preview writes before its parts: a documented cap
    // far above it keeps a huge file in its place from filling the memory.
    constexpr std::uintmax_t kMaxHeaderSize = 16u << 20;
    std::string bytes;
    if (!platform::readInputFile(path, bytes, nullptr, kMaxHeaderSize))
        return std::nullopt;
    return bytes;
}

bool writeAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
        offset += put;
    }
    return true;
}

// Copies the first `size` bytes of `from` into `to` at `offset`: file to file in the kernel
// where the system can, else through a buffer. False when `from` ends early or a call fails.
bool copyBody(int from, int to, std::uint64_t size, off_t offset) {
    off_t in = 0, out = offset;
    std::uint64_t left = size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(
            from, &in, to, &out,
            static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{1} << 30)), 0);
        if (n > 0) {
            left -= static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;
    }
    std::string buffer(1 << 16, '\0');
    while (left > 0) {
        const ssize_t got =
            ::pread(from, buffer.data(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())), in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !writeAt(to, std::string_view(buffer.data(), std::size_t(got)), out))
            return false;
        in += got;
        out += got;
        left -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// The origin of a file just written from `header` and the parts file: known only when the
// parts file still has the stamp it had before its bytes were copied.
std::optional<ViewFileOrigin> originOf(std::size_t headerBytes, int parts, const FileStamp& body) {
    if (fileStamp(parts) != body)
        return std::nullopt;
    return ViewFileOrigin{headerBytes, body};
}

// Records the file now at `target` when it is the one written (`written`: its stamp before the
// swap), and the replaced file (`before`: its stamp then) now at `keptPath` as the kept copy.
void record(ViewFile& file, const fs::path& target, const FileStamp& written,
            std::optional<ViewFileOrigin> origin, const fs::path& keptPath,
            const std::optional<FileStamp>& before, const std::optional<Known>& shownBefore) {
    file.shown.reset();
    if (const auto now = pathStamp(target); now && sameContents(*now, written))
        file.shown = Known{*now, origin};
    file.keptPath = keptPath;
    file.kept.reset();
    if (keptPath.empty())
        return;
    // The replaced file, changed meanwhile by someone else, goes as a rename would have taken it.
    const auto old = pathStamp(keptPath);
    if (!old || !before || !sameContents(*old, *before)) {
        ::unlink(keptPath.c_str());
        file.keptPath.clear();
        return;
    }
    // Its contents are known when it was the file this process had written there.
    std::optional<ViewFileOrigin> oldOrigin;
    if (shownBefore && shownBefore->stamp == *before)
        oldOrigin = shownBefore->origin;
    file.kept = Known{*old, oldOrigin};
}

// Overwrites the kept copy with the new contents and swaps it into place. False, with the
// target untouched, unless the target and the kept copy are as this process left them and
// every step succeeds.
bool writeOverKept(const fs::path& target, ViewFile& file, const std::string& header, int parts,
                   const FileStamp& body) {
    if (!file.shown || !file.kept || file.keptPath.empty())
        return false;
    const auto before = pathStamp(target);
    if (!before || *before != file.shown->stamp)
        return false;
    Descriptor out(::open(file.keptPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!out.valid() || ::fstat(out.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink != 1 || stampOf(info) != file.kept->stamp)
        return false;
    // It was the view file one write ago: whoever still has it open keeps reading those bytes.
    // The system grants a write lease only while no one else has the file open (and nobody can
    // open it anew under its hidden name); the lease is given back at once.
    if (::fcntl(out.get(), F_SETLEASE, F_WRLCK) != 0)
        return false;
    ::fcntl(out.get(), F_SETLEASE, F_UNLCK);
    // When the copy was made of the same parts file under a header of the same length, only
    // the header differs.
    const bool headerOnly = file.kept->origin == ViewFileOrigin{header.size(), body};
    if (!writeAt(out.get(), header, 0))
        return false;
    if (!headerOnly && (!copyBody(parts, out.get(), body.size, static_cast<off_t>(header.size())) ||
                        ::ftruncate(out.get(), static_cast<off_t>(header.size() + body.size)) != 0))
        return false;
    const auto origin = headerOnly ? std::optional<ViewFileOrigin>(file.kept->origin)
                                   : originOf(header.size(), parts, body);
    struct stat written {};
    if (::fstat(out.get(), &written) != 0 || !out.close())
        return false;
    if (::renameat2(AT_FDCWD, file.keptPath.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) !=
        0)
        return false;
    const std::optional<Known> shownBefore = file.shown;
    record(file, target, stampOf(written), origin, file.keptPath, before, shownBefore);
    return true;
}

// A new file beside the target, swapped into place (or renamed where nothing can be kept).
bool writeNew(const fs::path& target, ViewFile& file, const std::string& header, int parts,
              const FileStamp& body) {
    platform::SafeSaveFile out;
    if (!out.open(target, nullptr))
        return false;
    std::FILE* stream = out.file();
    struct stat written {};
    if (std::fwrite(header.data(), 1, header.size(), stream) != header.size() ||
        std::fflush(stream) != 0 ||
        !copyBody(parts, out.descriptor(), body.size, static_cast<off_t>(header.size())) ||
        ::fstat(out.descriptor(), &written) != 0) {
        out.abandon();
        return false;
    }
    const auto origin = originOf(header.size(), parts, body);
    // A link is written through to its target by the safe save; only a file of our own
    // (not behind a link) is kept for the next write.
    const auto before = pathStamp(target);
    fs::path replaced;
    if (!out.commit(nullptr, before ? &replaced : nullptr))
        return false;
    const std::optional<Known> shownBefore = file.shown;
    record(file, target, stampOf(written), origin, replaced, before, shownBefore);
    return true;
}

} // namespace

std::optional<FileStamp> fileStamp(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::nullopt;
    return stampOf(info);
}

bool writeViewFile(const fs::path& target, const fs::path& headerFile, const fs::path& partsFile) {
    ViewFile& file = registry()[target];
    const auto header = readAll(headerFile);
    // Only a regular file is copied: a pipe in its place would block, a device never end.
    Descriptor parts(platform::openInputFile(partsFile, nullptr));
    const auto body = fileStamp(parts.get());
    if (!header || !body)
        return false;
    if (writeOverKept(target, file, *header, parts.get(), *body))
        return true;
    // The kept copy may now hold anything: it goes, and the file is written anew.
    file.dropKept();
    return writeNew(target, file, *header, parts.get(), *body);
}

std::optional<ViewFileOrigin> viewFileOrigin(int fd) {
    const auto stamp = fileStamp(fd);
    if (!stamp)
        return std::nullopt;
    for (const auto& entry : registry().files()) {
        const ViewFile& file = entry.second;
        if (file.shown && file.shown->stamp == *stamp)
            return file.shown->origin;
    }
    return std::nullopt;
}

void dropKeptFiles() {
    registry().dropAll();
}

} // namespace pitchwright::viewFiles
