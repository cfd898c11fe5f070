// The main window under test: a program folder of its own, a scripted platform that records
// program starts, and helpers to drive modal dialogs and menus.
#pragma once

#include "pitchwright/app/PreviewSystem.h"
#include "pitchwright/app/vorn.h"
#include "tests/common/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

/// A scripted platform that also lets a test look at the windows when a question comes.
class ObservingPlatform final : public platform::ScriptedPlatform {
public:
    std::function<void(const std::string& title)> onQuestion;
    platform::Answer messageBox(std::string_view title, std::string_view text, platform::Icon icon,
                                platform::Buttons buttons) override {
        if (onQuestion)
            onQuestion(std::string(title));
        return ScriptedPlatform::messageBox(title, text, icon, buttons);
    }
};

/// Counts the preview calls that pass the gate.
class CountingPreviews final : public pitchwright::PreviewSystem {
public:
    int previews = 0, parts = 0, views = 0;
    /// Runs at each preview refresh, as the previews' own work would (a window activated, a
    /// failure told).
    std::function<void()> onRefresh;
    void refreshPreviews(const stadium::OIFFile&, const stadium::SceneSettings&,
                         const pitchwright::PreviewViews&) override {
        ++previews;
        if (onRefresh)
            onRefresh();
    }
    void refreshPreviewParts() override { ++parts; }
    void showViews() override { ++views; }
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest();
    ~ShellTest() override;
    void TearDown() override;

    /// Writes config.ini of the program folder (lines of "[Section]" and "key=value").
    void config(const std::string& text);
    /// The main window, created on the first call (its load reads config.ini and the registry).
    pitchwright::vorn& window();
    /// Triggers a menu item or toolbar button by object name.
    void trigger(const char* name);

    ObservingPlatform ui;
    testsupport::TempDir home;
    std::unique_ptr<pitchwright::vorn> m_window;
    std::vector<int> ended; // codes passed to endProgram
    CountingPreviews* previews = nullptr;

private:
    platform::ScopedPlatform m_scope{ui};
    std::string m_oldHome;
    bool m_hadHome = false;
};

/// A model of n parts named "Part 0", "Part 1", ... with tag "tp00".
stadium::OIFFile partsModel(int n);

/// Puts the user guide of the sources into the program folder `home` (as help/, a link), so the
/// Help commands find their pages there.
void linkGuide(const std::filesystem::path& home);

/// Writes `model.3ds` (one triangle of the material "wall", textured "a.bmp") and its 64 x 32
/// red texture `tex/a.bmp` into `folder`, a source for the stadium importer.
void writeWallModel(const std::filesystem::path& folder);

/// True when the box shows the start of its text: drawn as the user sees it, its first
/// character stands at its left edge (a box given text with the cursor at the end is scrolled
/// to the end when the text is wider than the box).
bool showsStart(QLineEdit* box);

/// True when the text is wider than the box can show at once.
bool widerThan(QLineEdit* box, const QString& text);

/// Runs `drive` on the modal dialog of type Dialog once it is up.
template <class Dialog>
void whenShown(std::function<void(Dialog*)> drive) {
    QTimer::singleShot(0, [drive] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no modal dialog is up";
        drive(dialog);
    });
}

/// What a test does with one real dialog of the program's.
using DialogStep = std::function<void(QDialog*)>;

/// Clicks the button of a message box.
inline DialogStep answer(QMessageBox::StandardButton button) {
    return [button](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        box->button(button)->click();
    };
}

/// Saves under `target` in a file dialog: types its full path into the name box and clicks
/// Save, as a user does. (QFileDialog::selectFile() leaves the box alone while it has the
/// keyboard, which it has once the dialog is active, so it cannot stand in for the typing.)
inline DialogStep saveAs(const std::filesystem::path& target) {
    return [target](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(target.string()));
        QPushButton* save = files->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
        ASSERT_TRUE(save->isEnabled()) << "the file dialog refuses " << target;
        save->click();
        EXPECT_FALSE(files->isVisible()) << "the file dialog stayed open on " << target;
    };
}

/// While alive, answers each modal dialog that comes up with the next of `steps` and notes the
/// object name of its owner ("none" for none); a dialog past the last step is rejected.
/// `before` runs just before each step, `after` just after it with the window the dialog
/// belonged to (the moment the window manager hands the focus on).
class DialogAnswers {
public:
    DialogAnswers(std::vector<DialogStep> steps, std::function<void(QDialog*)> before,
                  std::function<void(QWindow* owner)> after)
        : m_steps(std::move(steps)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this, before, after] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            const QWidget* owner = dialog->parentWidget();
            m_owners.push_back(owner ? owner->objectName().toStdString() : "none");
            if (m_owners.size() > m_steps.size()) {
                dialog->reject();
                return;
            }
            if (before)
                before(dialog);
            QWindow* const ownerWindow = dialog->windowHandle()->transientParent();
            m_steps[m_owners.size() - 1](dialog);
            if (after)
                after(ownerWindow);
        });
        m_poll.start(10);
    }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    /// The owners of the dialogs met so far, in turn.
    const std::vector<std::string>& owners() const { return m_owners; }
    /// True once every step has had its dialog.
    bool done() const { return m_owners.size() >= m_steps.size(); }

private:
    std::vector<DialogStep> m_steps;
    std::vector<std::string> m_owners;
    QTimer m_poll;
};

} // namespace shelltest
