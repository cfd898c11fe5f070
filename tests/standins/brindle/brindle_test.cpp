// Brindle: the ".o" stand-in format, both conversions and the automation object's requests.
#include "standins/brindle/BrindleCore.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Fixtures for these tests live in the test data's standins folder.
fs::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "standins" / name;
}

// The reference OIF model. Converting it to .o gives stadium.o, and converting stadium.o back
// gives these bytes again.
const fs::path kModel = testsupport::testDataDir() / "stadium" / "merge_tags.oif";

// Each conversion returns an empty string on success and a reason otherwise. The last check shows
// that an empty payload is wrapped into 16 bytes.
TEST(BrindleFormat, OifToOToOifGivesTheSameBytes) {
    testsupport::TempDir dir;
    EXPECT_EQ(brindle::convertOifToO(kModel, dir / "model.o"), "");
    EXPECT_EQ(testsupport::readFile(dir / "model.o"), testsupport::readFile(fixture("stadium.o")));
    EXPECT_EQ(brindle::convertOToOif(dir / "model.o", dir / "back.oif"), "");
    EXPECT_EQ(testsupport::readFile(dir / "back.oif"), testsupport::readFile(kModel));
    EXPECT_EQ(brindle::wrapOFile("").size(), 16u);
}

// Each bad input must give a reason containing the expected text. The existing target must keep
// its old contents.
TEST(BrindleFormat, BadOFilesAreRefusedAndKeepTheTarget) {
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"bad_magic.o", "the .o file does not begin with OSTD"},
        {"bad_version.o", "the .o file has version 2, not 1"},
        {"bad_length.o", "the .o file's length field (601) does not fit its size (616 bytes)"},
        {"bad_crc.o", "the .o file's CRC does not match its contents"},
        {"truncated.o", "the .o file's length field (600) does not fit its size (613 bytes)"},
        {"not_oif_payload.o", "the model in the .o file is refused: Not a stadium OIF file."},
        {"static.fsh", "the .o file does not begin with OSTD"},
        {"missing.o", "is no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::TempDir dir;
        // An existing target is written first, so that the test can see it survive the refusal.
        testsupport::writeFile(dir / "old.oif", "old target");
        const auto why = brindle::convertOToOif(fixture(c.file), dir / "old.oif");
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(testsupport::readFile(dir / "old.oif"), "old target");
        // The folder must hold exactly one entry: the old target, with nothing else left behind by
        // the conversion.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
    // A file that starts with OiFF but is no valid model is refused in the other direction too,
    // and no .o file is created.
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "bad.oif", "OiFF but not a model");
    EXPECT_EQ(brindle::convertOifToO(dir / "bad.oif", dir / "x.o"),
              "the OIF file is refused: Invalid OIF file!");
    EXPECT_FALSE(fs::exists(dir / "x.o"));
}

// Runs requests through one automation object and returns the replies.
std::vector<std::string> replies(brindle::Automation& a, const std::vector<std::string>& lines) {
    // The requests go to one object in order, because it keeps its state from one request to the
    // next.
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(a.handle(line));
    return out;
}

// The target folder has a blank in its name, to show that a path with spaces passes through a SET
// request whole.
TEST(BrindleAutomation, OToOifInTheWizardsOrder) {
    testsupport::TempDir dir;
    const auto target = dir / "with blank" / "out.oif";
    fs::create_directory(dir / "with blank");
    brindle::Automation a;
    EXPECT_EQ(replies(a, {"SET WizIns.optConverttoOIF.value true", "CALL WizIns.GotoNextSlide",
                          "CALL WizIns.LoadPlugin quillmoor",
                          "SET WizIns.txtExpO " + fixture("stadium.o").string(),
                          "SET WizIns.txtExpOIF " + target.string(), "CALL WizIns.GotoNextSlide",
                          "GET WizIns.cmdNext.Enabled", "SET WizIns.cmdNext.Enabled false",
                          "CALL WizIns.Hide", "GET WizIns.LastSuccess",
                          "GET WizIns.txtExpProgress.text"}),
              (std::vector<std::string>{"OK", "OK", "OK", "OK", "OK", "OK", "VALUE true", "OK",
                                        "OK", "VALUE true", "VALUE Conversion finished."}));
    EXPECT_EQ(testsupport::readFile(target), testsupport::readFile(kModel));
}

