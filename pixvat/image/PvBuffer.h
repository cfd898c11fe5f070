// The one allocator of PIXVAT's large buffers (voxels, reader and writer scratch): fresh memory
// from the kernel, in huge pages where it gives them, never cleared twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pixvat {

/// What a new buffer holds before its owner writes to it.
enum class PvBufferStart {
    Undefined, ///< anything: every byte is written before it is read
    Zero,      ///< zero bytes
};

/// When the memory of a large buffer is mapped in.
enum class PvBufferMap {
    Now,       ///< at once, in one call: the owner is about to write all of it
    AsTouched, ///< page by page as it is written: the owner may stop early (an untrusted size)
};

/// Buffers of at least this many bytes are mapped fresh from the kernel; smaller ones come
/// from the heap.
constexpr std::size_t kPvLargeBuffer = std::size_t(2) << 20;

/// A buffer of bytes, aligned to 64 bytes, to be released with PvFreeBuffer (an image adopts
/// it in `Allocate`). Large buffers are fresh mappings, aligned to and asked for in huge pages:
/// they are zero already, so Zero costs nothing, and the kernel maps 2 MB per fault instead of
/// 4 KB. Running out of memory ends the program through the new-handler, as operator new does;
/// the result is never null.
unsigned char* PvNewBuffer(std::size_t bytes, PvBufferStart start,
                           PvBufferMap map = PvBufferMap::Now);

/// A buffer over `bytes` bytes of the open file `fd` from `offset` on, mapped copy-on-write:
/// the file's cached pages serve it, nothing is copied and no fresh memory is taken until the
/// owner writes to it, and what the owner writes stays in the process. Released with
/// PvFreeBuffer. It is aligned only as `offset` is. Null when the file cannot be mapped (the
/// caller reads it instead). A file cut short while it is mapped does not end the program
/// when the part that is gone is next read: the whole buffer then reads as zeros, and
/// PvMappedFileCutShort() says so from then on. A cut inside the file's last page, which reads
/// as zeros without a fault, is found by the file's size, looked at by PvMappedFileCutShort()
/// and when the buffer is released.
unsigned char* PvMapFile(int fd, std::uint64_t offset, std::size_t bytes);
/// True once a file that PvMapFile mapped was cut short under its buffer (a buffer still held
/// is judged by its file's size now): what was computed from it must not be written.
bool PvMappedFileCutShort() noexcept;
/// Releases a buffer of PvNewBuffer or PvMapFile; null does nothing. Large buffers go back to
/// the system at once.
void PvFreeBuffer(unsigned char* buffer) noexcept;

/// Gives the memory of the whole huge pages of a large buffer (from PvNewBuffer; of one from
/// PvMapFile, the file's pages are only unmapped, as they belong to the file's cache) that lie
/// between `from` and `to` back to the system at once, for bytes nothing reads again (an image
/// a file has taken as it is written): that memory then serves the file's pages instead of
/// memory the system must first find. The range stays reserved, and any later access to it
/// faults. Returns where the next call should start: the end of what was given back, or
/// `from`. Heap buffers keep their memory.
const unsigned char* PvReleaseSpent(const unsigned char* buffer, const unsigned char* from,
                                    const unsigned char* to) noexcept;

/// Owner of a PvNewBuffer buffer.
struct PvBufferDeleter {
    void operator()(unsigned char* buffer) const noexcept { PvFreeBuffer(buffer); }
};
using PvBuffer = std::unique_ptr<unsigned char[], PvBufferDeleter>;

/// PvNewBuffer with an owner.
inline PvBuffer PvMakeBuffer(std::size_t bytes, PvBufferStart start,
                             PvBufferMap map = PvBufferMap::Now) {
    return PvBuffer(PvNewBuffer(bytes, start, map));
}

} // namespace pixvat
