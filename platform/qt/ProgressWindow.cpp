// The progress window: created on show, destroyed on hide, as the editor's protocol expects.
#include "platform/qt/ProgressWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <vector>

namespace platform {

namespace {

/// Sees every window of the program shown or hidden while its status window exists.
class ModalDialogsAbove final : public QObject {
public:
    explicit ModalDialogsAbove(QWidget* statusWindow)
        : QObject(statusWindow), m_status(statusWindow) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWindow* status = m_status->windowHandle();
        if (widget == m_status || !widget->isWindow() || !widget->isModal() || !status)
            return false;
        // A window that stays on top lies above every other one, dialogs that open later
        // included. While a dialog is up, the status window leaves that layer: the show event
        // comes before the dialog is mapped, so the window manager places it above the status
        // window, not under it, and it floats over no other program's windows either.
        if (type == QEvent::Show && m_status->isVisible()) {
            m_dialogs.push_back(widget);
            status->setFlag(Qt::WindowStaysOnTopHint, false);
        } else if (type == QEvent::Hide && !m_dialogs.empty()) {
            std::erase_if(m_dialogs,
                          [widget](const QPointer<QWidget>& d) { return !d || d == widget; });
            if (m_dialogs.empty())
                status->setFlag(Qt::WindowStaysOnTopHint,
                                m_status->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        }
        return false;
    }

private:
    QWidget* m_status;
    std::vector<QPointer<QWidget>> m_dialogs; // the modal dialogs up
};

} // namespace

void keepModalDialogsAbove(QWidget* statusWindow) {
    new ModalDialogsAbove(statusWindow);
}

ProgressWindow::ProgressWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(QStringLiteral("Loading ..."), this)) {
    setObjectName(QStringLiteral("vornloading"));
    setWindowTitle(QStringLiteral("Loading"));
    m_label->setObjectName(QStringLiteral("loadtext"));
    setFixedSize(245, 30);
    setStyleSheet(QStringLiteral("#vornloading { border: 1px solid palette(dark); }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(m_label);
    setAutoFillBackground(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    keepModalDialogsAbove(this);
}

ProgressWindow::~ProgressWindow() {
    QApplication::restoreOverrideCursor();
}

void ProgressWindow::setText(const QString& text) {
    m_label->setText(text);
}

QString ProgressWindow::text() const {
    return m_label->text();
}

void ProgressWindow::changeEvent(QEvent* event) {
    // The window keeps the focus to itself while it is up: clicks into the main window
    // hand it straight back. A question asked during the work keeps it, and stays in front.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        QTimer::singleShot(0, this, [this] {
            if (QApplication::activeModalWidget())
                return;
            raise();
            activateWindow();
        });
    QWidget::changeEvent(event);
}

} // namespace platform
