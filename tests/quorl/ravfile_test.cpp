// Tests of the binary RAV file: checked reading, lookups, write-back whole beside the file, names,
// output.
#include "quorl/RAVfile.h"
#include "tests/quorl/quorl_test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>

using quorltest::copyFixture;
using quorltest::fixture;
using quorltest::Log;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// stadium.rav: record table at 84, first record 2, so texture t's record is 84 + (2 + t) * 16.
constexpr std::int32_t kRecordTp00 = 116;
// Per the rule above: 84 + (2 + 1) * 16 = 132. The next two records each follow 16 bytes further
// on.
constexpr std::int32_t kRecordTp01 = 132;
constexpr std::int32_t kRecordRowa = 148;
constexpr std::int32_t kRecordAdba = 164;

/// Lowers the process's file size limit (RLIMIT_FSIZE) and ignores the signal a write past it
/// raises, so that the write fails instead; both are restored when the object goes.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored, so a write past the limit fails with EFBIG instead of killing the test
    // process. Only the soft limit is lowered and the hard limit stays as it was, so the
    // destructor can raise it back without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the limit first, then the old signal disposition.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The exact text the reader reports for a file rejected in `section`.
std::string invalid(const std::string& path, const char* section) {
    return path + " is not a valid RAV file (or a new format) [Section: " + section + "]";
}

// Reads every structure of a fixture with a shared lock. Setting the callback sends only the
// reroute announcement; a successful read adds no message.
TEST(RAVfile, ReadsEveryStructureOfTheFixture) {
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    const std::string path = fixture("stadium.rav").string();
    ASSERT_TRUE(rav.Read(path, platform::LockMode::Shared));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Output from RAVfile rerooted to this output"});
    EXPECT_EQ(rav.path, path);
    EXPECT_EQ(rav.header.textureCount, 4);
    EXPECT_EQ(rav.header.objectCount, 5);
    EXPECT_EQ(rav.header.firstTextureRecord, 2);
    // The raw word is kept as stored.
    EXPECT_EQ(rav.header.word3, 0x5A5A0003);

    ASSERT_EQ(rav.textures.size(), 4u);
    const char* names[] = {"tp00", "tp01", "rowa", "Adba"};
    const std::int32_t records[] = {kRecordTp00, kRecordTp01, kRecordRowa, kRecordAdba};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(rav.GetTexture(t)->name, names[t]);
        // Each texture's recordOffset is its byte offset in the file: 116, 132, 148, 164.
        EXPECT_EQ(rav.GetTexture(t)->recordOffset, records[t]);
    }

    ASSERT_EQ(rav.objects.size(), 5u);
    const quorl::RAVobject& first = *rav.GetObject(0);
    EXPECT_EQ(first.name, "abcdef");
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(first.vertexHeader.vertexCount, 3);
    ASSERT_EQ(first.vertices.size(), 3u);
    EXPECT_EQ(first.vertices[0].x, 1.5f);
    EXPECT_EQ(first.vertices[0].y, -2.0f);
    EXPECT_EQ(first.vertices[2].z, -7.0f);
    ASSERT_EQ(first.uvs.size(), 2u);
    EXPECT_EQ(first.uvs[0].u, 0.25f);
    EXPECT_EQ(first.uvs[0].v, 1.0f);
    ASSERT_EQ(first.colours.size(), 1u);
    EXPECT_EQ(first.colours[0].blue, 0x10);
    EXPECT_EQ(first.colours[0].green, 0x20);
    EXPECT_EQ(first.colours[0].red, 0x30);
    EXPECT_EQ(first.colours[0].extra, 0x40);
    ASSERT_EQ(first.orders.size(), 2u);
    EXPECT_EQ(first.orders[0].textureRecord, kRecordTp00);
    EXPECT_EQ(first.orders[0].word0, 0x5A5A0064);
    // An order may point at a record that is no texture; the value is kept as read, and
    // TextureNameByRecord finds nothing for it below.
    EXPECT_EQ(first.orders[1].textureRecord, 0x12345);
    EXPECT_EQ(first.indexLists[0], (std::vector<std::int16_t>{0, 1, 2}));
    EXPECT_EQ(first.indexLists[1], (std::vector<std::int16_t>{2, 1}));
    EXPECT_EQ(first.poly.word13, 0x5A5A000D);
    EXPECT_EQ(first.poly.boxMin[0], -2049.0f);
    EXPECT_EQ(first.poly.boxMax[2], 2053.0f);

    // An object of another type is read by its name only.
    const quorl::RAVobject& other = *rav.GetObject(1);
    EXPECT_EQ(other.name, "abc");
    EXPECT_EQ(other.type, 2);
    EXPECT_EQ(other.dataOffset, 0);
    EXPECT_TRUE(other.vertices.empty());
    EXPECT_TRUE(other.orders.empty());

    // Lookups outside 0..count-1, negative or one past the end, return nullptr for both objects
    // and textures.
    EXPECT_EQ(rav.GetObject(-1), nullptr);
    EXPECT_EQ(rav.GetObject(5), nullptr);
    EXPECT_EQ(rav.GetTexture(-1), nullptr);
    EXPECT_EQ(rav.GetTexture(4), nullptr);
}

