// Page changes, the exit question and help of the wizards' frame.
#include "pitchwright/app/wizardFrame.h"

#include "pitchwright/app/twips.h"
#include "pitchwright/model/menuOps.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/DocumentViewer.h"
#include "platform/qt/WindowPlacement.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pitchwright {

QLabel* wizardText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Builds three empty pages, each with its own vertical layout for page() to fill, above a rule and
// the Help, Back, Next and Cancel bar. WA_DeleteOnClose deletes the frame once a close is
// accepted.
WizardFrame::WizardFrame(const char* objectName, const QString& caption, const char* helpTopic,
                         QWidget* parent)
    : QWidget(parent,
              platform::ownedWindowFlags(Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)),
      m_helpTopic(helpTopic) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    m_maintab = new QStackedWidget(this);
    m_maintab->setObjectName("maintab");
    // Exactly three pages exist: nextClicked and backClicked count on page indices 0 to 2.
    for (int n = 0; n < 3; ++n) {
        auto* pageWidget = new QWidget(m_maintab);
        new QVBoxLayout(pageWidget);
        m_maintab->addWidget(pageWidget);
    }
    const auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    auto* helpbut = button("helpbut", "&Help");
    m_backbut = button("backbut", "<  &Back");
    m_nextbut = button("nextbut", "&Next  >");
    auto* cancelbut = button("cancelbut", "&Cancel");
    // The frame opens on page 0, where there is nothing to go back to.
    m_backbut->setEnabled(false);
    auto* bar = new QHBoxLayout;
    bar->addWidget(helpbut);
    bar->addStretch();
    bar->addWidget(m_backbut);
    bar->addWidget(m_nextbut);
    bar->addWidget(cancelbut);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_maintab, 1);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    layout->addLayout(bar);
    connect(m_nextbut, &QPushButton::clicked, this, &WizardFrame::nextClicked);
    connect(m_backbut, &QPushButton::clicked, this, &WizardFrame::backClicked);
    // Cancel goes through close(), so closeEvent asks the exit question unless the wizard has
    // finished.
    connect(cancelbut, &QPushButton::clicked, this, &QWidget::close);
    connect(helpbut, &QPushButton::clicked, this,
            [this] { platform::showDocument(this, menuOps::helpTopicView(m_helpTopic)); });
}

// Adds a bold title and an optional word-wrapped subtitle to page n, then returns that page's
// layout so the caller can append its controls below them. The cast relies on the constructor
// having given every page a QVBoxLayout, and n must be 0 to 2.
QVBoxLayout* WizardFrame::page(int n, const QString& title, const QString& subtitle) {
    QWidget* pageWidget = m_maintab->widget(n);
    auto* layout = static_cast<QVBoxLayout*>(pageWidget->layout());
    auto* titleLabel = new QLabel(title, pageWidget);
    titleLabel->setObjectName("thetitle_" + QString::number(n));
    titleLabel->setFont(platform::derivedFont(titleLabel->font(), true));
    layout->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* subtitleLabel = wizardText(subtitle, pageWidget);
        subtitleLabel->setObjectName("subtitle_" + QString::number(n));
        layout->addWidget(subtitleLabel);
    }
    return layout;
}

int WizardFrame::currentPage() const {
    return m_maintab->currentIndex();
}

// On page 2 the button reads "Finished": it marks the wizard finished, so the close skips the exit
// question. Leaving page 1 needs applyOptions() to return true; otherwise the wizard stays on page
// 1. For example, Next on page 1 moves to page 2 only after applyOptions() succeeds, and the
// button then reads "&Finished".
void WizardFrame::nextClicked() {
    const int current = currentPage();
    if (current == 2) {
        m_finished = true;
        close();
        return;
    }
    if (current == 1 && !applyOptions())
        return;
    const int next = current + 1;
    m_maintab->setCurrentIndex(next);
    if (next == 2) {
        m_nextbut->setText("&Finished");
    } else {
        m_nextbut->setText("&Next  >");
        m_nextbut->setEnabled(true);
    }
    m_backbut->setEnabled(true);
}

void WizardFrame::backClicked() {
    // std::max keeps the index at 0 if Back is ever pressed on page 0.
    const int previous = std::max(currentPage() - 1, 0);
    m_maintab->setCurrentIndex(previous);
    m_backbut->setEnabled(previous != 0);
    m_nextbut->setEnabled(true);
    m_nextbut->setText("&Next  >");
}

// Until the wizard has finished, any answer but Yes ignores the close and leaves the wizard open
// on its page. An accepted close deletes the frame.
void WizardFrame::closeEvent(QCloseEvent* event) {
    if (!m_finished) {
        const auto answer = platform::current().messageBox(
            windowTitle().toStdString(), "Are you sure you want to exit the wizard?   ",
            platform::Icon::Question, platform::Buttons::YesNo);
        if (answer != platform::Answer::Yes) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

} // namespace pitchwright
