// The large-buffer allocator: zero where asked, aligned, writable to its last byte, large
// buffers left unbacked until touched when asked, out of memory through the new-handler, and
// buffers over a file's own pages.
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "tests/common/test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace pixvat;

namespace {

TEST(PvBuffer, EverySizeIsAlignedWritableAndZeroWhereAsked) {
    const std::size_t sizes[] = {
        0, 1, 100, kPvLargeBuffer - 1, kPvLargeBuffer, (std::size_t(3) << 20) + 5};
    for (const std::size_t bytes : sizes) {
        for (const PvBufferStart start : {PvBufferStart::Zero, PvBufferStart::Undefined}) {
            SCOPED_TRACE(std::to_string(bytes) +
                         (start == PvBufferStart::Zero ? " zero" : " undefined"));
            unsigned char* buffer = PvNewBuffer(bytes, start);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 64, 0u);
            if (start == PvBufferStart::Zero) {
                EXPECT_TRUE(
                    std::all_of(buffer, buffer + bytes, [](unsigned char b) { return b == 0; }));
            }
            if (bytes > 0) {
                std::memset(buffer, 0x5A, bytes);
                EXPECT_EQ(buffer[bytes - 1], 0x5A);
            }
            PvFreeBuffer(buffer);
        }
    }
    PvFreeBuffer(nullptr);
}

TEST(PvBuffer, LargeBuffersMappedAsTouchedStayUnbacked) {
    // A buffer a reader cannot vouch for costs no memory until rows are written into it.
    const std::size_t bytes = std::size_t(64) << 20;
    const PvBuffer buffer = PvMakeBuffer(bytes, PvBufferStart::Undefined, PvBufferMap::AsTouched);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(buffer.get()) + page - 1) & ~(page - 1);
    const std::size_t pages = 1024;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), pages * page, resident.data()), 0);
    EXPECT_EQ(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }), 0);
}

// Bytes a file has taken go back to the system a whole huge page at a time; the rest of the
// buffer keeps its bytes, a heap buffer keeps everything, and the buffer is still released as
// a whole afterwards.
TEST(PvBuffer, SpentHugePagesGoBackAndTheRestStays) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    const std::size_t bytes = 3 * kHuge + 12345;
    unsigned char* buffer = PvNewBuffer(bytes, PvBufferStart::Undefined);
    std::memset(buffer, 0x3C, bytes);

    // Less than a huge page spent: nothing goes.
    EXPECT_EQ(PvReleaseSpent(buffer, buffer, buffer + kHuge - 1), buffer);
    EXPECT_EQ(buffer[0], 0x3C);
    // One page and a half: the first page goes; the next call starts where it ended.
    const unsigned char* next = PvReleaseSpent(buffer, buffer, buffer + kHuge + kHuge / 2);
    EXPECT_EQ(next, buffer + kHuge);
    next = PvReleaseSpent(buffer, next, buffer + bytes);
    EXPECT_EQ(next, buffer + 3 * kHuge);
    std::vector<unsigned char> resident(3 * kHuge / ::sysconf(_SC_PAGESIZE));
    ASSERT_EQ(::mincore(buffer, 3 * kHuge, resident.data()), 0);
    EXPECT_EQ(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }), 0);
    EXPECT_TRUE(
        std::all_of(buffer + 3 * kHuge, buffer + bytes, [](unsigned char b) { return b == 0x3C; }));
    PvFreeBuffer(buffer);

    unsigned char* small = PvNewBuffer(1000, PvBufferStart::Zero);
    EXPECT_EQ(PvReleaseSpent(small, small, small + 1000), small);
    PvFreeBuffer(small);
}

TEST(PvBufferDeathTest, ASpentPageFaultsWhenTouchedAgain) {
    EXPECT_DEATH(
        {
            unsigned char* buffer = PvNewBuffer(std::size_t(4) << 20, PvBufferStart::Zero);
            PvReleaseSpent(buffer, buffer, buffer + (std::size_t(4) << 20));
            *reinterpret_cast<volatile unsigned char*>(buffer + 100) = 1;
            std::exit(0);
        },
        "");
}

// A file of `bytes` bytes, byte i being i * 7 + i / 4096 (every page differs).
std::string PatternFile(const testsupport::TempDir& temp, std::size_t bytes) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = char(i * 7 + i / 4096);
    const std::string path = (temp / "samples.bin").string();
    testsupport::writeFile(path, data);
    return path;
}