// A record lookup needs the exact record offset. A name lookup ignores case but must match the
// whole name, so a prefix ("tp0") or an empty name gives -1.
TEST(RAVfile, LooksTexturesUpByRecordAndByNameIgnoringCase) {
    quorl::RAVfile rav;
    rav.SetOutput([](const char*, int) {});
    ASSERT_TRUE(rav.Read(fixture("stadium.rav").string(), platform::LockMode::Shared));
    EXPECT_STREQ(rav.TextureNameByRecord(kRecordTp01), "tp01");
    EXPECT_EQ(rav.TextureNameByRecord(0x12345), nullptr);
    EXPECT_EQ(rav.TextureRecordByName("TP01"), kRecordTp01);
    EXPECT_EQ(rav.TextureRecordByName("adba"), kRecordAdba);
    EXPECT_EQ(rav.TextureRecordByName("tp0"), -1);
    EXPECT_EQ(rav.TextureRecordByName(""), -1);
}

// Each malformed fixture fails Read with exactly one error-flagged message naming the section
// where the check failed. The RAVfile is then left with no path and no data.
TEST(RAVfile, RejectsEachMalformedFileWithItsSection) {
    const struct {
        const char* file;
        const char* section;
    } cases[] = {
        {"truncated_header.rav", "Start"},
        {"start_word0_past_end.rav", "Start"},
        {"start_word4_past_end.rav", "Start"},
        {"object_table_negative.rav", "Start"},
        {"texture_name_past_end.rav", "Texture"},
        {"texture_count_huge.rav", "Texture"},
        {"object_count_huge.rav", "Poly1"},
        {"object_data_past_end.rav", "Poly1"},
        {"object_name_past_end.rav", "Poly1"},
        {"name_offset_negative.rav", "Poly1"},
        {"poly_header_cut.rav", "Poly1"},
        {"vertex_header_cut.rav", "Poly2"},
        {"order_table_past_end.rav", "Poly2"},
        {"order_count_huge.rav", "Poly2"},
        {"poly_word2_past_end.rav", "Poly2"},
        {"poly_word4_past_end.rav", "Poly2"},
        {"poly_word14_past_end.rav", "Poly2"},
        {"index_count_huge.rav", "Poly2"},
        {"index_list_cut.rav", "Poly2"},
        {"vertex_offset_past_end.rav", "Poly3"},
        {"vertex_offset_negative.rav", "Poly3"},
        {"vertex_count_huge.rav", "Poly3"},
        {"vertex_array_cut.rav", "Poly3"},
        {"colour_count_huge.rav", "Poly3"},
        {"colour_array_cut.rav", "Poly3"},
        {"uv_header_cut.rav", "Poly3"},
        {"uv_offset_past_end.rav", "Poly4"},
        {"uv_count_huge.rav", "Poly4"},
        {"uv_array_cut.rav", "Poly4"},
        // The format's own checks come first, then the added ones of index lists and colours.
        {"index_list_cut_and_vertex_offset_past_end.rav", "Poly3"},
        {"colour_array_cut_and_uv_offset_past_end.rav", "Poly4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Log log;
        quorl::RAVfile rav;
        rav.SetOutput(log.callback());
        // Drops the reroute announcement, so the only line left is the read's own message.
        log.lines.clear();
        const std::string path = fixture(c.file).string();
        EXPECT_FALSE(rav.Read(path));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].first, invalid(path, c.section));
        EXPECT_EQ(log.lines[0].second, 1);
        // The path is set only by a successful read.
        EXPECT_TRUE(rav.path.empty());
        // A failed read leaves nothing to write to.
        log.lines.clear();
        // With no path, the write-back fails to open and reports "Error opening " followed by an
        // empty path.
        EXPECT_FALSE(rav.WriteObjects());
        EXPECT_EQ(log.texts(), std::vector<std::string>{"Error opening "});
        // Free is called twice; the second call on an already freed object must also be harmless.
        rav.Free();
        rav.Free();
        EXPECT_EQ(rav.header.objectCount, 0);
        EXPECT_TRUE(rav.objects.empty());
    }
}

