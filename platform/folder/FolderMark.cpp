// The mark of a folder made to replace another: a small file in the folder itself that names it
// and its entry in the record beside it.
#include "platform/folder/FolderMark.h"

#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderRemoval.h"
#include "platform/settings/Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// What a mark file holds: a line nobody types by hand with the kind of folder, the token of its
// entry in the record kept beside it (32 hexadecimal digits) and, where the file system keeps
// one, the folder's birth time ("SECONDS.NANOSECONDS"), then the name of the folder it belongs
// to on a line of its own (a name may hold spaces). Marks of the earlier forms (none, or the
// folder's inode number in place of the token) are still known as marks, so that one left in a
// working folder can be taken off, but no sweep takes a folder by them; a mark without a birth
// time, as written before marks noted one, still counts by its token.
constexpr std::string_view kMarkStart = "folder swap 2: ";
constexpr std::string_view kEarlierFresh = "folder swap 1: fresh\n";
constexpr std::string_view kEarlierRetired = "folder swap 1: retired\n";
constexpr std::size_t kTokenLength = 32;
// The longest mark: its first line and a name of at most NAME_MAX bytes.
constexpr std::size_t kMarkMax = 512;

std::string_view kindWord(FolderMark kind) {
    return kind == FolderMark::Fresh ? "fresh" : "retired";
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A birth time as a mark notes it: whole seconds since 1970 (before it, negative) and nine
// digits of nanoseconds.
bool isBirth(std::string_view text) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos)
        return false;
    auto seconds = text.substr(0, dot);
    if (!seconds.empty() && seconds[0] == '-')
        seconds.remove_prefix(1);
    return seconds.size() <= 19 && isDigits(seconds) && text.size() - dot - 1 == 9 &&
           isDigits(text.substr(dot + 1));
}

std::optional<MarkText> parseMark(std::string_view text) {
    if (text == kEarlierFresh)
        return MarkText{FolderMark::Fresh, {}, {}, {}};
    if (text == kEarlierRetired)
        return MarkText{FolderMark::Retired, {}, {}, {}};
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
    auto key = text.substr(0, lineEnd);
    // A token, perhaps with a birth time after a space, or an inode number (at most 20 digits)
    // of the form before tokens.
    std::string_view birth;
    if (const auto space = key.find(' '); space == kTokenLength) {
        birth = key.substr(space + 1);
        key = key.substr(0, space);
        if (!isBirth(birth))
            return std::nullopt;
    }
    const bool token =
        key.size() == kTokenLength && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
    const bool inode = birth.empty() && key.size() <= 20 && isDigits(key);
    if (mark.kind == FolderMark::None || lineEnd == std::string_view::npos || !(token || inode))
        return std::nullopt;
    if (token)
        mark.token = std::string(key);
    mark.birth = std::string(birth);
    mark.name = std::string(text.substr(lineEnd + 1));
    if (mark.name.empty() ||
        mark.name.find_first_of(std::string_view("/\0\n", 3)) != std::string::npos)
        return std::nullopt;
    return mark;
}

std::string markText(FolderMark kind, std::string_view token, std::string_view birth,
                     std::string_view name) {
    std::string text(kMarkStart);
    text += kindWord(kind);
    text += ' ';
    text += token;
    if (!birth.empty()) {
        text += ' ';
        text += birth;
    }
    text += '\n';
    text += name;
    text += '\n';
    return text;
}

// The hidden name a folder under `name` is noted under: the name itself, or for a passing name
// (".NAME~.XXXXXX") the hidden name it was made for.
std::string notedNameOf(std::string name) {
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 1 && name[dot - 1] == '~')
        name.erase(dot - 1, 1);
    return name;
}

// Of the lines naming one folder, the tokens that count: those beginning with `beginning`; with
// fewer than all its digits, the first kTornMarkTokens of them only.
struct CountedTokens {
    std::string beginning;
    std::unordered_set<std::string> seen;

    bool counts(std::string_view token) {
        if (token.substr(0, beginning.size()) != beginning)
            return false;
        if (beginning.size() == kTokenLength || seen.count(std::string(token)) > 0)
            return true;
        return seen.size() < kTornMarkTokens && seen.emplace(token).second;
    }
};

// The tokens that count of the lines naming the folder `name` in the folder open as `parent`;
// nullopt where none does (no folder of ours can be there).
std::optional<CountedTokens> countedTokensOf(int parent, const std::string& name) {
    const Descriptor folder(::openat(parent, name.c_str(), kFolderOpen));
    if (!folder.valid())
        return std::nullopt;
    const MarkFile found = lookAtMark(folder.get());
    // No mark file: any token may have been its. A regular file: the token it gives, whole or
    // begun. Anything else under the mark's name (a pipe, a link, a file too long for a mark):
    // none.
    std::optional<std::string> beginning =
        !found.exists ? std::string() : markTokenBeginning(found.text);
    if (found.exists && !found.ours && found.text.empty())
        beginning.reset();
    if (!beginning)
        return std::nullopt;
    if (beginning->size() < kTokenLength) {
        // Torn or missing: taken only while it holds nothing else.
        std::vector<std::string> names;
        if (!namesInFolder(folder.get(), names) || names.size() > 1 ||
            (names.size() == 1 && names[0] != kFolderMarkName))
            return std::nullopt;
    }
    return CountedTokens{std::move(*beginning), {}};
}

} // namespace

