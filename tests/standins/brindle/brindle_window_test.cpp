// Brindle's window: both conversions from its boxes and buttons, and its status line.
#include "standins/brindle/BrindleWindow.h"
#include "tests/common/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Drives the window through its named child widgets, as a user would, without showing it.
TEST(BrindleWindow, ConvertsBothWaysFromItsBoxes) {
    testsupport::TempDir dir;
    const auto model = testsupport::testDataDir() / "stadium" / "merge_tags.oif";
    brindle::BrindleWindow window;
    EXPECT_EQ(window.windowTitle(), "Brindle");
    // Looks up a box by object name. A missing box records a failure and returns null, so the
    // caller decides whether to stop.
    const auto box = [&window](const char* name) {
        auto* edit = window.findChild<QLineEdit*>(name);
        EXPECT_NE(edit, nullptr) << name;
        return edit;
    };
    auto* status = window.findChild<QLabel*>("txtExpProgress");
    ASSERT_NE(status, nullptr);
    // Each of the four boxes needs a label whose buddy it is.
    for (const char* name : {"txtExpO", "txtExpOIF", "txtImpOIF", "txtImpO"}) {
        auto* edit = box(name);
        ASSERT_NE(edit, nullptr);
        bool labelled = false;
        for (auto* label : window.findChildren<QLabel*>())
            labelled = labelled || label->buddy() == edit;
        EXPECT_TRUE(labelled) << name;
    }

    box("txtImpOIF")->setText(QString::fromStdString(model.string()));
    box("txtImpO")->setText(QString::fromStdString((dir / "a model.o").string()));
    // The .o conversion reads the txtImpOIF and txtImpO boxes and writes the .o file named there.
    window.findChild<QPushButton*>("cmdConvertToO")->click();
    EXPECT_EQ(status->text(), "Conversion finished.");
    EXPECT_EQ(testsupport::readFile(dir / "a model.o"),
              testsupport::readFile(testsupport::testDataDir() / "standins" / "stadium.o"));

    box("txtExpO")->setText(QString::fromStdString((dir / "a model.o").string()));
    box("txtExpOIF")->setText(QString::fromStdString((dir / "back.oif").string()));
    // The .o-to-OIF conversion reads txtExpO and txtExpOIF and must give back the original model's
    // bytes.
    window.findChild<QPushButton*>("cmdConvertToOIF")->click();
    EXPECT_EQ(testsupport::readFile(dir / "back.oif"), testsupport::readFile(model));

    box("txtExpO")->setText(
        QString::fromStdString((testsupport::testDataDir() / "standins" / "bad_crc.o").string()));
    // convert(true) runs the conversion from the txtExpO and txtExpOIF boxes. It returns false on
    // failure and puts the reason in the status line.
    EXPECT_FALSE(window.convert(true));
    EXPECT_EQ(status->text(), "Conversion failed: the .o file's CRC does not match its contents");
    box("txtExpOIF")->clear();
    // An empty target box is refused with its own message.
    EXPECT_FALSE(window.convert(true));
    EXPECT_EQ(status->text(), "Conversion failed: a source and a target are needed");
}

TEST(BrindleProgram, WrongArgumentsGiveTheUsage) {
    // An argument other than /run or /automation gives exit code 2 and the usage line.
    const auto r = testsupport::runProgram(testsupport::binDir() / "brindle", {"/bogus"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "usage: brindle [/run | /automation]\n");
}

} // namespace
