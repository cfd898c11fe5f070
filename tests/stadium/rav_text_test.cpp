// The RAV exported text reader: its value helpers, Quorl's layout, and the files it refuses.
#include "stadium/RAVOps.h"
#include "stadium/fileOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/oif_fixtures.h"

#include <gtest/gtest.h>

using namespace stadium;
using oiftest::fixture;

namespace {

class RavText : public testsupport::ScriptedTest {};

} // namespace

// hexToLong treats lower-case letters as digit 0 that still shift: "0a0B" reads as 0, 0, 0, 11,
// giving 0x00B. The blank in " 80FF00" and the '-' in "-1" add no digit at all. The nine-digit row
// gives the same value as eight F's.
TEST(RavTextHelpers, HexToLongReadsUpperCaseOnly) {
    const struct {
        const char* text;
        std::uint32_t want;
    } cases[] = {{"80FF00", 0x80FF00},
                 {"C8C8C8", 0xC8C8C8},
                 {"00ff00", 0},
                 {" 80FF00", 0x80FF00},
                 {"-1", 1},
                 {"", 0},
                 {"FFFFFFFF", 0xFFFFFFFF},
                 {"1FFFFFFFF", 0xFFFFFFFF},
                 {"0a0B", 0x00B}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RAVOps::hexToLong(c.text), c.want);
    }
}

TEST(RavTextHelpers, ValuesAndTextsAfterTheFirstEquals) {
    // The number after the first '=' is read with blanks and tabs skipped. Reading stops at the
    // first character that cannot continue it, and a key with no number gives 0.
    EXPECT_EQ(RAVOps::valueAfterEquals("\tVERTEXES=12"), 12);
    EXPECT_EQ(RAVOps::valueAfterEquals("OBJECTS= \t2.5 objects"), 2.5);
    EXPECT_EQ(RAVOps::valueAfterEquals("NAME=rowb"), 0);
    EXPECT_EQ(RAVOps::valueAfterEquals("  -7.25e1"), -72.5); // no "=": the whole line
    EXPECT_EQ(RAVOps::valueAfterEquals("A=1=2"), 1);
    // textAfterEquals keeps everything after the first '=' as it stands, leading blank included,
    // and a line without '=' comes back whole.
    EXPECT_EQ(RAVOps::textAfterEquals("\t\tNAME= my seat"), " my seat");
    EXPECT_EQ(RAVOps::textAfterEquals("ORDER=0, 1=2"), "0, 1=2");
    EXPECT_EQ(RAVOps::textAfterEquals("no key"), "no key");
    EXPECT_EQ(RAVOps::textAfterEquals("NAME="), "");
}