std::optional<std::string> markTokenBeginning(std::string_view text) {
    for (const FolderMark kind : {FolderMark::Fresh, FolderMark::Retired}) {
        std::string head(kMarkStart);
        head += kindWord(kind);
        head += ' ';
        if (text.size() <= head.size()) {
            if (head.compare(0, text.size(), text) == 0)
                return std::string();
            continue;
        }
        if (text.substr(0, head.size()) != head)
            continue;
        const auto token = text.substr(head.size(), kTokenLength);
        if (!std::all_of(token.begin(), token.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            return std::nullopt;
        return std::string(token);
    }
    return std::nullopt;
}

NotedKeep linesThatCount(int parent) {
    std::vector<std::string> names;
    if (!namesInFolder(parent, names))
        return {};
    // Hidden name -> what counts of the folders there under it and under its passing name.
    auto counted = std::make_shared<std::unordered_map<std::string, std::vector<CountedTokens>>>();
    for (const auto& name : names) {
        if (recordNameOf(name).empty())
            continue;
        if (auto tokens = countedTokensOf(parent, name))
            (*counted)[notedNameOf(name)].push_back(std::move(*tokens));
    }
    return [counted](std::string_view token, const std::string& name) {
        const auto found = counted->find(name);
        if (found == counted->end())
            return false;
        bool counts = false;
        for (auto& tokens : found->second)
            counts = tokens.counts(token) || counts;
        return counts;
    };
}

HeldKeep filesThatCount(int parent) {
    std::vector<std::string> names;
    if (!namesInFolder(parent, names))
        return {};
    // Folder name -> the entries it holds, listed when first asked (those that cannot be listed
    // hold nothing that counts). Only the folders there are listed, each once.
    struct Listings {
        std::unordered_set<std::string> there;
        std::unordered_map<std::string, std::unordered_set<std::string>> held;
    };
    auto listings = std::make_shared<Listings>();
    listings->there.insert(std::make_move_iterator(names.begin()),
                           std::make_move_iterator(names.end()));
    return [listings, parent](const std::string& folder, const std::string& file) {
        auto found = listings->held.find(folder);
        if (found == listings->held.end()) {
            if (listings->there.count(folder) == 0)
                return false;
            std::vector<std::string> entries;
            const Descriptor opened(::openat(parent, folder.c_str(), kFolderOpen));
            if (!opened.valid() || !namesInFolder(opened.get(), entries))
                entries.clear();
            found = listings->held
                        .emplace(folder, std::unordered_set<std::string>(
                                             std::make_move_iterator(entries.begin()),
                                             std::make_move_iterator(entries.end())))
                        .first;
        }
        return found->second.count(file) > 0;
    };
}

MarkFile lookAtMark(int folder) {
    MarkFile found;
    struct stat info {};
    const int file = openRegularFileAt(folder, kFolderMarkName, O_RDONLY, &info);
    if (file < 0) {
        found.exists = errno != ENOENT;
        return found;
    }
    found.exists = true;
    char text[kMarkMax];
    ssize_t got = -1;
    if (info.st_size < static_cast<off_t>(sizeof text))
        got = ::read(file, text, sizeof text);
    ::close(file);
    if (got < 0)
        return found;
    found.text.assign(text, static_cast<std::size_t>(got));
    found.mark = parseMark(found.text);
    found.ours = got == 0 || found.mark.has_value();
    return found;
}

std::string folderBirth(int folder) {
    struct statx info {};
    if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &info) != 0 ||
        !(info.stx_mask & STATX_BTIME))
        return {};
    char nanoseconds[16];
    std::snprintf(nanoseconds, sizeof nanoseconds, ".%09u",
                  static_cast<unsigned>(info.stx_btime.tv_nsec % 1000000000u));
    return std::to_string(static_cast<long long>(info.stx_btime.tv_sec)) + nanoseconds;
}

bool isMarkBeginning(std::string_view text, std::string_view token, std::string_view name,
                     std::string_view birth) {
    // The form without a birth time too: a mark written before marks noted one.
    for (const FolderMark kind : {FolderMark::Fresh, FolderMark::Retired})
        for (const std::string_view born : {birth, std::string_view()})
            if (markText(kind, token, born, name).substr(0, text.size()) == text)
                return true;
    return false;
}

bool markFolder(int folder, FolderMark kind, std::string_view name, std::string_view token) {
    // The folder's own birth time, which no copy of it has: cp, rsync and tar make new folders.
    const std::string text = markText(kind, token, folderBirth(folder), name);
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

FolderMark folderMark(int folder, std::string_view name, const FolderRecord& record,
                      MarkText* read) {
    const auto mark = readMark(folder);
    if (mark && read)
        *read = *mark;
    if (!mark || mark->name != name || mark->token.empty() || !record.owns(mark->token, mark->name))
        return FolderMark::None;
    // A mark that notes a birth time counts only in the folder born then: a copy put back under
    // the name, with its entry still live, is another folder.
    if (!mark->birth.empty() && mark->birth != folderBirth(folder))
        return FolderMark::None;
    return mark->kind;
}

} // namespace platform
