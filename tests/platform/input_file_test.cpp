// Reading input files: special files refused without blocking, and outputs that name an input.
#include "platform/InputFile.h"
#include "tests/common/test_support.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::readInputFile;
using platform::sameFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

TEST(InputFile, ReadsRegularFilesThroughLinks) {
    TempDir dir;
    writeFile(dir / "data.bin", std::string("a\0b\xff", 4));
    fs::create_symlink("data.bin", dir / "link");
    for (const char* name : {"data.bin", "link"}) {
        SCOPED_TRACE(name);
        std::string bytes = "stale";
        std::string error;
        ASSERT_TRUE(readInputFile(dir / name, bytes, &error)) << error;
        EXPECT_EQ(bytes, std::string("a\0b\xff", 4));
    }
    std::string bytes;
    writeFile(dir / "empty", "");
    EXPECT_TRUE(readInputFile(dir / "empty", bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(InputFile, RefusesEverythingButRegularFilesWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directories(dir / "folder");
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink("missing", dir / "dangling");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = (dir / "sock").string();
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    writeFile(dir / "big", std::string(100, 'x'));

    const struct {
        const char* name;
        std::uintmax_t limit;
    } cases[] = {{"fifo", UINTMAX_MAX}, {"folder", UINTMAX_MAX},
                 {"zero", UINTMAX_MAX}, {"dangling", UINTMAX_MAX},
                 {"sock", UINTMAX_MAX}, {"missing", UINTMAX_MAX},
                 {"big", 99},           {"", UINTMAX_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "stale";
        std::string error;
        const fs::path path = *c.name ? dir / c.name : fs::path();
        EXPECT_FALSE(readInputFile(path, bytes, &error, c.limit));
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(platform::isInputFile(path), c.limit != UINTMAX_MAX);
    }
    ::close(sock);
    std::string bytes;
    EXPECT_TRUE(readInputFile(dir / "big", bytes, nullptr, 100));
}

TEST(InputFile, SameFileByInodeOrByResolvedPath) {
    TempDir dir;
    writeFile(dir / "a.rav", "x");
    writeFile(dir / "b.rav", "x");
    fs::create_directories(dir / "sub");
    fs::create_symlink("../a.rav", dir / "sub/link.rav");
    fs::create_hard_link(dir / "a.rav", dir / "hard.rav");
    fs::create_symlink("new.txt", dir / "dangling.txt");

    const struct {
        fs::path a, b;
        bool same;
    } cases[] = {
        {dir / "a.rav", dir / "a.rav", true},
        {dir / "a.rav", dir / "sub/../a.rav", true},
        {dir / "a.rav", dir / "sub/link.rav", true},
        {dir / "a.rav", dir / "hard.rav", true},
        {dir / "a.rav", dir / "b.rav", false},
        {dir / "new.txt", dir / "sub/../new.txt", true},
        {dir / "new.txt", dir / "dangling.txt", true},
        {dir / "new.txt", dir / "other.txt", false},
        {dir / "a.rav", dir / "new.txt", false},
        {dir / "a.rav", fs::path(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.string() + " ~ " + c.b.string());
        EXPECT_EQ(sameFile(c.a, c.b), c.same);
        EXPECT_EQ(sameFile(c.b, c.a), c.same);
    }
}
