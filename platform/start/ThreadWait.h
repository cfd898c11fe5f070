// What a thread of this process waits on in the kernel, as far as the system tells it: the file
// named by the system call it is held in (a file on a mount that no longer answers, a pipe with
// no writer), so that a start held there can name it.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace platform {

/// The file the thread `thread` of this process is held on in a system call, by its path as the
/// call named it or the file behind its descriptor; nothing where the thread runs, waits on
/// something that is no file (a socket, a lock, a timer), or the system does not tell.
std::optional<std::string> fileAThreadWaitsOn(pid_t thread);

} // namespace platform
