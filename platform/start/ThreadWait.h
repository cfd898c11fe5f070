// What a thread of this process waits on in the kernel, as far as the system tells it: the file
// named by the system call it is held in (a file on a mount that no longer answers, a pipe with
// no writer), so that a start held there can name it, and the link of a folder by which the
// thread got there.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

/// The file the thread `thread` of this process is held on in a system call, by its path as the
/// call named it or the file behind its descriptor; nothing where the thread runs, waits on
/// something that is no file (a socket, a lock, a timer), or the system does not tell.
std::optional<std::string> fileAThreadWaitsOn(pid_t thread);

/// The file a thread of this process other than `except` is held on, as fileAThreadWaitsOn names
/// it, where one stays held on it, without running, for `look` (this call waits that long, where
/// some thread is in a call on a file); nothing where none is.
std::optional<std::string> fileAnotherThreadWaitsOn(std::initializer_list<pid_t> except,
                                                    std::chrono::milliseconds look);

/// The path a thread of this process other than `except` is held on, in a call that names one
/// (a file, or a local socket by its path), where the thread stays there, without running, for
/// `look`, and a look at the path (made on a thread of its own) does not answer within `look`
/// either: a mount that no longer answers holds that thread where not even the end of the
/// process reaches it. Nothing where none is, or the system does not tell.
std::optional<std::string> pathHeldThatDoesNotAnswer(std::initializer_list<pid_t> except,
                                                     std::chrono::milliseconds look);

/// A link among a folder's entries, and where it leads (its target, made absolute from the folder,
/// lexically).
struct FolderLink {
    std::filesystem::path link, target;
};

/// The links among the entries of `folder` (absolute); none where it cannot be read. It is read
/// here: the calling thread waits where the folder does not answer.
std::vector<FolderLink> linksIn(const std::filesystem::path& folder);

/// The link of `links` (those of `folder`) by which the file `file` (absolute, as a thread held
/// on it names it) was reached: the file is the link or lies past it, lies where it leads or
/// beside that, or on the way there; nothing where the file lies in `folder` or on the way to it,
/// or where no link leads there.
std::optional<FolderLink> linkTo(const std::filesystem::path& file,
                                 const std::filesystem::path& folder,
                                 const std::vector<FolderLink>& links);

/// True when `path` is `folder`, lies in it, or is a folder on the way to it, lexically.
bool onTheWay(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace platform
