// The application object of the window programs: an exception that escapes an event handler
// (memory that cannot be had) ends the program with a message and a failure status, never an
// abort; so does a start without a window system to open windows on.
#pragma once

#include "platform/start/StartBound.h"

#include <QApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class DisplayQuestions;
class DisplayWatch;

/// QApplication whose event delivery catches what a handler throws: the message goes to
/// standard error and, when possible, into a message box, and every event loop ends with
/// status 1. When no window system starts it ends the program at once with status 1 and one
/// line on standard error naming the cause, "NAME: no display to open windows on (REASON); ..."
/// or, when a platform plugin is at fault, "NAME: cannot open windows (REASON); ...", NAME
/// being the program's file name. The start is bounded until the display has taken the first
/// window (on X), or it is exposed. Before the window library starts, user folders named by
/// relative paths leave the environment (dropRelativeUserFolders).
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    ~GuardedApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
    /// True once a handler has failed that way: the program then ends with status 1.
    bool failed() const { return m_failed; }

    /// Runs the program's body (building its windows and running their event loop) and returns
    /// its status; what the body throws is reported as in notify, and a failure either way
    /// gives status 1.
    int run(const std::function<int()>& body);

    /// Runs `work`, a step of the start before the first window that works in `folder` (the
    /// program folder), under a bound of its own: when the program's thread has waited the
    /// start's bound in it without being woken (held by a mount that no longer answers), "NAME:
    /// WHAT does not answer" is written to standard error and the program ends with status 1;
    /// where it is held on a file outside the folder, that file is named, with the folder's link
    /// that leads there. The display's bound goes on after it.
    void runStartStep(const std::string& what, const std::filesystem::path& folder,
                      const std::function<void()>& work);

private:
    /// Watches Qt's messages while the base object starts the window system; returns argc.
    static int& watchStart(int& argc, char** argv);
    void fail(const char* reason);
    /// The start is over: the first window is exposed, or taken by the display.
    void endStart();
    void enterDisplayStep();

    bool m_failed = false;
    // False from the end of the making of this object until a first window is exposed: the
    // start's bound holds meanwhile (or until the display has taken a window).
    bool m_firstWindowShown = true;
    std::shared_ptr<DisplayWatch> m_display;       // the start's watch of an X display
    std::unique_ptr<DisplayQuestions> m_questions; // on the program's own connection to it
    std::string m_program;                         // the program's file name, for the start's lines
    std::string m_displayLine;                     // the line of the display's step
    std::string m_elsewhereLine; // the line of a start held while the display answers
};

} // namespace platform
