// The bound on a window program's start: each step that waits on something outside the program
// (the display, its authorization file, the session manager, the session bus) gets a few seconds;
// a step still going after them is told in one line, and the program ends, or starts again
// without the service it waited on.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class DisplayWatch;

/// How long one step of the start may take.
constexpr std::chrono::milliseconds kStartStepBound{10000};

/// How long the start waits for its look at the X authorization file, made in a process of its
/// own: that look ends before the step's bound passes, so the program never ends with it still
/// reading (a file far too large goes on for gigabytes), and the line is the look's own.
constexpr std::chrono::milliseconds kXAuthorityLookWait = kStartStepBound - kStartStepBound / 5;
static_assert(kXAuthorityLookWait < kStartStepBound);

/// The line of a start whose thread is held on the file `file` (its path, as the system names it).
using FileLine = std::function<std::string(const std::string& file)>;

/// Arms the bound for a program started with these arguments (the arguments are kept as they
/// are now, for a start again), before any step. It takes a signal (SIGALRM) and its own copy of
/// standard error, and needs no thread: a start at the process limit is bounded too. A step
/// bounded by its silence whose thread is held on a file the system names (a mount that no longer
/// answers, a pipe no one writes; the program's thread, or another it waits on) is told with the
/// line `heldOnFile` gives, where it gives one.
void armStartBound(int argc, char** argv, FileLine heldOnFile = {});

/// The program now waits on a step: when it has not ended within `bound`, `line` (one line,
/// without its end) is written to standard error as standard error was when the bound was armed,
/// and the program ends with status 1. All that is prepared here; the moment the bound passes
/// needs no memory and no lock. Where the bound's own thread runs (from the first step bounded
/// by its silence on), it passes the bound too: a thread held in the kernel (a file on a mount
/// that no longer answers) takes no signal.
void enterStartStep(const std::string& line, std::chrono::milliseconds bound = kStartStepBound);

/// As enterStartStep for a step whose work goes on as long as the program's thread is woken (a
/// long piece of work of its own is no hang): the step is silent once the thread that armed the
/// bound has waited that long without being woken, as a thread held by a mount that no longer
/// answers does. A thread of the bound's own watches, by the time the waiting thread has run;
/// where nothing tells that time, the whole step is bounded. A thread held on a file is told
/// with `heldOnFile`'s line, else with the one given when the bound was armed, else with `line`.
void enterStartStepBoundingSilence(const std::string& line,
                                   std::chrono::milliseconds bound = kStartStepBound,
                                   FileLine heldOnFile = {});

/// The step that waits on the X display `display` watches (a display over a slow link answers
/// each of the program's requests late, and is not bounded as a whole). `line` is told once the
/// display has left a question unanswered that long: one on the program's own connection, or,
/// where the program's thread asks nothing, one on the watch's own (a connection of the watch's
/// own that the display never answers while it answers the program's is not the display's
/// silence). The thread not woken that long is the display's silence only where the display
/// cannot be asked; where the thread is held on a file, that file's line is told (as for a step
/// bounded by its silence), and where the display has answered a question asked since,
/// `elsewhere`. Without a display to ask (elsewhere than on X) the step is one bounded by its
/// silence. The step is over once the display has taken a window the program showed.
void enterDisplayStep(const std::string& line, const std::string& elsewhere,
                      std::shared_ptr<DisplayWatch> display,
                      std::chrono::milliseconds bound = kStartStepBound);

/// Ends the start now as a step whose bound passed: `line` is told as there, and the program
/// ends with status 1.
[[noreturn]] void passStartBound(const std::string& line);

/// As enterStartStep for a step the program can do without: when the bound passes, `line` is
/// told and the program is started again (the same executable, the same arguments, the same
/// process) with `environment` ("NAME=VALUE" each) in place of its own. Where a thread of the
/// program is held then on a path of a mount that no longer answers (a file, or the socket
/// itself), which would hold the start again for good, the program ends instead, with the line
/// of that file given when the bound was armed, else with `withoutStartAgain`.
void enterStartStepOrStartAgain(const std::string& line,
                                const std::vector<std::string>& environment,
                                const std::string& withoutStartAgain,
                                std::chrono::milliseconds bound = kStartStepBound);

/// The start is over: no step is bounded any more, and the signal is as it was before.
void endStartBound();

/// Standard error as it was when the bound was armed (a descriptor of the bound's own); -1
/// when none is armed.
int startErrorDescriptor();

/// The program's environment with `name` set to `value`, or taken out when `value` is null.
std::vector<std::string> environmentWith(const char* name, const char* value);

} // namespace platform
