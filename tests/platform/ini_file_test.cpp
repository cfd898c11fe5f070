// config.ini reading and writing with the profile-string rules.
#include "platform/settings/IniFile.h"
#include "tests/common/test_support.h"

using platform::readIniString;
using platform::writeIniString;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// The cases show that section and key names match regardless of case, that spaces around a key and
// its value are dropped, and that surrounding double quotes are stripped. A key missing from its
// section, a missing section and a missing file all read as an empty string rather than failing.
TEST(IniFile, ReadsValuesByCaseInsensitiveNames) {
    TempDir dir;
    writeFile(dir / "c.ini", "; comment\r\n[Startup]\r\nMaximise=1\r\n  NewProj = 0 \r\n"
                             "[Pitchwright]\r\nStarter=\"quoted\"\r\n");
    const struct {
        const char *section, *key, *want;
    } cases[] = {
        {"Startup", "Maximise", "1"},         {"startup", "NEWPROJ", "0"},
        {"Pitchwright", "Starter", "quoted"}, {"Pitchwright", "Maximise", ""},
        {"Missing", "Maximise", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(readIniString(c.section, c.key, dir / "c.ini"), c.want);
    }
    EXPECT_EQ(readIniString("Startup", "Maximise", dir / "none.ini"), "");
}

TEST(IniFile, LongValuesAreCutAt254Characters) {
    TempDir dir;
    writeFile(dir / "c.ini", "[S]\nK=" + std::string(300, 'x') + "\n");
    // A 300-character value comes back as its first 254 characters, so over-long values are cut,
    // not refused.
    EXPECT_EQ(readIniString("S", "K", dir / "c.ini"), std::string(254, 'x'));
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherLineByteForByte) {
    TempDir dir;
    const std::string before = "; keep me\r\n[Startup]\r\nMaximise=0\r\nNewProj=1\r\n\r\n"
                               "[Previews]\r\nZoomAmount=5\r\n";
    writeFile(dir / "c.ini", before);
    // The replaced key takes the spelling passed here, lower-case "maximise", while the section
    // header keeps its own; every other line keeps its CRLF ending.
    ASSERT_TRUE(writeIniString("startup", "maximise", dir / "c.ini", "1"));
    EXPECT_EQ(readFile(dir / "c.ini"), "; keep me\r\n[Startup]\r\nmaximise=1\r\nNewProj=1\r\n\r\n"
                                       "[Previews]\r\nZoomAmount=5\r\n");
    // A key new to an existing section goes after that section's last key and before the blank
    // line that separates it from the next section.
    ASSERT_TRUE(writeIniString("Startup", "Added", dir / "c.ini", "x"));
    EXPECT_EQ(readFile(dir / "c.ini"),
              "; keep me\r\n[Startup]\r\nmaximise=1\r\nNewProj=1\r\nAdded=x\r\n\r\n"
              "[Previews]\r\nZoomAmount=5\r\n");
    // A new section is checked only by reading it back, so its place in the file is left open; the
    // earlier section must still read.
    ASSERT_TRUE(writeIniString("New", "Key", dir / "c.ini", "v"));
    EXPECT_EQ(readIniString("New", "Key", dir / "c.ini"), "v");
    EXPECT_EQ(readIniString("Previews", "ZoomAmount", dir / "c.ini"), "5");
}

TEST(IniFile, WritingCreatesTheFile) {
    TempDir dir;
    ASSERT_TRUE(writeIniString("Pitchwright", "Starter", dir / "new.ini", "0"));
    // A file created from nothing gets bare LF line endings.
    EXPECT_EQ(readFile(dir / "new.ini"), "[Pitchwright]\nStarter=0\n");
    // A write into a directory that does not exist returns false; no directories are made.
    EXPECT_FALSE(writeIniString("S", "K", dir / "no" / "such" / "c.ini", "v"));
}
