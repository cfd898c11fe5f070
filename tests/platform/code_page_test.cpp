// Windows-1252 text from the files to and from UTF-8.
#include "platform/settings/CodePage.h"

#include <gtest/gtest.h>

using platform::ansiToUtf8;
using platform::displayToUtf8;
using platform::shownBytes;
using platform::utf8ToAnsi;

// Each case must convert both ways back to the exact same bytes. The final check runs all 256 byte
// values through, including bytes the code page leaves undefined, and each must come back
// unchanged.
TEST(CodePage, EveryByteIsOneCharacterAndComesBackUnchanged) {
    const struct {
        const char* name;
        std::string ansi;
        std::string utf8;
    } cases[] = {
        {"ASCII", "Stadium 1", "Stadium 1"},
        {"e acute", "Trib\xE9ne", "Trib\xC3\xA9ne"},
        {"euro sign", "\x80", "\xE2\x82\xAC"},
        {"quotes and dashes", "\x93x\x94\x96", "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x93"},
        {"undefined byte", "\x81", "\xC2\x81"},
        {"y diaeresis", "\xFF", "\xC3\xBF"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ansiToUtf8(c.ansi), c.utf8);
        // exact starts false, so a true result can only come from the converter.
        bool exact = false;
        EXPECT_EQ(utf8ToAnsi(c.utf8, &exact), c.ansi);
        EXPECT_TRUE(exact);
    }
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Runs every byte from 0 to 255 through both conversions, in one string.
    EXPECT_EQ(utf8ToAnsi(ansiToUtf8(all)), all);
}

TEST(CodePage, CharactersTheCodePageLacksBecomeQuestionMarks) {
    const struct {
        const char* name;
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {"L with stroke", "\xC5\x81od\xC5\xBE", "?od\x9E"},
        {"emoji", "a\xF0\x9F\x98\x80z", "a?z"},
        {"stray continuation byte", "a\x80z", "a?z"},
        {"cut sequence", "a\xC3", "a?"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // exact starts true, so only the converter can make it false. Each case holds at least one
        // sequence with no single byte in the code page.
        bool exact = true;
        // An invalid sequence becomes one question mark per byte. That is why the three bytes of
        // the surrogate give three question marks and the two bytes of the overlong slash give
        // two.
        EXPECT_EQ(utf8ToAnsi(c.utf8, &exact), c.ansi);
        EXPECT_FALSE(exact);
    }
}

TEST(CodePage, MessagesKeepUtf8PathsAndReadOtherBytesAsTheCodePage) {
    // A path from the file system (UTF-8) and a name from a file (Windows-1252) in one text.
    EXPECT_EQ(displayToUtf8("/home/Jos\xC3\xA9/a.rav: Trib\xE9ne \x80"),
              "/home/Jos\xC3\xA9/a.rav: Trib\xC3\xA9ne \xE2\x82\xAC");
    // A lone lead byte is not valid UTF-8. It is therefore read as one code-page byte and comes
    // out as a two-byte UTF-8 character.
    EXPECT_EQ(displayToUtf8("\xC3"), "\xC3\x83");
    // Text that is plain ASCII passes through unchanged.
    EXPECT_EQ(displayToUtf8("plain"), "plain");
}

TEST(CodePage, ShownTextTurnsControlBytesIntoBlanks) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string text;
        bool lineBreaks;
        std::string shown;
    } cases[] = {
        {"tag of four 0 bytes", "\0\0\0\0"s, false, "    "},
        {"tab and unit separator", "a\tb\x1F", false, "a b "},
        {"line breaks of a name", "a\r\nb", false, "a  b"},
        {"line breaks of a message kept", "a\r\nb\x01\n", true, "a\r\nb \n"},
        {"blank and above unchanged", " ~\x7F\x80\xFF", false, " ~\x7F\x80\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With lineBreaks off, CR and LF also become blanks. With it on they are kept, while other
        // control bytes still become blanks. Bytes from the blank upward, 7F included, pass
        // through.
        EXPECT_EQ(shownBytes(c.text, c.lineBreaks), c.shown);
    }
}