// An offset equal to the file's length is accepted and reads as an empty name, not as a rejection.
TEST(RAVfile, AcceptsOffsetsEqualToTheFileLength) {
    quorl::RAVfile rav;
    Log log;
    rav.SetOutput(log.callback());
    ASSERT_TRUE(rav.Read(fixture("offsets_at_end.rav").string(), platform::LockMode::Shared));
    EXPECT_EQ(rav.header.word0, 1088);
    EXPECT_EQ(rav.GetTexture(3)->name, "");
    EXPECT_EQ(rav.GetObject(2)->name, "");
    EXPECT_EQ(rav.GetObject(2)->poly.word14, 1088);
}

/// A RAV file whose objects all name one polygon block and whose textures all name one name:
/// every count fits the file, but read once per object the data would not.
std::string sharedDataRav(int objects, int vertices, int textures, int nameLength) {
    // Starts with a 36-byte header of zeros. `put` stores a 32-bit value little-endian: byte b is
    // v >> 8*b, so 0x01020304 becomes 04 03 02 01. `add` appends a zeroed block and returns its
    // offset.
    std::string out(36, '\0');
    const auto put = [&](std::size_t at, std::int32_t v) {
        for (int b = 0; b < 4; ++b)
            out[at + b] = static_cast<char>(static_cast<std::uint32_t>(v) >> 8 * b & 0xFF);
    };
    const auto add = [&](std::size_t size) {
        const std::size_t at = out.size();
        out.resize(at + size, '\0');
        return static_cast<std::int32_t>(at);
    };
    // nameLength bytes of 'n' plus a NUL terminator, at one offset shared by every texture and
    // object.
    const std::int32_t name = add(static_cast<std::size_t>(nameLength) + 1);
    std::fill_n(out.begin() + name, nameLength, 'n');
    // One 4-byte offset per texture, each pointing at the same name.
    const std::int32_t names = add(4 * static_cast<std::size_t>(textures));
    for (int t = 0; t < textures; ++t)
        put(names + 4 * t, name);
    // A 64-byte poly block, a 36-byte vertex header, an 8-byte UV header, and 12 bytes (three
    // floats) per vertex.
    const std::int32_t poly = add(64);
    const std::int32_t vertexHeader = add(36);
    const std::int32_t uvHeader = add(8);
    const std::int32_t vertexData = add(12 * static_cast<std::size_t>(vertices));
    // The poly block points at the vertex header. Its words at 8, 16, 24 and 56 hold the poly
    // block's own offset.
    put(poly + 4, vertexHeader);
    put(poly + 8, poly);
    put(poly + 16, poly);
    put(poly + 24, poly);
    put(poly + 56, poly);
    // The vertex header holds the count at 0, the data offset at 4 and the UV header's offset at
    // 32.
    put(vertexHeader, vertices);
    put(vertexHeader + 4, vertexData);
    put(vertexHeader + 32, uvHeader);
    // 12 bytes per object: name offset, type 1 (the type read in full), poly offset. Every object
    // points at the same block.
    const std::int32_t table = add(12 * static_cast<std::size_t>(objects));
    for (int i = 0; i < objects; ++i) {
        put(table + 12 * i, name);
        put(table + 12 * i + 4, 1);
        put(table + 12 * i + 8, poly);
    }
    // Header: texture count at 4, name table at 8, object count at 28. Words 0, 16, 24 and 32 hold
    // the object table's offset.
    for (const auto& [at, v] :
         std::initializer_list<std::pair<std::size_t, std::int32_t>>{{0, table},
                                                                     {4, textures},
                                                                     {8, names},
                                                                     {16, table},
                                                                     {24, table},
                                                                     {28, objects},
                                                                     {32, table}})
        put(at, v);
    return out;
}

