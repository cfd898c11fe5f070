// The mark of a folder made to replace another: a small file in the folder itself that names it
// and its entry in the record beside it.
#include "platform/folder/FolderMark.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// What a mark file holds: a line nobody types by hand with the kind of folder and the token of
// its entry in the record kept beside it (32 hexadecimal digits), then the name of the folder it
// belongs to on a line of its own (a name may hold spaces). Marks of the earlier forms (none, or
// the folder's inode number in place of the token) are still known as marks, so that one left in
// a working folder can be taken off, but no sweep takes a folder by them.
constexpr std::string_view kMarkStart = "folder swap 2: ";
constexpr std::string_view kEarlierFresh = "folder swap 1: fresh\n";
constexpr std::string_view kEarlierRetired = "folder swap 1: retired\n";
constexpr std::size_t kTokenLength = 32;
// The longest mark: its first line and a name of at most NAME_MAX bytes.
constexpr std::size_t kMarkMax = 512;

std::string_view kindWord(FolderMark kind) {
    return kind == FolderMark::Fresh ? "fresh" : "retired";
}

std::optional<MarkText> parseMark(std::string_view text) {
    if (text == kEarlierFresh)
        return MarkText{FolderMark::Fresh, {}, {}};
    if (text == kEarlierRetired)
        return MarkText{FolderMark::Retired, {}, {}};
    if (text.substr(0, kMarkStart.size()) != kMarkStart || text.empty() || text.back() != '\n')
        return std::nullopt;
    text.remove_prefix(kMarkStart.size());
    text.remove_suffix(1);
    MarkText mark;
    for (const FolderMark kind : {FolderMark::Fresh, FolderMark::Retired}) {
        const auto word = kindWord(kind);
        if (text.substr(0, word.size()) == word && text.size() > word.size() &&
            text[word.size()] == ' ') {
            mark.kind = kind;
            text.remove_prefix(word.size() + 1);
        }
    }
    const auto lineEnd = text.find('\n');
    const auto key = text.substr(0, lineEnd);
    // A token, or an inode number (at most 20 digits) of the form before tokens.
    const bool token =
        key.size() == kTokenLength && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
    const bool inode =
        !key.empty() && key.size() <= 20 &&
        std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (mark.kind == FolderMark::None || lineEnd == std::string_view::npos || !(token || inode))
        return std::nullopt;
    if (token)
        mark.token = std::string(key);
    mark.name = std::string(text.substr(lineEnd + 1));
    if (mark.name.empty() ||
        mark.name.find_first_of(std::string_view("/\0\n", 3)) != std::string::npos)
        return std::nullopt;
    return mark;
}

std::string markText(FolderMark kind, std::string_view token, std::string_view name) {
    std::string text(kMarkStart);
    text += kindWord(kind);
    text += ' ';
    text += token;
    text += '\n';
    text += name;
    text += '\n';
    return text;
}

} // namespace

MarkFile lookAtMark(int folder) {
    MarkFile found;
    struct stat info {};
    if (::fstatat(folder, kFolderMarkName, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        found.exists = errno != ENOENT;
        return found;
    }
    found.exists = true;
    // Looked at before it is opened: a pipe or a device is never opened at all, and the open
    // neither follows a link nor waits should the name change meanwhile.
    if (!S_ISREG(info.st_mode))
        return found;
    const int file =
        ::openat(folder, kFolderMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return found;
    char text[kMarkMax];
    ssize_t got = -1;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size < static_cast<off_t>(sizeof text))
        got = ::read(file, text, sizeof text);
    ::close(file);
    if (got < 0)
        return found;
    found.text.assign(text, static_cast<std::size_t>(got));
    found.mark = parseMark(found.text);
    found.ours = got == 0 || found.mark.has_value();
    return found;
}

bool isMarkBeginning(std::string_view text, std::string_view token, std::string_view name) {
    for (const FolderMark kind : {FolderMark::Fresh, FolderMark::Retired})
        if (markText(kind, token, name).substr(0, text.size()) == text)
            return true;
    return false;
}

bool markFolder(int folder, FolderMark kind, std::string_view name, std::string_view token) {
    const std::string text = markText(kind, token, name);
    int file = -1;
    for (int attempt = 0; attempt < 2 && file < 0; ++attempt) {
        // Made anew, never opened as it lies: a pipe under that name would wait for a reader.
        file = ::openat(folder, kFolderMarkName,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        // A mark of ours already there (one a creation that died left) gives way; anything
        // else under that name stays, and the answer is EEXIST.
        if (file < 0 && (errno != EEXIST || attempt > 0 || !unmarkFolder(folder)))
            return false;
    }
    const bool written =
        ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    // Synced so that after a power loss the folder is still known for ours; a file system that
    // cannot sync keeps what it can.
    ::fsync(file);
    ::close(file);
    ::fsync(folder);
    errno = error;
    return written;
}

bool unmarkFolder(int folder) {
    const MarkFile found = lookAtMark(folder);
    if (!found.exists)
        return true;
    if (!found.ours) {
        errno = EEXIST;
        return false;
    }
    return ::unlinkat(folder, kFolderMarkName, 0) == 0 || errno == ENOENT;
}

std::optional<MarkText> readMark(int folder) {
    return lookAtMark(folder).mark;
}

FolderMark folderMark(int folder, std::string_view name, const FolderRecord& record) {
    const auto mark = readMark(folder);
    if (!mark || mark->name != name || mark->token.empty() || !record.owns(mark->token, mark->name))
        return FolderMark::None;
    return mark->kind;
}

} // namespace platform
