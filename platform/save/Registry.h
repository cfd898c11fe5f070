// The process's clean-up registry of a save's hidden files, the handlers of the signals that
// end a program, and the process-wide hold under which a set is put in place.
#pragma once

#include <csignal>
#include <string>

namespace platform::save {

/// Registers a hidden file that is to be removed if the program ends before it is placed or
/// removed (exit(), or a signal whose default action ends the program); the entry's number,
/// or -1 for a path longer than the system's path limit (errno is then ENAMETOOLONG). The
/// first call installs the handlers.
int registerTemporary(const std::string& path);

/// Forgets an entry (its file was placed, removed, or is the caller's now). Allocates nothing,
/// so it may be called while a set is being placed; -1 is ignored.
void forgetTemporary(int entry);

/// While alive, no ending signal acts on the process, whichever thread it is sent to: a
/// handler on any thread only notes it, and the last hold to go raises what was noted in its
/// own thread once the files stand (or are back). exit() on another thread waits for it too.
/// Allocates nothing.
class PlacementHold {
public:
    PlacementHold();
    ~PlacementHold();
    PlacementHold(const PlacementHold&) = delete;
    PlacementHold& operator=(const PlacementHold&) = delete;

private:
    sigset_t m_before; // the thread's signal mask before
};

} // namespace platform::save
