// The process's clean-up registry of a save's hidden files: what the end of the program removes.
#pragma once

#include <string>

namespace platform::save {

/// Registers a hidden file that is to be removed if the program ends before it is placed or
/// removed (exit(), or an ending signal the program left at its default action); the entry's
/// number, or -1 for a path longer than the system's path limit (errno is then ENAMETOOLONG).
/// Made under an EndingSignalHold of its own, so once a signal has claimed the process the call
/// never returns; the caller makes the file under an outer hold, so that no signal falls between
/// the file and its entry.
int registerTemporary(const std::string& path);

/// Forgets an entry (its file was placed, removed, or is the caller's now). Allocates nothing,
/// so it may be called while a set is being placed; -1 is ignored.
void forgetTemporary(int entry);

} // namespace platform::save
