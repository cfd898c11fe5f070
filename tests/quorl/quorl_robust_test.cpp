// Robustness of the RAV reader, the write-back and the text import: truncated and corrupted
// copies of the fixtures never crash, never read or write out of bounds and never change a
// RAV file's size.
#include "quorl/AsciiTextFilter.h"
#include "quorl/RAVfile.h"
#include "tests/quorl/quorl_test_support.h"

#include <gtest/gtest.h>

using quorltest::fixture;
using quorltest::Log;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

/// Reads the bytes as a RAV file; when the read succeeds, exports, imports and writes back.
/// Either the read fails with exactly one message, or everything loaded is consistent and the
/// file keeps its size.
void exercise(const TempDir& dir, const std::string& bytes) {
    const auto path = dir / "case.rav";
    writeFile(path, bytes);
    Log log;
    quorl::RAVfile rav;
    rav.SetOutput(log.callback());
    log.lines.clear();
    if (!rav.Read(path.string())) {
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].second, 1);
        rav.Free();
        return;
    }
    ASSERT_EQ(rav.objects.size(), static_cast<std::size_t>(rav.header.objectCount));
    ASSERT_EQ(rav.textures.size(), static_cast<std::size_t>(rav.header.textureCount));
    for (const quorl::RAVobject& o : rav.objects) {
        ASSERT_EQ(o.vertices.size(), static_cast<std::size_t>(o.vertexHeader.vertexCount));
        ASSERT_EQ(o.colours.size(), static_cast<std::size_t>(o.vertexHeader.colourCount));
        ASSERT_EQ(o.uvs.size(), static_cast<std::size_t>(o.uvHeader.uvCount));
        ASSERT_EQ(o.orders.size(), static_cast<std::size_t>(o.poly.orderCount));
    }
    quorl::AsciiTextFilter filter;
    filter.SetOutput(log.callback());
    filter.SetFlags(31);
    const auto text = dir / "case.txt";
    ASSERT_TRUE(filter.Export(text.string(), &rav));
    for (quorl::RAVobject& o : rav.objects)
        o.name += "longer";
    // A file without objects exports a text without objects, which is no import.
    EXPECT_EQ(filter.Import(text.string(), &rav), !rav.objects.empty());
    EXPECT_TRUE(rav.WriteObjects());
    EXPECT_TRUE(rav.WriteTextureNames());
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
    rav.Free();
    rav.Free();
}

TEST(QuorlRobust, MalformedFixtures) {
    TempDir dir;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixture(""))) {
        if (entry.path().extension() != ".rav")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        exercise(dir, readFile(entry.path()));
    }
    // A folder that yields no fixture has tested nothing.
    EXPECT_GT(files, 0) << "no .rav fixtures in " << fixture("");
}

TEST(QuorlRobust, TruncatedCopies) {
    TempDir dir;
    for (const char* name : {"stadium.rav", "crowd.rav"}) {
        const std::string bytes = readFile(fixture(name));
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(size));
            exercise(dir, bytes.substr(0, size));
        }
    }
}

TEST(QuorlRobust, CorruptedCopies) {
    TempDir dir;
    const std::string bytes = readFile(fixture("stadium.rav"));
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const unsigned char value : {0x00, 0x80, 0xFF}) {
            if (static_cast<unsigned char>(bytes[at]) == value)
                continue;
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
            std::string copy = bytes;
            copy[at] = static_cast<char>(value);
            exercise(dir, copy);
        }
    }
}

TEST(QuorlRobust, CorruptedText) {
    TempDir dir;
    const std::string text = readFile(fixture("stadium_29_2.txt"));
    const auto path = dir / "case.txt";
    std::vector<std::string> cases;
    for (std::size_t size = 0; size < text.size(); size += 7)
        cases.push_back(text.substr(0, size));
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const char c : {'\0', '\n', ',', 'X'}) {
            std::string copy = text;
            copy[at] = c;
            cases.push_back(copy);
        }
    }
    cases.push_back(std::string(20000, 'A') + "\n");
    cases.push_back("EXMODE=31\nOBJECTS=99999999999\nObject\nNAME=" + std::string(5000, 'n') +
                    "\nVERTEXES=3\n");
    for (const std::string& c : cases) {
        quorl::RAVfile rav;
        rav.SetOutput([](const char*, int) {});
        ASSERT_TRUE(rav.Read(fixture("stadium.rav").string(), platform::LockMode::Shared));
        writeFile(path, c);
        quorl::AsciiTextFilter filter;
        filter.SetOutput([](const char*, int) {});
        // A text that reaches no object is refused, and then nothing has changed.
        if (!filter.Import(path.string(), &rav)) {
            EXPECT_EQ(rav.objects[0].name, "abcdef");
            EXPECT_EQ(rav.objects[4].name, "board");
        }
        for (const quorl::RAVobject& o : rav.objects) {
            EXPECT_LT(o.name.size(), quorl::kNameSize);
            EXPECT_EQ(o.vertices.size(), static_cast<std::size_t>(o.vertexHeader.vertexCount));
        }
    }
}

} // namespace
