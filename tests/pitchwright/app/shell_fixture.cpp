// The main window fixture.
#include "tests/pitchwright/app/shell_fixture.h"

#include "skarp/AtlasBitmap.h"
#include "stadium/OIFOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/threeds_builder.h"

#include <QAction>
#include <cstdlib>

namespace shelltest {

// A platform call that no script expects is reported as a failure without stopping the test. The
// constructor body runs after every member is built, so home already has its folder here. The
// earlier PITCHWRIGHT_HOME is kept so the destructor can put it back.
ShellTest::ShellTest() {
    ui.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
    ui.recordStarts = true;
    if (const char* old = std::getenv("PITCHWRIGHT_HOME")) {
        m_hadHome = true;
        m_oldHome = old;
    }
    ::setenv("PITCHWRIGHT_HOME", home.path().c_str(), 1);
}

// The window goes first, while PITCHWRIGHT_HOME still names the test folder and before the members
// are destroyed. The variable is then restored, or removed if it was unset, so the next test
// starts with the same environment.
ShellTest::~ShellTest() {
    m_window.reset();
    if (m_hadHome)
        ::setenv("PITCHWRIGHT_HOME", m_oldHome.c_str(), 1);
    else
        ::unsetenv("PITCHWRIGHT_HOME");
}

// An answer that is still queued at the end fails the test.
void ShellTest::TearDown() {
    EXPECT_EQ(ui.pending(), 0u) << "scripted questions were never asked";
}

void ShellTest::config(const std::string& text) {
    testsupport::writeFile(home / "config.ini", text);
}

// The window is created lazily, so a test can write config.ini first. Program ends are recorded in
// ended instead of being carried out. previews points into the preview system that the window
// owns: it is null until the first call and is set again each time a window is made.
pitchwright::vorn& ShellTest::window() {
    if (!m_window) {
        m_window = std::make_unique<pitchwright::vorn>();
        m_window->setEndProgram([this](int code) { ended.push_back(code); });
        auto counting = std::make_unique<CountingPreviews>();
        previews = counting.get();
        m_window->setPreviewSystem(std::move(counting));
    }
    return *m_window;
}

// ASSERT_NE returns from this function on failure, so a missing name is reported and nothing is
// triggered.
void ShellTest::trigger(const char* name) {
    QAction* action = window().action(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
}

stadium::OIFFile partsModel(int n) {
    auto model = stadium::OIFOps::newEmptyOif();
    for (int i = 0; i < n; ++i) {
        stadium::OIFPart part;
        part.name = "Part " + std::to_string(i);
        part.texture = "tp00";
        stadium::OIFOps::appendOifPart(part, model);
    }
    return model;
}

bool showsStart(QLineEdit* box) {
    box->grab(); // a box works out how far it is scrolled when it is drawn
    const QRect inside = box->contentsRect();
    return box->cursorPositionAt(QPoint(inside.left() + 1, inside.center().y())) == 0;
}

bool widerThan(QLineEdit* box, const QString& text) {
    return box->fontMetrics().horizontalAdvance(text) > box->contentsRect().width();
}

void linkGuide(const std::filesystem::path& home) {
    std::filesystem::create_directory_symlink(testsupport::sourceDir() / "pitchwright" / "help",
                                              home / "help");
}

void writeWallModel(const std::filesystem::path& folder) {
    // std::string("wall") + '\0' keeps the terminating zero as a byte of the chunk. A std::string
    // built from a literal ending in "\0" would drop it.
    const std::string material = threedstest::chunk(
        0xAFFF,
        threedstest::chunk(0xA000, std::string("wall") + '\0') +
            threedstest::chunk(0xA200, threedstest::chunk(0xA300, std::string("a.bmp") + '\0')));
    testsupport::writeFile(
        folder / "model.3ds",
        threedstest::file3ds(
            material + threedstest::meshObject("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                               {{0, 0}, {1, 0}, {1, 1}}, {{0, 1, 2}}, "wall")));
    // The pixel vector must hold width × height values, here 64 × 32 = 2048.
    const auto bytes = skarp::buildBmp24(64, 32, std::vector<std::uint32_t>(64 * 32, 0xFF0000));
    testsupport::writeFile(folder / "tex" / "a.bmp", std::string(bytes.begin(), bytes.end()));
}

} // namespace shelltest
