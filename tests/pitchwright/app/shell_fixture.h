// The main window under test: a program folder of its own, a scripted platform that records
// program starts, and helpers to drive modal dialogs and menus.
#pragma once

#include "pitchwright/app/PreviewSystem.h"
#include "pitchwright/app/vorn.h"
#include "tests/common/test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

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

} // namespace shelltest
