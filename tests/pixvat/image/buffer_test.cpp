// The large-buffer allocator: zero where asked, aligned, writable to its last byte, large
// buffers left unbacked until touched when asked, and out of memory through the new-handler.
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