// Each file is small, but data shared by many entries would be far larger if copied once per
// entry. Such files are rejected in the matching section; modest sharing is still read.
TEST(RAVfile, DataSharedByManyObjectsIsBoundedByTheFileSize) {
    const struct {
        const char* name;
        int objects, vertices, textures, nameLength;
        const char* section; // nullptr: read
    } cases[] = {
        // 120 KB; read once per object this would be 2,000 x 96,000 bytes.
        {"objects sharing one vertex block", 2000, 8000, 1, 4, "Poly3"},
        {"textures sharing one long name", 1, 4, 20000, 1000, "Texture"},
        {"objects sharing one long name", 20000, 4, 1, 1000, "Poly1"},
        // Some sharing stays well inside the bound.
        {"two objects sharing a block", 2, 8000, 2, 1000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string bytes = sharedDataRav(c.objects, c.vertices, c.textures, c.nameLength);
        testsupport::writeFile(dir / "shared.rav", bytes);
        Log log;
        quorl::RAVfile rav;
        rav.SetOutput(log.callback());
        // Clears the announcement so a rejection leaves exactly one line.
        log.lines.clear();
        const std::string path = (dir / "shared.rav").string();
        EXPECT_EQ(rav.Read(path), c.section == nullptr);
        if (c.section) {
            EXPECT_EQ(log.texts(), std::vector<std::string>{invalid(path, c.section)});
        } else {
            // When it is read, each sharing object gets its own full copy: object 1 has all 8,000
            // vertices and texture 1 the whole 1,000-character name.
            EXPECT_EQ(rav.objects[1].vertices.size(), static_cast<std::size_t>(c.vertices));
            EXPECT_EQ(rav.textures[1].name, std::string(c.nameLength, 'n'));
        }
    }
}

// A missing file, an empty path and a folder each fail with an error-flagged "Error opening" line.
// The five objects loaded before stay in place.
TEST(RAVfile, MissingFileReportsAndKeepsWhatWasLoaded) {
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    ASSERT_TRUE(rav.Read(fixture("stadium.rav").string(), platform::LockMode::Shared));
    log.lines.clear();
    const std::string missing = fixture("missing.rav").string();
    EXPECT_FALSE(rav.Read(missing));
    EXPECT_FALSE(rav.Read(""));
    EXPECT_FALSE(rav.Read(testsupport::testDataDir().string()));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Error opening " + missing, "Error opening ",
                                        "Error opening " + testsupport::testDataDir().string()}));
    EXPECT_EQ(log.lines[0].second, 1);
    EXPECT_EQ(rav.objects.size(), 5u);
}

// Writing back unchanged objects and names gives the same bytes and no messages. This holds for a
// name that ends the file without a NUL and for a name longer than the reader keeps.
TEST(RAVfile, WriteBackOfUnchangedDataKeepsEveryByte) {
    for (const char* name : {"stadium.rav", "crowd.rav", "offsets_at_end.rav", "long_name.rav",
                             "name_without_nul.rav"}) {
        SCOPED_TRACE(name);
        quorltest::LoadedCopy copy(name);
        EXPECT_TRUE(copy.rav.WriteObjects());
        EXPECT_TRUE(copy.rav.WriteTextureNames());
        EXPECT_TRUE(copy.log.lines.empty());
        EXPECT_EQ(readFile(copy.path), readFile(fixture(name)));
    }
}