// After ShowWizard, the first read of cmdNext.Enabled answers false and the next one answers true.
TEST(BrindleAutomation, OifToOShowsNextDisabledOnceAfterShowWizard) {
    testsupport::TempDir dir;
    brindle::Automation a;
    EXPECT_EQ(
        replies(a, {"SET WizIns.optConverttoO.value true", "CALL WizIns.GotoNextSlide",
                    "CALL WizIns.LoadPlugin quillmoor", "SET WizIns.txtImpOIF " + kModel.string(),
                    "SET WizIns.txtImpO " + (dir / "out.o").string(), "CALL WizIns.GotoNextSlide",
                    "SET WizIns.optOFileAttached.value true", "CALL ShowWizard",
                    "GET WizIns.cmdNext.Enabled", "GET WizIns.cmdNext.Enabled",
                    "GET WizIns.LastSuccess"}),
        (std::vector<std::string>{"OK", "OK", "OK", "OK", "OK", "OK", "OK", "OK", "VALUE false",
                                  "VALUE true", "VALUE true"}));
    EXPECT_EQ(testsupport::readFile(dir / "out.o"), testsupport::readFile(fixture("stadium.o")));
}

// The plug-in "other" makes the conversion fail, so LastSuccess reads false, the progress text
// gives the reason and the old target is kept. The later requests check the errors for a bad
// value, a read-only member, unknown members and unknown requests, including an empty one.
TEST(BrindleAutomation, FailuresAndBadRequests) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "old.oif", "old");
    brindle::Automation a;
    const auto r = replies(
        a, {"SET WizIns.optConverttoOIF.value true", "CALL WizIns.GotoNextSlide",
            "CALL WizIns.LoadPlugin other", "SET WizIns.txtExpO " + fixture("stadium.o").string(),
            "SET WizIns.txtExpOIF " + (dir / "old.oif").string(), "CALL WizIns.GotoNextSlide",
            "GET WizIns.LastSuccess", "GET WizIns.txtExpProgress.text",
            "SET WizIns.optConverttoOIF.value yes", "SET WizIns.LastSuccess true",
            "GET WizIns.nothing", "CALL WizIns.Explode", "PING", "",
            "SET WizIns.txtExpO a\\\\b\\r\\nc", "GET WizIns.txtExpO"});
    // Replies 0 to 5 are the OK answers to the setup requests and are not checked.
    EXPECT_EQ(r[6], "VALUE false");
    EXPECT_EQ(r[7], "VALUE Conversion failed: the plug-in \"other\" cannot convert .o files; "
                    "\"quillmoor\" can");
    EXPECT_EQ(r[8], "ERROR WizIns.optConverttoOIF.value takes true or false");
    EXPECT_EQ(r[9], "ERROR WizIns.LastSuccess cannot be set");
    EXPECT_EQ(r[10], "ERROR unknown member WizIns.nothing");
    EXPECT_EQ(r[11], "ERROR unknown member WizIns.Explode");
    EXPECT_EQ(r[12], "ERROR unknown request PING");
    EXPECT_EQ(r[13], "ERROR unknown request ");
    // Backslash sequences in a value are stored as written and returned unchanged, not turned into
    // control characters.
    EXPECT_EQ(r[15], "VALUE a\\\\b\\r\\nc");
    EXPECT_EQ(testsupport::readFile(dir / "old.oif"), "old");
}

TEST(BrindleAutomation, ServesLinesUntilTheInputEnds) {
    // Lines may end in CRLF or LF, and each gives one reply. Before any conversion,
    // cmdNext.Enabled is true and LastSuccess is false. The call returns 0 when the input ends.
    std::istringstream in("GET WizIns.cmdNext.Enabled\r\nGET WizIns.LastSuccess\nnonsense\n");
    std::ostringstream out;
    EXPECT_EQ(brindle::runAutomation(in, out), 0);
    EXPECT_EQ(out.str(), "VALUE true\nVALUE false\nERROR unknown request nonsense\n");
}

} // namespace
