// The bound on a window program's start: each step that waits on something outside the program
// (the display, its authorization file, the session manager, the session bus) gets a few seconds;
// a step still going after them is told in one line, and the program ends, or starts again
// without the service it waited on.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class DisplayWatch;

/// How long one step of the start may take.
constexpr std::chrono::milliseconds kStartStepBound{10000};

/// Arms the bound for a program started with these arguments (the arguments are kept as they
/// are now, for a start again), before any step. It takes a signal (SIGALRM) and its own copy of
/// standard error, and needs no thread: a start at the process limit is bounded too.
void armStartBound(int argc, char** argv);

/// The program now waits on a step: when it has not ended within `bound`, `line` (one line,
/// without its end) is written to standard error as standard error was when the bound was armed,
/// and the program ends with status 1. All that is prepared here; the moment the bound passes
/// needs no memory and no lock. Where the bound's own thread runs (from the first step bounded
/// by its silence on), it passes the bound too: a thread held in the kernel (a file on a mount
/// that no longer answers) takes no signal.
void enterStartStep(const std::string& line, std::chrono::milliseconds bound = kStartStepBound);

/// As enterStartStep for a step that waits on a server answering as it goes (the display, whose
/// every request may come back late over a slow link): the bound is on a silence, not on the
/// whole step. The step is silent once the thread that armed the bound has waited that long
/// without being woken, or, with `display`, once a question of the bound's own to the display (a
/// round trip on a connection of its own) has gone unanswered that long, whatever that thread
/// does meanwhile (a timer of the program's own wakes it); and the step is over once the display
/// has taken a window the program showed, drawn or not (mapped, framed or given a state by a
/// window manager: put on a desktop that is not shown, started iconic). A thread of the bound's
/// own watches; where none can be had, or nothing tells the silence, the whole step is bounded,
/// as by enterStartStep.
void enterStartStepBoundingSilence(const std::string& line,
                                   std::shared_ptr<DisplayWatch> display = nullptr,
                                   std::chrono::milliseconds bound = kStartStepBound);

/// As enterStartStep for a step the program can do without: when the bound passes, `line` is
/// told and the program is started again (the same executable, the same arguments, the same
/// process) with `environment` ("NAME=VALUE" each) in place of its own.
void enterStartStepOrStartAgain(const std::string& line,
                                const std::vector<std::string>& environment,
                                std::chrono::milliseconds bound = kStartStepBound);

/// The start is over: no step is bounded any more, and the signal is as it was before.
void endStartBound();

/// Standard error as it was when the bound was armed (a descriptor of the bound's own); -1
/// when none is armed.
int startErrorDescriptor();

/// The program's environment with `name` set to `value`, or taken out when `value` is null.
std::vector<std::string> environmentWith(const char* name, const char* value);

} // namespace platform
