// A window that stays disabled while one of its commands works, and gives the keyboard back to
// the control that had it once the command is over.
#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

/// Keeps a window disabled while its command works, so that no second command starts. On every
/// way out (a refusal, a failure, the end of the work) the window is enabled again and the
/// control that had the keyboard when the command began gets it back: disabling a window takes
/// the focus from its controls for good, and the window manager would hand it to the first
/// control in the tab order, where Space or Enter starts something else.
class WorkingWindow {
public:
    explicit WorkingWindow(QWidget* window);
    ~WorkingWindow();
    WorkingWindow(const WorkingWindow&) = delete;
    WorkingWindow& operator=(const WorkingWindow&) = delete;

    /// Enables the window before the command ends, for a part of it that needs the window
    /// working (a modal window of its own, which a disabled owner would disable too). The focus
    /// still comes back when the command ends.
    void enableAgain();

private:
    QWidget* m_window;
    QPointer<QWidget> m_focus;
};

} // namespace platform
