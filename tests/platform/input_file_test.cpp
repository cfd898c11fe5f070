// Reading input files: special files refused without blocking, size bounds, the lock of a file
// read and then replaced, and outputs that name an input.
#include "platform/settings/InputFile.h"
#include "tests/common/test_support.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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
        // The output string starts as "stale" to show that a successful read replaces its contents
        // rather than appending to them. The NUL and 0xff bytes show the read is binary.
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
    // The copy below has no bound of its own, and the zeroed address supplies the terminating NUL,
    // so the path must fit with a byte to spare.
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
        // On every refusal the output is cleared and a message is set.
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(error.empty());
        // isInputFile ignores the size bound, so it is true only for "big", a regular file that is
        // merely too large here.
        EXPECT_EQ(platform::isInputFile(path), c.limit != UINTMAX_MAX);
    }
    ::close(sock);
    std::string bytes;
    // A limit equal to the size, 100 bytes, is accepted, so the bound is inclusive.
    EXPECT_TRUE(readInputFile(dir / "big", bytes, nullptr, 100));
}

TEST(InputFile, OpenerGivesABlockingStreamAndTheSizeWithinTheBound) {
    TempDir dir;
    writeFile(dir / "data.bin", "abcdef");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::uintmax_t size = 99;
    std::string error;
    std::FILE* file = platform::openInputStream(dir / "data.bin", &size, &error, 6);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(size, 6u);
    const int fd = ::fileno(file);
    // The stream must not keep O_NONBLOCK, so later reads block normally, and close-on-exec must
    // be set.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char bytes[8];
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 6u);
    std::fclose(file);

    const struct {
        const char* name;
        std::uintmax_t limit;
        bool tooLarge;
    } refused[] = {{"data.bin", 5, true}, {"fifo", UINTMAX_MAX, false}, {"missing", 5, false}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        size = 99;
        EXPECT_EQ(platform::openInputFile(dir / c.name, &size, &error, c.limit), -1);
        // On refusal the size output is reset from 99 to 0.
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(platform::isTooLarge(error), c.tooLarge) << error;
        EXPECT_EQ(platform::openInputStream(dir / c.name, &size, &error, c.limit), nullptr);
    }
}

TEST(InputFile, HugeSparseFileIsRefusedBeforeAnythingIsAllocated) {
    TempDir dir;
    const fs::path huge = dir / "huge.bin";
    writeFile(huge, "");
    std::error_code ec;
    // 200 << 30 bytes is 200 GiB, made sparse by resizing, so it takes no disk space where the
    // filesystem allows it.
    fs::resize_file(huge, std::uintmax_t{200} << 30, ec);
    if (ec)
        GTEST_SKIP() << "no sparse file of 200 GB here: " << ec.message();
    std::string bytes = "stale";
    std::string error;
    // The 1 MiB bound must reject the file from its size alone; an empty output shows nothing was
    // read or allocated.
    EXPECT_FALSE(readInputFile(huge, bytes, &error, 1u << 20));
    EXPECT_TRUE(platform::isTooLarge(error)) << error;
    EXPECT_TRUE(bytes.empty());
}

// A child process that opens `path` through the locking opener and writes what it read to
// `out`; exits 0 once done. It first closes its copy of the parent's lock descriptor, as a
// program started afresh has none.
static pid_t readLockedInChild(const fs::path& path, const fs::path& out, int parentLock) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(parentLock);
        platform::InputLock lock;
        std::uintmax_t size = 0;
        const int fd = platform::openLockedInputFile(path, &size, lock);
        std::string bytes;
        const bool ok = fd >= 0 && platform::readOpenInput(fd, size, bytes);
        writeFile(out, bytes);
        ::_exit(ok ? 0 : 1);
    }
    return child;
}

// Waits up to 10 s for the child; true when it ended with status 0.
static bool childSucceeded(pid_t child) {
    // 1000 polls with WNOHANG, 10 ms apart, give the 10-second limit.
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

TEST(InputLock, SharedInTheProcessAndAWaiterReadsTheFileThatReplacedTheLockedOne) {
    TempDir dir;
    const fs::path path = dir / "t.rav";
    writeFile(path, "old");
    platform::InputLock first;
    std::uintmax_t size = 0;
    const int fd = platform::openLockedInputFile(path, &size, first);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(first.locks(path));
    EXPECT_EQ(size, 3u);

    // A second holder in this process does not wait for the first.
    platform::InputLock second;
    const int again = platform::openLockedInputFile(path, &size, second);
    ASSERT_GE(again, 0);
    ::close(again);
    EXPECT_TRUE(second.held());
    second.release();

    // Another process waits; the file is then replaced and the lock let go: the waiter reads
    // the new file, not the old one it may have opened first.
    const pid_t child = readLockedInChild(path, dir / "seen", first.fd());
    ::usleep(200000);
    EXPECT_FALSE(fs::exists(dir / "seen"));
    writeFile(dir / "new", "new");
    fs::rename(dir / "new", path);
    // Once the rename replaces the file, first no longer locks this path, though the path is
    // unchanged.
    EXPECT_FALSE(first.locks(path));
    first.release();
    ASSERT_TRUE(childSucceeded(child));
    // The child reads "new", so once the lock is free it must read the file now at the path.
    EXPECT_EQ(testsupport::readFile(dir / "seen"), "new");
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
        // Each pair is checked in both orders, so sameFile must be symmetric.
        EXPECT_EQ(sameFile(c.a, c.b), c.same);
        EXPECT_EQ(sameFile(c.b, c.a), c.same);
    }
}
