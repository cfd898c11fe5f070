// drovik's readers on truncated and byte-flipped copies of every fixture: each call either
// refuses with a reason or gives members and pictures that lie inside the bytes.
#include "standins/drovik/drovik.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

void checkArchive(std::string_view bytes) {
    std::string error;
    const auto members = drovik::readArchive(bytes, &error);
    if (!members) {
        EXPECT_FALSE(error.empty());
        return;
    }
    for (const auto& m : *members) {
        EXPECT_LE(m.offset, bytes.size());
        EXPECT_LE(m.size, bytes.size() - m.offset);
        drovik::skipReason(m);
    }
}

void checkFsh(std::string_view bytes) {
    for (const char* tag : {"skcd", "tp00", "tp05", "zz00"}) {
        std::string error;
        const auto png = drovik::fshPicture(bytes, tag, &error);
        if (!png) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_GE(png->data(), bytes.data());
        EXPECT_LE(png->data() + png->size(), bytes.data() + bytes.size());
    }
}

TEST(DrovikRobust, TruncatedAndFlippedFixtures) {
    const auto dir = testsupport::testDataDir() / "standins";
    for (const char* name : {"stad1.big", "hostile_names.big", "member_past_end.big", "static.fsh",
                             "count_past_end.fsh", "not_png.fsh"}) {
        SCOPED_TRACE(name);
        const auto bytes = testsupport::readFile(dir / name);
        ASSERT_FALSE(bytes.empty());
        const bool archive = std::string_view(name).ends_with(".big");
        const auto check = [archive](std::string_view b) {
            archive ? checkArchive(b) : checkFsh(b);
        };
        const std::size_t step = archive ? 61 : 3;
        for (std::size_t n = 0; n < bytes.size(); n += step)
            check(std::string_view(bytes).substr(0, n));
        for (std::size_t i = 0; i < bytes.size(); i += step) {
            std::string flipped = bytes;
            flipped[i] = static_cast<char>(~flipped[i]);
            check(flipped);
        }
    }
}

TEST(DrovikRobust, DamagedHostileArchivesWriteOnlyPlainFilesIntoTheFolder) {
    namespace fs = std::filesystem;
    const auto bytes =
        testsupport::readFile(testsupport::testDataDir() / "standins" / "hostile_names.big");
    ASSERT_FALSE(bytes.empty());
    testsupport::TempDir dir;
    const auto out = dir / "deep" / "out";
    for (std::size_t i = 0; i < bytes.size(); i += 97) {
        std::string flipped = bytes;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x2F);
        testsupport::writeFile(dir / "archive.big", flipped);
        fs::create_directories(out);
        std::ostringstream messages;
        drovik::unpack(dir / "archive.big", out, messages);
        for (const auto& entry : fs::directory_iterator(out))
            EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        fs::remove_all(out);
    }
    // Nothing beside the output folder or above it.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        names.push_back(fs::relative(entry.path(), dir.path()).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"archive.big", "deep"}));
}

} // namespace
