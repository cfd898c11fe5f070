// The signals whose default action ends a program, and the rules every part of the program keeps
// for them: the hold that keeps them from acting while files or folders are put in place, and
// the start of every thread of ours, on which they act as they would on the main thread.
#pragma once

#include <csignal>
#include <functional>
#include <span>
#include <thread>

namespace platform {

/// Every signal whose default action ends the program and that a save or a folder swap may
/// meet: an interrupt, a termination request, a closed terminal, a quit key, a closed pipe,
/// alarms and profiling timers, the user signals, and the CPU and file size limits.
std::span<const int> endingSignals();

/// Sets the function that runs when an ending signal or exit() ends the program, just before it
/// ends (once no hold is under way): the saves remove their hidden files there. It must be
/// async-signal-safe. One function; a second call replaces it.
void setEndingCleanup(void (*cleanup)());

/// While alive, no ending signal acts on the process, whichever thread it is sent to. The first
/// such signal claims the process: from then on no hold starts (a thread that asks for one waits
/// there until the process ends), and the last hold to go, once its files or folders stand (or
/// are back), runs the ending clean-up and ends the process by that signal itself, even where
/// its thread blocks the signal. exit() on another thread waits for the holds too, without using
/// the processor; exit() inside a hold lets that hold go, so the process ends (by the claiming
/// signal, where one came). Holds on one thread nest; only the outermost counts. The first hold
/// installs the handlers over the ending signals the program left at their default action; after
/// that a hold allocates nothing.
class EndingSignalHold {
public:
    EndingSignalHold();
    ~EndingSignalHold();
    EndingSignalHold(const EndingSignalHold&) = delete;
    EndingSignalHold& operator=(const EndingSignalHold&) = delete;

private:
    sigset_t m_before; // the thread's signal mask before the outermost hold
};

/// Starts a thread that runs `work` with the signal mask the program was started with, whatever
/// the starting thread blocks at the moment: an ending signal sent to it acts as on the main
/// thread (it ends the program, or waits for a hold), and one the program was started with
/// blocked stays blocked there too. A signal still waiting on the thread as `work` returns is
/// passed to the whole process. Every thread of ours is started through this. Throws
/// std::system_error when no thread can be had, as std::thread does.
std::thread startThread(std::function<void()> work);

/// The signal mask the program was started with (its main thread's, before main ran). Where it
/// is taken, before main, SIGCHLD is set back to its default action (and a handler's
/// SA_NOCLDWAIT taken off), whatever the parent left: the ends of started programs are ours to
/// read, never reaped by the system before we could.
const sigset_t& startSignalMask();

/// For tests: a function the handler of an ending signal calls after it read the process's state
/// and before it claims the process, as if another thread acted just then (null: none). It must
/// be async-signal-safe.
void setBeforeClaimHook(void (*hook)());

} // namespace platform
