// The progress window: created on show, destroyed on hide, as the editor's protocol expects.
#include "platform/qt/ProgressWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace platform {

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
    // hand it straight back.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        QTimer::singleShot(0, this, [this] {
            raise();
            activateWindow();
        });
    QWidget::changeEvent(event);
}

} // namespace platform
