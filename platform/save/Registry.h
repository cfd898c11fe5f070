// The process's clean-up registry of a save's hidden files, the handlers of the signals that
// end a program, and the process-wide hold under which a set is put in place.
#pragma once

#include <csignal>
#include <span>
#include <string>

namespace platform::save {

/// Every signal whose default action ends the program and that a save may meet: an interrupt,
/// a termination request, a closed terminal, a quit key, a closed pipe, alarms and profiling
/// timers, the user signals, and the CPU and file size limits.
std::span<const int> endingSignals();

/// Lets into the calling thread the ending signals that the saves handle, so that one sent to
/// this thread alone acts as on any other; for a thread that started with every signal blocked.
void letEndingSignalsIn();

/// Passes each ending signal that waits on the calling thread because the thread blocks it to
/// the whole process, so that it is not lost when the thread ends.
void passOnPendingSignals();

/// For tests: a function the handler of an ending signal calls after it read the process's
/// state and before it claims the process, as if another thread acted just then (null: none).
/// It must be async-signal-safe.
void setBeforeClaimHook(void (*hook)());

/// Registers a hidden file that is to be removed if the program ends before it is placed or
/// removed (exit(), or a signal whose default action ends the program); the entry's number,
/// or -1 for a path longer than the system's path limit (errno is then ENAMETOOLONG). Made
/// under a PlacementHold of its own, so once a signal has claimed the process the call never
/// returns; the caller makes the file under an outer hold, so that no signal falls between the
/// file and its entry.
int registerTemporary(const std::string& path);

/// Forgets an entry (its file was placed, removed, or is the caller's now). Allocates nothing,
/// so it may be called while a set is being placed; -1 is ignored.
void forgetTemporary(int entry);

/// While alive, no ending signal acts on the process, whichever thread it is sent to. The first
/// such signal claims the process: from then on no hold starts (a thread that asks for one
/// waits there until the process ends), and the last hold to go, once its files stand (or are
/// back), removes the listed files and ends the process by that signal itself, even where its
/// thread blocks the signal. exit() on another thread waits for the holds too. Holds on one
/// thread nest; only the outermost counts. The first hold installs the handlers; after that a
/// hold allocates nothing.
class PlacementHold {
public:
    PlacementHold();
    ~PlacementHold();
    PlacementHold(const PlacementHold&) = delete;
    PlacementHold& operator=(const PlacementHold&) = delete;

private:
    sigset_t m_before; // the thread's signal mask before the outermost hold
};

} // namespace platform::save
