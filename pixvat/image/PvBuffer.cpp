// Large buffers as fresh anonymous mappings in huge pages, small ones from the heap, and
// buffers over a file's own pages; a header just before every buffer says which, so one
// release function serves all three.
#include "pixvat/image/PvBuffer.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pixvat {

namespace {

// The header just before the buffer; 64 bytes keep a heap buffer as aligned as a cache line.
struct Header {
    std::size_t mapped;   // length of the mapping; 0: heap
    std::uintptr_t start; // where the mapping starts
    bool file;            // over a file's pages (PvMapFile)
};
constexpr std::size_t kHeader = 64;
static_assert(sizeof(Header) <= kHeader);

// The header of a buffer, which lies only as aligned as the buffer (a file's may not be).
Header HeaderOf(const unsigned char* buffer) {
    Header header;
    std::memcpy(&header, buffer - kHeader, sizeof header);
    return header;
}
void SetHeader(unsigned char* buffer, const Header& header) {
    std::memcpy(buffer - kHeader, &header, sizeof header);
}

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
    SetHeader(data, {end - first, first, false});
    return data;
}

// The files mapped under buffers, for the bus-error handler: the range of the file's pages,
// and the buffer's header to write again once they are replaced; and for the check of the
// file's size, a descriptor of the file and the size it must keep. A slot is in use while its
// begin is not zero.
struct MappedFile {
    std::atomic<std::uintptr_t> begin{0};
    std::uintptr_t end = 0;
    Header header{};
    unsigned char* buffer = nullptr;
    int fd = -1;
    std::uint64_t size = 0; // the end of the buffer's bytes in the file
};
constexpr int kMappedFiles = 8;
MappedFile g_mapped[kMappedFiles];
std::atomic<bool> g_cutShort{false};
struct sigaction g_previousBusError {};

// A read of a mapped file's page that is gone (the file was cut short) raises SIGBUS. Zero
// pages take the place of the whole file then, so the read and every later one go on, and the
// loss is noted for the writers. A bus error elsewhere goes to what handled it before.
void OnBusError(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (MappedFile& file : g_mapped) {
        const std::uintptr_t begin = file.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= file.end)
            continue;
        ::mmap(reinterpret_cast<void*>(begin), file.end - begin, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        SetHeader(file.buffer, file.header); // it may have been on the first of those pages
        g_cutShort.store(true);
        return;
    }
    ::sigaction(SIGBUS, &g_previousBusError, nullptr);
}

// A cut that ends inside the file's last page raises no bus error: the bytes that are gone read
// as zeros. Only the file's size tells of it.
void NoteIfCutShort(const MappedFile& file) {
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || std::uint64_t(info.st_size) < file.size)
        g_cutShort.store(true);
}

// Installs OnBusError once.
void GuardMappedFiles() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &g_previousBusError) == 0;
    }();
    (void)installed;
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
    unsigned char* buffer = static_cast<unsigned char*>(block) + kHeader;
    SetHeader(buffer, {0, 0, false});
    return buffer;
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

unsigned char* PvMapFile(int fd, std::uint64_t offset, std::size_t bytes) {
    struct stat info {};
    if (bytes == 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        offset > std::uint64_t(info.st_size) || bytes > std::uint64_t(info.st_size) - offset)
        return nullptr;
    const std::size_t page = PageSize();
    const std::uint64_t first = offset / page * page;
    const std::size_t before = std::size_t(offset - first);
    if (bytes > SIZE_MAX - before - 2 * page)
        return nullptr;
    const std::size_t length = (before + bytes + page - 1) / page * page;
    MappedFile* slot = std::find_if(std::begin(g_mapped), std::end(g_mapped),
                                    [](const MappedFile& file) { return file.begin.load() == 0; });
    if (slot == std::end(g_mapped))
        return nullptr;
    GuardMappedFiles();
    // The file's size is looked at again while the buffer lives and when it goes, through a
    // descriptor of its own: the caller may close its own first.
    const int watch = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (watch < 0)
        return nullptr;
    // A page of our own before the file's, for the header when the data starts near the top
    // of the file's first page.
    void* raw =
        ::mmap(nullptr, page + length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        ::close(watch);
        return nullptr;
    }
    auto* pages = static_cast<unsigned char*>(raw) + page;
    if (::mmap(pages, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, off_t(first)) ==
        MAP_FAILED) {
        ::munmap(raw, page + length);
        ::close(watch);
        return nullptr;
    }
    unsigned char* data = pages + before;
    const Header header{page + length, reinterpret_cast<std::uintptr_t>(raw), true};
    SetHeader(data, header);
    slot->end = reinterpret_cast<std::uintptr_t>(pages) + length;
    slot->header = header;
    slot->buffer = data;
    slot->fd = watch;
    slot->size = offset + bytes;
    slot->begin.store(reinterpret_cast<std::uintptr_t>(pages), std::memory_order_release);
    return data;
}

bool PvMappedFileCutShort() noexcept {
    for (const MappedFile& file : g_mapped)
        if (file.begin.load() != 0)
            NoteIfCutShort(file);
    return g_cutShort.load();
}

const unsigned char* PvReleaseSpent(const unsigned char* buffer, const unsigned char* from,
                                    const unsigned char* to) noexcept {
    if (!buffer || !HeaderOf(buffer).mapped)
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
    const Header header = HeaderOf(buffer);
    if (!header.mapped) {
        std::free(buffer - kHeader);
        return;
    }
    if (header.file)
        for (MappedFile& file : g_mapped)
            if (file.buffer == buffer && file.begin.load() != 0) {
                NoteIfCutShort(file);
                file.begin.store(0);
                ::close(file.fd);
                file.fd = -1;
            }
    ::munmap(reinterpret_cast<void*>(header.start), header.mapped);
}

} // namespace pixvat
