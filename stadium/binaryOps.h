// Little-endian numbers and texts in byte buffers, unsigned 32-bit conversion, and whole-file
// reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace stadium::binaryOps {

/// Allocator whose new elements start uninitialised: file buffers are filled completely right
/// after they are sized, and zero-filling hundreds of megabytes first would only cost time.
template <class T>
struct UninitAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

/// A byte buffer; resize() leaves new bytes as they come from the allocator.
using Bytes = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;
using ByteView = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// The field routines below do not check that the field lies inside the buffer: the caller
// guarantees it (the readers check their counts against the buffer first).

/// Signed 16-bit little-endian value at the offset.
std::int16_t getInteger(ByteView buffer, std::size_t offset);
/// Signed 32-bit little-endian value at the offset.
std::int32_t getLong(ByteView buffer, std::size_t offset);
/// 32-bit IEEE float at the offset.
float getSingle(ByteView buffer, std::size_t offset);
void putInteger(MutableBytes buffer, std::size_t offset, std::int16_t value);
void putLong(MutableBytes buffer, std::size_t offset, std::int32_t value);
void putSingle(MutableBytes buffer, std::size_t offset, float value);

/// Characters from the start offset up to the first 0 byte, the buffer's end or maxLength
/// characters; a maxLength of 0 stands for the buffer's last index. Bytes are kept as they are.
std::string getString(ByteView buffer, std::size_t start, std::size_t maxLength);
/// Fills a text field of fieldLength bytes: the text cut to the field, then (when shorter) one
/// 0 byte and spaces up to the field's end.
void putString(MutableBytes buffer, std::size_t offset, std::string_view text,
               std::size_t fieldLength);

/// The signed 32-bit value with the same bits as an unsigned value (rounded half to even);
/// nullopt (overflow) below 0 or from 4,294,967,296 on.
std::optional<std::int32_t> ulongFromDouble(double value);
/// A signed 32-bit value read as unsigned: value + 4,294,967,296 when it is negative.
double doubleFromULong(std::int32_t value);

/// count bytes of an open file from the 1-based position; nullopt when the file ends first.
std::optional<Bytes> readFileBytes(std::istream& file, std::int64_t position, std::size_t count);
/// The whole of an input file in one read (platform::readInputFile: a regular file once links
/// are followed, read up to the size taken when it is opened, never blocking on a pipe or
/// device); nullopt when it is no such file, cannot be read or is larger than maxBytes (then
/// with *tooLarge set, when given).
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                         bool* tooLarge = nullptr);
/// The bytes of a text held in memory as a byte view, without a copy.
inline ByteView byteView(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}
/// Replaces the file's contents with the buffer (platform::saveFileContents): a failed write
/// (disk full) leaves the old file untouched, links stay links and pipes stay pipes. False when
/// anything failed.
bool writeBytesToFile(ByteView buffer, const std::filesystem::path& path);

} // namespace stadium::binaryOps
