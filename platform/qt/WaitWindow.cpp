// The wait window: its text, its Cancel button and how it is given up.
#include "platform/qt/WaitWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace platform {

namespace {

// What the window's frame and the layout's margins take of the screen's width, in pixels.
constexpr int kFrameAndMargins = 48;

} // namespace

WaitWindow::WaitWindow(const QString& title, const QString& text, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      m_text(text), m_label(new QLabel(text, this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("vornwait"));
    setWindowTitle(title);
    // Application-modal: no window of the program takes a click or a key meanwhile, and none
    // is replayed once the wait is over.
    setWindowModality(Qt::ApplicationModal);
    // A screen reader reads what the wait is for as the window opens.
    setAccessibleName(title);
    setAccessibleDescription(text);
    m_label->setObjectName(QStringLiteral("waittext"));
    // The lines as given, so that a path stays whole: word wrapping would break it at a "-" or
    // a "/" inside a name. Only a line wider than the screen is broken, between names.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setMinimumWidth(320);
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        m_label->setText(fitLines(text, m_label->fontMetrics(),
                                  screen->availableGeometry().width() - kFrameAndMargins));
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
    return m_text;
}

QString fitLines(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) <= width) {
            out << line;
            continue;
        }
        // Pieces that each end after a "/" or a blank; a line takes as many as fit.
        QStringList pieces;
        qsizetype start = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) == QLatin1Char('/') || line.at(i) == QLatin1Char(' ')) {
                pieces << line.mid(start, i + 1 - start);
                start = i + 1;
            }
        }
        if (start < line.size())
            pieces << line.mid(start);
        QString current;
        for (const QString& piece : pieces) {
            if (!current.isEmpty() && metrics.horizontalAdvance(current + piece) > width) {
                out << current;
                current.clear();
            }
            current += piece;
        }
        out << current;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace platform
