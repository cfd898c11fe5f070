// The wait window: its text, its Cancel button and how it is given up.
#include "platform/qt/WaitWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

WaitWindow::WaitWindow(const QString& title, const QString& text, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      m_label(new QLabel(text, this)), m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("vornwait"));
    setWindowTitle(title);
    // Application-modal: no window of the program takes a click or a key meanwhile, and none
    // is replayed once the wait is over.
    setWindowModality(Qt::ApplicationModal);
    // A screen reader reads what the wait is for as the window opens.
    setAccessibleName(title);
    setAccessibleDescription(text);
    m_label->setObjectName(QStringLiteral("waittext"));
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setMinimumWidth(320);
    m_cancel->setObjectName(QStringLiteral("cancelbut"));
    // Enter gives the wait up as Esc does: the window has no other answer.
    m_cancel->setDefault(true);
    m_cancel->setAutoDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(this, &QDialog::rejected, this, [this] { m_cancelled = true; });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_cancel->setFocus();
}

QString WaitWindow::text() const {
    return m_label->text();
}

} // namespace platform