// Edits to vertices, UVs, one colour channel, an index list and an order land at their offsets.
// The file size does not change, and the object's box is recomputed from its vertices.
TEST(RAVfile, WriteBackStoresEditsAtTheirOffsetsAndRecomputesTheBox) {
    quorltest::LoadedCopy copy("stadium.rav");
    auto& [dir, path, log, rav] = copy;
    quorl::RAVobject& seat = *rav.GetObject(3);
    seat.vertices[1] = {12.5f, -1.0f, 60.0f};
    seat.uvs[2] = {0.125f, 0.75f};
    seat.colours[3].red = 1;
    seat.indexLists[0] = {3, 2, 1, 0};
    seat.orders[0].textureRecord = kRecordTp00;
    ASSERT_TRUE(rav.WriteObjects());
    EXPECT_EQ(readFile(path).size(), readFile(fixture("stadium.rav")).size());

    quorl::RAVfile again;
    again.SetOutput([](const char*, int) {});
    ASSERT_TRUE(again.Read(path));
    const quorl::RAVobject& o = *again.GetObject(3);
    EXPECT_EQ(o.vertices[1].x, 12.5f);
    EXPECT_EQ(o.vertices[1].y, -1.0f);
    EXPECT_EQ(o.vertices[1].z, 60.0f);
    EXPECT_EQ(o.uvs[2].u, 0.125f);
    EXPECT_EQ(o.colours[3].red, 1);
    // Only the red channel was edited; green keeps its stored 0xC8.
    EXPECT_EQ(o.colours[3].green, 0xC8);
    EXPECT_EQ(o.indexLists[0], (std::vector<std::int16_t>{3, 2, 1, 0}));
    EXPECT_EQ(o.orders[0].textureRecord, kRecordTp00);
    // Hull of (-10, -1, 0) .. (12.5, 20, 60), origin included, widened by 2048.
    const float boxMin[3] = {-2058.0f, -2049.0f, -2048.0f};
    const float boxMax[3] = {2060.5f, 2068.0f, 2108.0f};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(o.poly.boxMin[a], boxMin[a]);
        EXPECT_EQ(o.poly.boxMax[a], boxMax[a]);
    }
    // Other objects are untouched.
    EXPECT_EQ(again.GetObject(4)->vertices[0].x, -3000.0f);
}

// With every vertex at the origin, the recomputed box is all zeros, not widened by 2048. Object 2,
// which was not edited, is also checked to have a zero box after write-back.
TEST(RAVfile, BoxOfAnObjectAtTheOriginStaysZero) {
    quorltest::LoadedCopy copy("stadium.rav");
    auto& [dir, path, log, rav] = copy;
    for (auto& v : rav.GetObject(3)->vertices)
        v = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(rav.WriteObjects());
    ASSERT_TRUE(rav.Read(path));
    for (int object : {2, 3}) {
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(rav.GetObject(object)->poly.boxMin[a], 0.0f);
            EXPECT_EQ(rav.GetObject(object)->poly.boxMax[a], 0.0f);
        }
    }
}

// The room for a name is the length of the name as last read. Shortening "abcdef" to "abc" writes
// "abc" and a NUL over the start, leaving the old "ef" and terminator in place. After re-reading,
// "abc" is the stored name, so writing "abcdef" again is cropped to 3 characters with a warning
// flagged as an error.
TEST(RAVfile, RenamingShorterThenLongerFollowsTheStoredName) {
    quorltest::LoadedCopy copy("stadium.rav");
    auto& [dir, path, log, rav] = copy;
    const std::string original = readFile(fixture("stadium.rav"));
    const std::size_t at = original.find("abcdef");
    rav.GetObject(0)->name = "abc";
    ASSERT_TRUE(rav.WriteObjects());
    std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(at, 7), std::string("abc\0ef\0", 7));
    EXPECT_EQ(bytes.size(), original.size());

    log.lines.clear();
    ASSERT_TRUE(rav.Read(path));
    rav.GetObject(0)->name = "abcdef";
    ASSERT_TRUE(rav.WriteObjects());
    EXPECT_EQ(log.lines, (std::vector<std::pair<std::string, int>>{
                             {"Object 0: Warning! Objectname too long - cropping", 1}}));
    EXPECT_EQ(rav.GetObject(0)->name, "abc");
    bytes = readFile(path);
    EXPECT_EQ(bytes.substr(at, 7), std::string("abc\0ef\0", 7));
}

