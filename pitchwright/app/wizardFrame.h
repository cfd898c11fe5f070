// The frame the lighting and transformation wizards share: three pages changed only by Next and
// Back, Cancel with the exit question, Help on the wizard's topic.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pitchwright {

/// A three-page wizard window (not modal). Next on page 1 runs applyOptions() and goes on to
/// page 2 when it returns true; "&Finished" on page 2 closes without a question; any other way
/// of closing asks first.
class WizardFrame : public QWidget {
    Q_OBJECT
public:
    int currentPage() const;
    bool finished() const { return m_finished; }

protected:
    WizardFrame(const char* objectName, const QString& caption, const char* helpTopic,
                QWidget* parent);
    /// The layout of page n (0 to 2), with its title (and subtitle, unless empty) already in it.
    QVBoxLayout* page(int n, const QString& title, const QString& subtitle = {});
    /// What Next on page 1 does; false stays on page 1 (nothing was applied).
    virtual bool applyOptions() = 0;
    void closeEvent(QCloseEvent* event) override;

private:
    void nextClicked();
    void backClicked();

    const char* m_helpTopic;
    bool m_finished = false;
    QStackedWidget* m_maintab = nullptr;
    QPushButton *m_nextbut = nullptr, *m_backbut = nullptr;
};

/// A label that wraps, for the pages' texts.
QLabel* wizardText(const QString& text, QWidget* parent);

} // namespace pitchwright