// A buffer over a file's pages holds the file's bytes from any offset on, keeps what is
// written to it out of the file, and gives spent pages back and is released as any other;
// what is not a regular file, or lies past its end, is not mapped.
TEST(PvBuffer, AFileMappedFromAnyOffsetServesItsBytesAndKeepsWritesToItself) {
    testsupport::TempDir temp;
    const std::size_t size = (std::size_t(5) << 20) + 333;
    const std::string path = PatternFile(temp, size);
    const std::string original = testsupport::readFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::size_t offset : {std::size_t(0), std::size_t(17), std::size_t(100),
                                     std::size_t(4096 + 3), std::size_t(3) << 20}) {
        SCOPED_TRACE(offset);
        const std::size_t bytes = size - offset;
        unsigned char* buffer = PvMapFile(fd, offset, bytes);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(std::memcmp(buffer, original.data() + offset, bytes), 0);
        buffer[0] ^= 0xFF;
        buffer[bytes - 1] ^= 0xFF;
        const unsigned char* kept = PvReleaseSpent(buffer, buffer, buffer + bytes / 2);
        EXPECT_LE(kept, buffer + bytes / 2);
        EXPECT_EQ(std::memcmp(buffer + bytes / 2, original.data() + offset + bytes / 2,
                              bytes - bytes / 2 - 1),
                  0);
        EXPECT_EQ(buffer[bytes - 1], static_cast<unsigned char>(original[size - 1] ^ 0xFF));
        PvFreeBuffer(buffer);
    }
    EXPECT_EQ(testsupport::readFile(path), original);

    EXPECT_EQ(PvMapFile(fd, 10, size - 9), nullptr); // one byte past the end
    EXPECT_EQ(PvMapFile(fd, size + 1, 1), nullptr);
    EXPECT_EQ(PvMapFile(fd, 0, 0), nullptr);
    ::close(fd);
    const int device = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    EXPECT_EQ(PvMapFile(device, 0, 4096), nullptr);
    ::close(device);
    EXPECT_FALSE(PvMappedFileCutShort());
}

// Another program cutting the file short under its buffer ends nothing: the buffer reads as
// zeros from then on, the loss is told, and the buffer is still released (its header may lie
// on the file's first page). A bus error elsewhere still ends the program.
TEST(PvBufferDeathTest, AFileCutShortUnderItsBufferReadsAsZerosAndIsTold) {
    testsupport::TempDir temp;
    const std::string path = PatternFile(temp, std::size_t(3) << 20);
    EXPECT_EXIT(
        {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            unsigned char* buffer = PvMapFile(fd, 200, (std::size_t(3) << 20) - 200);
            if (!buffer || buffer[0] != static_cast<unsigned char>(200 * 7))
                std::exit(2);
            if (::ftruncate(fd, 0) != 0)
                std::exit(3);
            const volatile unsigned char* bytes = buffer;
            if (bytes[(std::size_t(2) << 20)] != 0 || bytes[0] != 0 || !PvMappedFileCutShort())
                std::exit(4);
            PvFreeBuffer(buffer);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_DEATH(
        {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            PvFreeBuffer(PvMapFile(fd, 0, 4096)); // the guard is in place
            void* other = ::mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, fd, 0);
            if (::ftruncate(fd, 0) != 0)
                std::exit(3);
            std::exit(*static_cast<volatile unsigned char*>(other) + 10);
        },
        "");
}

// A cut that ends inside the file's last page faults nowhere: the bytes that are gone read as
// zeros. The file's size tells of it while the buffer is held and when it is released, also
// after the caller has closed its own descriptor.
TEST(PvBufferDeathTest, AFileCutInsideItsLastPageIsToldByItsSize) {
    testsupport::TempDir temp;
    const std::size_t size = (std::size_t(3) << 20) + 100;
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released);
        const std::string path = PatternFile(temp, size);
        EXPECT_EXIT(
            {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                unsigned char* buffer = PvMapFile(fd, 200, size - 200);
                ::close(fd);
                if (!buffer || PvMappedFileCutShort() || ::truncate(path.c_str(), size - 1) != 0)
                    std::exit(2);
                const volatile unsigned char* bytes = buffer;
                if (bytes[size - 201] != 0)
                    std::exit(3);
                if (released)
                    PvFreeBuffer(buffer);
                if (!PvMappedFileCutShort())
                    std::exit(4);
                if (!released)
                    PvFreeBuffer(buffer);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(PvBufferDeathTest, OutOfMemoryEndsThroughTheNewHandler) {
    for (const std::size_t bytes : {std::size_t(1) << 62, SIZE_MAX}) {
        SCOPED_TRACE(bytes);
        EXPECT_EXIT(
            {
                if (std::get_new_handler() != &OutOfMemoryHandler)
                    std::exit(3);
                PvFreeBuffer(PvNewBuffer(bytes, PvBufferStart::Zero));
            },
            testing::ExitedWithCode(255), "^new: Out of Memory!\n$");
    }
}

} // namespace