// A half-count fixture shows the rounding: "3.5" gives 4, the same halves-to-even rule that turns
// "2.5" into 2.
TEST_F(RavText, ReadsQuorlsLayoutWithCrLfAndTabs) {
    const RavDocument doc = RAVOps::readRavText(fixture("rav_layout.txt"));
    EXPECT_EQ(doc.exmode, 29);
    ASSERT_EQ(doc.objectCount, 2); // "2.5": halves go to even
    ASSERT_EQ(doc.objects.size(), 2u);

    const RavObject& first = doc.objects[0];
    EXPECT_EQ(first.name, "stand front");
    ASSERT_EQ(first.vertexCount, 4); // "3.5"
    ASSERT_EQ(first.vertices.size(), 4u);
    const OIFVertex& v = first.vertices[0];
    EXPECT_EQ(v.x, 10.5f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.25f);
    EXPECT_EQ(v.u, 0.5f);
    EXPECT_EQ(v.v, 1.0f);
    // The six hex digits fill the low three bytes and the top byte is always 0xFF, so "80FF00"
    // reads as 0xFF80FF00.
    EXPECT_EQ(v.colour, 0xFF80FF00u);
    EXPECT_EQ(first.vertices[1].colour, 0xFF000000u); // lower-case letters count 0
    EXPECT_EQ(first.vertices[2].colour, 0xFFC8C8C8u);
    EXPECT_EQ(first.vertices[3].colour, 0xFF0A0B0Cu);
    ASSERT_EQ(first.textureCount, 1);
    EXPECT_EQ(first.textures[0].name, "rowb"); // no CR at the end
    EXPECT_EQ(first.textures[0].indexCount, 4);
    EXPECT_EQ(first.textures[0].indices, (std::vector<std::int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(first.textures[0].textureIndex, 0);

    const RavObject& second = doc.objects[1];
    // The leading blank after "NAME=" is kept, as textAfterEquals keeps it.
    EXPECT_EQ(second.name, " two entries");
    ASSERT_EQ(second.textures.size(), 2u);
    EXPECT_EQ(second.textures[0].name, "rowa");
    // An entry with ORDERCOUNT 0 has an empty index list, and the reader still goes on to the next
    // entry of the same object.
    EXPECT_EQ(second.textures[0].indexCount, 0);
    EXPECT_TRUE(second.textures[0].indices.empty());
    EXPECT_EQ(second.textures[1].indices, (std::vector<std::int16_t>{3, 2, 1, 0}));
}

TEST(RavTextParse, PositionsNotKeysDecide) {
    // Keys are not checked, LF-only lines read alike, and TEXTURES=0 lets the next object's
    // header follow at once.
    const std::vector<std::string> lines = {
        "MODE=31",      "COUNT=2",   "Object 0:", "\tNAME=empty", "\tVERTEXES=0",
        "\tTEXTURES=0", "Object 1:", "\tX=b",     "\tY=1",        "1,2,3,4,5,FF",
        "\tTEXTURES=1", "\t\tN=t",   "\t\tC=2.5", "\t\tO=7, 8.5"};
    const auto result = RAVOps::parseRavText(lines);
    ASSERT_TRUE(result.document) << result.error;
    const RavDocument& doc = *result.document;
    EXPECT_EQ(doc.exmode, 31);
    ASSERT_EQ(doc.objects.size(), 2u);
    EXPECT_TRUE(doc.objects[0].vertices.empty());
    EXPECT_TRUE(doc.objects[0].textures.empty());
    EXPECT_EQ(doc.objects[1].name, "b");
    // A colour item "FF" fills only the low byte, so with the fixed top byte it reads as
    // 0xFF0000FF.
    EXPECT_EQ(doc.objects[1].vertices[0].colour, 0xFF0000FFu);
    // "C=2.5" gives an index count of 2, and the two items 7 and 8.5 give 7 and 8.
    EXPECT_EQ(doc.objects[1].textures[0].indices, (std::vector<std::int16_t>{7, 8}));
}

// The exact message text is compared, so a change of wording in the parser fails these cases.
TEST(RavTextParse, RefusesTextThatDoesNotHoldItsCounts) {
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"ends_inside_vertices.txt", "The file ends after line 29, before vertex 2 of object 2."},
        {"ends_before_order.txt",
         "The file ends after line 45, before the ORDER line of texture entry 0 of object 3."},
        {"vertex_too_few_items.txt",
         "Line 18: a vertex line needs 6 items (x, y, z, u, v, colour), this one has 2."},
        {"order_shorter_than_count.txt",
         "Line 13: the ORDER list holds 3 indices where ORDERCOUNT gives 4."},
        {"negative_vertex_count.txt", "Line 16: \"-4\" is not a count from 0 to 32767."},
        {"object_count_beyond_16_bits.txt",
         "Line 2: \"40000\" is not an object count from 0 to 32767."},
        {"coordinate_beyond_float.txt", "Line 6: \"1e39\" does not fit a 32-bit float."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto lines = *fileOps::readTextLines(fixture(c.file));
        const auto result = RAVOps::parseRavText(lines);
        EXPECT_FALSE(result.document);
        EXPECT_EQ(result.error, c.error);
    }
    const auto empty = RAVOps::parseRavText({""});
    EXPECT_EQ(empty.error, "The file ends after line 1, before the OBJECTS line.");
    // ORDERCOUNT 2 matches the two items here, so only the signed 16-bit range of a vertex index
    // can refuse the 40000.
    const auto indexTooBig = RAVOps::parseRavText(
        {"EXMODE=29", "OBJECTS=1", "Object 0:", "\tNAME=a", "\tVERTEXES=0", "\tTEXTURES=1",
         "\t\tNAME=t", "\t\t\tORDERCOUNT=2", "\t\t\tORDER=1, 40000"});
    EXPECT_EQ(indexTooBig.error, "Line 9: \"40000\" is not a vertex number from -32768 to 32767.");
}

// readRavText turns a parse refusal into one message: the title, a fixed heading, the path and the
// parser's error, joined by CRLF, with the default document returned.
TEST_F(RavText, ARefusedFileIsReportedAndGivesAnEmptyDocument) {
    const auto file = fixture("vertex_too_few_items.txt");
    ui.expectMessage({"VORN Pitchwright",
                      "Invalid RAV text file!\r\n\r\n" + file.string() +
                          "\r\nLine 18: a vertex line needs 6 items (x, y, z, u, v, colour), "
                          "this one has 2.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    EXPECT_EQ(RAVOps::readRavText(file), RavDocument{});

    testsupport::TempDir dir;
    // A file that cannot be opened has its own message and also gives the default document.
    ui.expectMessage({"VORN Pitchwright",
                      "Cannot open the RAV text file\r\n" + (dir / "gone.txt").string(),
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    EXPECT_EQ(RAVOps::readRavText(dir / "gone.txt"), RavDocument{});
}
