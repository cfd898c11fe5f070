// OIF reader and writer against hand-made fixtures (see tests/data/stadium).
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/oif_fixtures.h"

#include <gtest/gtest.h>

using namespace stadium;
using platform::Buttons;
using platform::Icon;

using oiftest::fixture;
using oiftest::longAt;

namespace {

// Fixtures are read as strings, so written bytes are turned into a string for direct comparison.
std::string textOf(const binaryOps::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// These are the messages the scripted platform must see when the reader refuses a file. A file of
// another type gets the second, longer message.
const platform::ScriptedPlatform::Message kInvalid{"VORN Pitchwright", "Invalid OIF file!",
                                                   Icon::Exclamation, Buttons::Ok};
const platform::ScriptedPlatform::Message kNotStadium{
    "VORN Pitchwright", "Not a stadium OIF file.\r\n\r\nInvalid OIF file type!", Icon::Exclamation,
    Buttons::Ok};

// The fixture provides ui, a scripted platform that records progress calls, window pumps and
// expected messages.
class OifFile : public testsupport::ScriptedTest {};

} // namespace

TEST_F(OifFile, ReadsAOnePartStadium) {
    const OIFFile model = readOifFile(fixture("stadium_one_part.oif"));
    EXPECT_EQ(model.fileType, "OIF1");
    EXPECT_EQ(model.header.magic, "OiFF");
    EXPECT_EQ(model.header.version, 1);
    EXPECT_EQ(model.header.fileType, 1);
    // 168 = 24 header bytes + 40 part-header bytes + 4 vertices × 24 + 4 indices × 2.
    EXPECT_EQ(model.header.fileSize, 168);
    EXPECT_EQ(model.header.partCount, 1);
    ASSERT_EQ(model.parts.size(), 1u);
    const OIFPart& part = model.parts[0];
    // The name is kept as its whole 28-byte field, trailing spaces included.
    EXPECT_EQ(part.name.view(), "Stadium" + std::string(21, ' '));
    EXPECT_EQ(part.texture, "tpxx");
    EXPECT_EQ(part.vertexCount, 4);
    EXPECT_EQ(part.indexCount, 4);
    ASSERT_EQ(part.vertices.size(), 4u);
    EXPECT_EQ(part.vertices[3], (OIFVertex{520, 300, -2.5f, 0x80FFFFFF, 1, 0}));
    EXPECT_EQ(part.vertices[2].colour, 0xFF808080u);
    EXPECT_EQ(part.indices, (std::vector<std::int16_t>{0, 1, 2, 3}));
    EXPECT_TRUE(model.trailer.empty());
    EXPECT_EQ(ui.progressLog, (std::vector<std::string>{"show:Loading OIF file...", "hide"}));
    EXPECT_GT(ui.pumps, 0) << "window events run while the parts are read";
}

TEST_F(OifFile, WritesTheFileItRead) {
    const std::string original = testsupport::readFile(fixture("stadium_one_part.oif"));
    const OIFFile model = readOifFile(fixture("stadium_one_part.oif"));
    // Clearing the log leaves only the two writes' progress entries.
    ui.progressLog.clear();
    const auto first = buildOifBytes(model);
    EXPECT_EQ(textOf(first), original);
    EXPECT_EQ(textOf(buildOifBytes(model)), textOf(first)) << "two writes, two equal files";
    EXPECT_EQ(ui.progressLog, (std::vector<std::string>{"show:Saving OIF file ...", "hide",
                                                        "show:Saving OIF file ...", "hide"}));
}

TEST_F(OifFile, NamesAndTags) {
    const OIFFile model = readOifFile(fixture("names_and_tags.oif"));
    ASSERT_EQ(model.parts.size(), 4u);
    const struct {
        std::string name, tag;
        std::int32_t vertices, indices;
    } want[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01", "tp00", 4, 4}, // full name; tag of spaces
        {"Roof", "tp00", 0, 0},                         // junk after the 0; tag of 0 bytes
        {"  Two lead", "ab  ", 4, 3},                   // short tag is padded
        {"", " abc", 4, 5},                             // a leading space stays
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const OIFPart& part = model.parts[i];
        EXPECT_EQ(part.name, want[i].name);
        EXPECT_EQ(part.texture.view(), want[i].tag);
        EXPECT_EQ(part.vertexCount, want[i].vertices);
        EXPECT_EQ(part.indexCount, want[i].indices);
        EXPECT_EQ(part.vertices.size(), static_cast<std::size_t>(want[i].vertices));
        EXPECT_EQ(part.indices.size(), static_cast<std::size_t>(want[i].indices));
    }

    // Written back: the full name without a 0 byte, the rest of a name field as a 0 byte and
    // spaces whatever the file held, leading spaces dropped, tags as held.
    const std::string bytes = textOf(buildOifBytes(model));
    // The first part ends at 24 + 40 + 96 + 8 = 168. Part 2 has no vertices or indices, so part 3
    // starts just 40 bytes later.
    const std::size_t part2 = 24 + 40 + 4 * 24 + 4 * 2;
    const std::size_t part3 = part2 + 40;
    // A 28-character name fills its field with no 0 byte, and the tag follows at once.
    EXPECT_EQ(bytes.substr(24, 32), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01tp00");
    // "Roof" plus a 0 byte plus 23 spaces makes 28 bytes, whatever junk the file held after the 0.
    EXPECT_EQ(bytes.substr(part2, 32), std::string("Roof\0", 5) + std::string(23, ' ') + "tp00");
    EXPECT_EQ(bytes.substr(part3, 32),
              std::string("Two lead\0", 9) + std::string(19, ' ') + "ab  ");
    // The size field at offset 8 is rewritten to the real length of what was written.
    EXPECT_EQ(longAt(bytes, 8), static_cast<std::int32_t>(bytes.size()));
    const OIFFile again = readOifBytes(buildOifBytes(model));
    // Reading the written file back shows the leading spaces gone from the name, while a tag's
    // leading space survives.
    EXPECT_EQ(again.parts[2].name, "Two lead");
    EXPECT_EQ(again.parts[3].texture, " abc");
    EXPECT_EQ(again.parts[3].indices, model.parts[3].indices);
}

TEST_F(OifFile, TrailerIsKeptAndWrittenOnlyWithLong12) {
    const std::string with = testsupport::readFile(fixture("trailer_long12_5.oif"));
    const OIFFile kept = readOifFile(fixture("trailer_long12_5.oif"));
    EXPECT_EQ(kept.trailer.size(), 100u);
    // With long12 at 5, the 100-byte trailer is written back unchanged.
    EXPECT_EQ(kept.header.long12, 5);
    EXPECT_EQ(kept.header.long16, -7);
    EXPECT_EQ(textOf(buildOifBytes(kept)), with) << "byte for byte";

    const std::string without = testsupport::readFile(fixture("trailer_long12_0.oif"));
    const OIFFile dropped = readOifFile(fixture("trailer_long12_0.oif"));
    // With long12 at 0 the trailer is still read (its last byte is 99) but not written, so the
    // output is 100 bytes shorter and its size field follows.
    ASSERT_EQ(dropped.trailer.size(), 100u);
    EXPECT_EQ(dropped.trailer[99], 99);
    const std::string written = textOf(buildOifBytes(dropped));
    EXPECT_EQ(written.size(), without.size() - 100);
    EXPECT_EQ(longAt(written, 8), static_cast<std::int32_t>(written.size()));
    // The comparison starts at 24 to skip the header, whose size field differs.
    EXPECT_EQ(written.substr(24), without.substr(24, written.size() - 24));
}

TEST_F(OifFile, EmptyModelWritesTheBareHeader) {
    const std::string empty = textOf(buildOifBytes(OIFFile{}));
    // The header is "OiFF", four zero bytes for version and type, size 24 (0x18), then twelve zero
    // bytes.
    EXPECT_EQ(empty, std::string("OiFF\0\0\0\0\x18\0\0\0", 12) + std::string(12, '\0'));
    // Type 0 is refused as not a stadium file, and the result is the empty model.
    ui.expectMessage(kNotStadium, platform::Answer::Ok);
    EXPECT_EQ(readOifBytes(buildOifBytes(OIFFile{})), OIFFile{});

    const std::string fresh = textOf(buildOifBytes(OIFOps::newEmptyOif()));
    // A new empty OIF differs only in bytes 4 to 7, which carry version 1 and type 1.
    EXPECT_EQ(fresh, std::string("OiFF\1\0\1\0\x18\0\0\0", 12) + std::string(12, '\0'));
    OIFFile fresh24 = OIFOps::newEmptyOif();
    fresh24.header.fileSize = 24;
    // Read back, the file matches a new empty OIF except that the size field now holds 24 instead
    // of 0.
    EXPECT_EQ(readOifBytes(buildOifBytes(OIFOps::newEmptyOif())), fresh24);
}

TEST_F(OifFile, RefusedFilesGiveTheEmptyModel) {
    testsupport::TempDir dir;
    const struct {
        const char* name;
        std::filesystem::path path;
        platform::ScriptedPlatform::Message message;
    } cases[] = {
        {"magic OIFF", fixture("wrong_magic_OIFF.oif"), kInvalid},
        {"three bytes OiF", fixture("short_OiF.oif"), kInvalid},
        {"missing file", dir / "missing.oif", kInvalid},
        {"a folder", dir.path(), kInvalid},
        {"type 2", fixture("type_2.oif"), kNotStadium},
        {"vertex count past the end", fixture("count_past_end.oif"), kInvalid},
        {"negative index count", fixture("negative_index_count.oif"), kInvalid},
        {"negative part count", fixture("negative_part_count.oif"), kInvalid},
        {"huge part count", fixture("huge_part_count.oif"), kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.progressLog.clear();
        ui.expectMessage(c.message, platform::Answer::Ok);
        EXPECT_EQ(readOifFile(c.path), OIFFile{});
        // Each refusal uses exactly the one expected message, and progress is shown and hidden
        // even on failure.
        EXPECT_EQ(ui.pending(), 0u);
        EXPECT_EQ(ui.progressLog, (std::vector<std::string>{"show:Loading OIF file...", "hide"}));
        EXPECT_FALSE(ui.progressVisible);
    }
}

TEST_F(OifFile, HeaderAccessors) {
    const auto file = binaryOps::readWholeFile(fixture("trailer_long12_5.oif"), UINTMAX_MAX);
    ASSERT_TRUE(file);
    const binaryOps::ByteView bytes = binaryOps::byteView(*file);
    EXPECT_EQ(oifHeaderVersion(bytes), 1);
    EXPECT_EQ(oifHeaderFileType(bytes), 1);
    // 268 = the 168-byte one-part file + its 100-byte trailer.
    EXPECT_EQ(oifHeaderFileSize(bytes), 268);
    EXPECT_EQ(oifHeaderLong12(bytes), 5);
    EXPECT_EQ(oifHeaderLong16(bytes), -7);
    EXPECT_EQ(oifHeaderPartCount(bytes), 1);
}

TEST_F(OifFile, WriterKeepsTheFileConsistentWhenCountsOverstateTheArrays) {
    OIFFile model = OIFOps::newEmptyOif();
    OIFPart part;
    part.name = "Short";
    part.vertices.resize(2);
    part.vertexCount = 5; // more than the array holds
    part.indexCount = 3;  // and no indices at all
    model.parts.push_back(part);
    model.header.partCount = 3; // two parts missing
    // The writer writes counts from the arrays rather than from the stored fields: one part, 2
    // vertices and no indices.
    const OIFFile back = readOifBytes(buildOifBytes(model));
    ASSERT_EQ(back.header.partCount, 1);
    EXPECT_EQ(back.parts[0].vertexCount, 2);
    EXPECT_EQ(back.parts[0].indexCount, 0);
}