// Each object is cropped to its own old length: 3 for object 1, 4 for object 3. There is one
// warning per object, in index order.
TEST(RAVfile, EachNameIsCroppedToItsOwnOldLength) {
    quorltest::LoadedCopy copy("stadium.rav");
    auto& [dir, path, log, rav] = copy;
    rav.GetObject(1)->name = "abcdefgh"; // old "abc"
    rav.GetObject(3)->name = "seats";    // old "seat"
    ASSERT_TRUE(rav.WriteObjects());
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Object 1: Warning! Objectname too long - cropping",
                                        "Object 3: Warning! Objectname too long - cropping"}));
    ASSERT_TRUE(rav.Read(path));
    EXPECT_EQ(rav.GetObject(1)->name, "abc");
    EXPECT_EQ(rav.GetObject(3)->name, "seat");
}

// "tail" fills the last four bytes with no NUL after it. The new name must end in a NUL within
// those four bytes, so "tails" becomes "tai" and the file keeps its size.
TEST(RAVfile, NameRunningToTheFileEndNeverGrowsTheFile) {
    quorltest::LoadedCopy copy("name_without_nul.rav");
    auto& [dir, path, log, rav] = copy;
    const std::string original = readFile(fixture("name_without_nul.rav"));
    EXPECT_EQ(rav.GetObject(1)->name, "tail");
    log.lines.clear();
    rav.GetObject(1)->name = "tails";
    ASSERT_TRUE(rav.WriteObjects());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Object 1: Warning! Objectname too long - cropping"});
    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), original.size());
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("tai\0", 4));
}

// The reader keeps 1023 characters of the longer stored name. Writing back unchanged still leaves
// the full stored name in the file. A new, shorter name fits its room without disturbing object
// 1's name.
TEST(RAVfile, NameLongerThanTheBufferIsCutAndKeptInTheFile) {
    quorltest::LoadedCopy copy("long_name.rav");
    auto& [dir, path, log, rav] = copy;
    EXPECT_EQ(rav.GetObject(0)->name, std::string(1023, 'n'));
    // Unchanged, it stays whole in the file; renamed, the new name fits the old one's room.
    ASSERT_TRUE(rav.WriteObjects());
    EXPECT_EQ(readFile(path), readFile(fixture("long_name.rav")));
    rav.GetObject(0)->name = "renamed";
    ASSERT_TRUE(rav.WriteObjects());
    ASSERT_TRUE(rav.Read(path));
    EXPECT_EQ(rav.GetObject(0)->name, "renamed");
    EXPECT_EQ(rav.GetObject(1)->name, "short");
}

// Texture names follow the same room rule. "ab" fits over "tp00"; "crowd" over the four-byte
// "rowa" is cropped to "crow". The warning starts with "Texture 2:" but keeps the word
// "Objectname".
TEST(RAVfile, TextureNamesAreWrittenBackWithTheirOwnWarning) {
    quorltest::LoadedCopy copy("stadium.rav");
    auto& [dir, path, log, rav] = copy;
    rav.GetTexture(0)->name = "ab";
    rav.GetTexture(2)->name = "crowd";
    ASSERT_TRUE(rav.WriteTextureNames());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Texture 2: Warning! Objectname too long - cropping"});
    ASSERT_TRUE(rav.Read(path));
    EXPECT_EQ(rav.GetTexture(0)->name, "ab");
    EXPECT_EQ(rav.GetTexture(2)->name, "crow");
}

