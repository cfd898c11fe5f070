// Large buffers as fresh anonymous mappings in huge pages, small ones from the heap; a header
// just before every buffer says which, so one release function serves both.
#include "pixvat/image/PvBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace pixvat {

namespace {

// The header just before the buffer; 64 bytes keep a heap buffer as aligned as a cache line.
struct Header {
    std::size_t mapped; // length of the mapping, which starts a page before the buffer; 0: heap
};
constexpr std::size_t kHeader = 64;
static_assert(sizeof(Header) <= kHeader);

// The transparent huge page of x86-64 and of arm64 with 4 KB pages.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; // Linux 5.14; older kernels refuse it and nothing changes
#endif

// The page size, the unit of mappings.
std::size_t PageSize() {
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    return page;
}

// A fresh mapping for a buffer of bytes that starts on a huge-page boundary, so that every whole
// 2 MB of it can be a huge page, after one small page that holds the header: writing the header
// maps no huge page. Returns the buffer, or null when the system has no memory for it.
unsigned char* MapFresh(std::size_t bytes, PvBufferMap map) {
    const std::size_t page = PageSize();
    if (bytes > SIZE_MAX - 2 * kHugePage - 2 * page)
        return nullptr;
    const std::size_t length = (bytes + page - 1) / page * page;
    // Reserve a huge page more than needed, then give back what lies before the header's page
    // and after the end.
    const std::size_t reserved = page + length + kHugePage;
    void* raw =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t buffer = (start + page + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t first = buffer - page, end = buffer + length;
    if (first > start)
        ::munmap(raw, first - start);
    if (start + reserved > end)
        ::munmap(reinterpret_cast<void*>(end), start + reserved - end);
    auto* data = reinterpret_cast<unsigned char*>(buffer);
    // Hints: a kernel without huge pages or without populating refuses them, and the pages
    // then come one by one as they are touched.
    ::madvise(data, length, MADV_HUGEPAGE);
    if (map == PvBufferMap::Now)
        ::madvise(data, length, kPopulateWrite);
    reinterpret_cast<Header*>(data - kHeader)->mapped = end - first;
    return data;
}

// A heap block with the header in front of the buffer; null when the heap has no memory.
unsigned char* FromHeap(std::size_t bytes, PvBufferStart start) {
    if (bytes > SIZE_MAX - kHeader)
        return nullptr;
    const std::size_t total = bytes + kHeader;
    void* block = nullptr;
    if (::posix_memalign(&block, kHeader, total) != 0)
        return nullptr;
    if (start == PvBufferStart::Zero)
        std::memset(block, 0, total);
    static_cast<Header*>(block)->mapped = 0;
    return static_cast<unsigned char*>(block) + kHeader;
}

} // namespace

unsigned char* PvNewBuffer(std::size_t bytes, PvBufferStart start, PvBufferMap map) {
    // As operator new: ask the new-handler for memory until it ends the program or has none.
    for (;;) {
        unsigned char* buffer =
            bytes >= kPvLargeBuffer ? MapFresh(bytes, map) : FromHeap(bytes, start);
        if (buffer)
            return buffer;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

const unsigned char* PvReleaseSpent(const unsigned char* buffer, const unsigned char* from,
                                    const unsigned char* to) noexcept {
    if (!buffer || !reinterpret_cast<const Header*>(buffer - kHeader)->mapped)
        return from;
    const auto first = (reinterpret_cast<std::uintptr_t>(from) + kHugePage - 1) & ~(kHugePage - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(to) & ~(kHugePage - 1);
    if (last <= first || first < reinterpret_cast<std::uintptr_t>(buffer))
        return from;
    // A fresh inaccessible mapping in place of the pages frees them now and keeps the addresses
    // the buffer's release will unmap.
    void* spent = ::mmap(reinterpret_cast<void*>(first), last - first, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    return spent == MAP_FAILED ? from : reinterpret_cast<const unsigned char*>(last);
}

void PvFreeBuffer(unsigned char* buffer) noexcept {
    if (!buffer)
        return;
    const std::size_t mapped = reinterpret_cast<const Header*>(buffer - kHeader)->mapped;
    if (mapped)
        ::munmap(buffer - PageSize(), mapped);
    else
        std::free(buffer - kHeader);
}

} // namespace pixvat
