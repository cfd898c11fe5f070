#include "platform/qt/WorkingWindow.h"

namespace platform {

WorkingWindow::WorkingWindow(QWidget* window) : m_window(window), m_focus(window->focusWidget()) {
    window->setEnabled(false);
}

WorkingWindow::~WorkingWindow() {
    enableAgain();
    // A focus given to a window that is not active waits there until it is activated again.
    if (m_focus && m_focus->isVisible() && m_focus->isEnabled())
        m_focus->setFocus(Qt::OtherFocusReason);
}

void WorkingWindow::enableAgain() {
    m_window->setEnabled(true);
}

} // namespace platform