// After each change below, made between the read and the write-back, both kinds of write-back
// refuse with the same error-flagged message. The folder is left exactly as the change left it.
TEST(RAVfile, WriteBackOverAFileChangedSinceTheReadWritesNothing) {
    namespace fs = std::filesystem;
    // What a program that takes no lock may do between a command's read and its write-back.
    const struct {
        const char* name;
        void (*change)(const std::string& path, const std::string& other);
    } cases[] = {
        {"replaced by a rename",
         [](const std::string& path, const std::string& other) { fs::rename(other, path); }},
        {"cut short in place",
         [](const std::string& path, const std::string&) { fs::resize_file(path, 600); }},
        {"rewritten in place, same size",
         [](const std::string& path, const std::string&) {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(500);
             file.write("xxxx", 4);
         }},
        {"removed", [](const std::string& path, const std::string&) { fs::remove(path); }},
        {"a folder now",
         [](const std::string& path, const std::string&) {
             fs::remove(path);
             fs::create_directory(path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = copyFixture(dir, "stadium.rav");
        const std::string other = copyFixture(dir, "q7.rav");
        // An hour old, so a change in place gives another modification time however fast.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        Log log;
        quorl::RAVfile rav;
        rav.SetOutput(log.callback());
        ASSERT_TRUE(rav.Read(path));
        log.lines.clear();
        c.change(path, other);
        // Taken after the change, so the check shows the refused write-backs add or alter nothing,
        // not even a leftover temporary file.
        const auto before = testsupport::folderContents(dir.path());
        rav.GetObject(3)->vertices[1] = {12.5f, -1.0f, 60.0f};
        EXPECT_FALSE(rav.WriteObjects());
        EXPECT_FALSE(rav.WriteTextureNames());
        const std::pair<std::string, int> changed{
            path + " was changed by another program while Quorl worked on it; nothing was written",
            1};
        EXPECT_EQ(log.lines, (std::vector<std::pair<std::string, int>>{changed, changed}));
        EXPECT_EQ(testsupport::folderContents(dir.path()), before);
    }
}

// A write that fails part way reports "Error writing" with EFBIG's text. The old file stays intact
// and no other file is left in the folder; once the limit is lifted, the same edit writes
// successfully.
TEST(RAVfile, WriteBackThatFailsPartWayLeavesTheOldFileWhole) {
    quorltest::LoadedCopy copy("stadium.rav");
    auto& [dir, path, log, rav] = copy;
    const std::string before = readFile(path);
    ASSERT_GT(before.size(), 600u);
    rav.GetObject(3)->vertices[1] = {12.5f, -1.0f, 60.0f};
    {
        // A file size limit below the file's size makes the write fail part way, as a full
        // disk would; the signal it raises is ignored, so the write reports the failure.
        FileSizeLimit limit(600);
        EXPECT_FALSE(rav.WriteObjects());
    }
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Error writing " + path + ": " + std::strerror(EFBIG)}));
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(testsupport::folderContents(dir.path()).size(), 1u); // nothing left beside it
    // Once it can be written, the same data lands whole.
    ASSERT_TRUE(rav.WriteObjects());
    const std::string after = readFile(path);
    EXPECT_EQ(after.size(), before.size());
    // Same size but different bytes: the edited vertex was written.
    EXPECT_NE(after, before);
}

// Writing back through a symlink replaces the file it points to. The link stays a link and the
// target keeps its 0640 mode.
TEST(RAVfile, WriteBackReplacesTheFileALinkNamesKeepingItsMode) {
    TempDir dir;
    const std::string target = copyFixture(dir, "stadium.rav");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    const std::filesystem::path link = dir / "link.rav";
    std::filesystem::create_symlink("stadium.rav", link);
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    ASSERT_TRUE(rav.Read(link.string()));
    rav.GetObject(3)->vertices[0].x = 7.0f;
    ASSERT_TRUE(rav.WriteObjects());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    quorl::RAVfile again;
    again.SetOutput(log.callback());
    ASSERT_TRUE(again.Read(target));
    EXPECT_EQ(again.GetObject(3)->vertices[0].x, 7.0f);
}

// A fixture whose scripted `ui` receives the message boxes.
class QuorlOutputTest : public testsupport::ScriptedTest {};

// With no callback set, the read's error opens one box titled "Quorl", with no icon and only an OK
// button. The scripted ui expects no second box for the null text.
TEST_F(QuorlOutputTest, WithoutACallbackMessagesGoToAMessageBox) {
    ui.expectMessage(
        {"Quorl", "Error opening nowhere.rav", platform::Icon::None, platform::Buttons::Ok},
        platform::Answer::Ok);
    quorl::RAVfile rav;
    EXPECT_FALSE(rav.Read("nowhere.rav"));
    rav.Output(nullptr, 1); // ignored
}

// The message is cut to kMessageSize - 1 characters. Comparing it with the first 1023 characters
// means the two checks agree only if kMessageSize is 1024.
TEST(QuorlOutput, MessagesAreCutToTheBuffer) {
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    log.lines.clear();
    const std::string longPath = "/nonexistent/" + std::string(3000, 'x') + ".rav";
    EXPECT_FALSE(rav.Read(longPath));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first.size(), quorl::kMessageSize - 1);
    EXPECT_EQ(log.lines[0].first, ("Error opening " + longPath).substr(0, 1023));
}

} // namespace
