// What one read of an image file may take: the memory it allocates for pixels and the bytes its
// decoding passes write, held to one bound that grows with the file's size.
#pragma once

#include <cstdint>

namespace pixvat {

/// Bytes a read may take for each byte of its file: well above what any coding packs a real
/// picture into (Deflate gives at most 1,032 bytes a byte, Huffman-coded JPEG about 1,366, GIF's
/// LZW some 2,700), with room for the image, a library's buffer and the passes that fill them.
constexpr std::uint64_t kReadBytesPerFileByte = 4096;
/// Bytes every read may take whatever its file's size: a blank A3 page at 600 dpi stored in a
/// few hundred bytes of Group 4 (70 million pixels) is read in it with room to spare.
constexpr std::uint64_t kReadFloorBytes = std::uint64_t{256} << 20;

/// The bound of a read of a file of fileSize bytes: kReadBytesPerFileByte a byte, at least
/// kReadFloorBytes.
std::uint64_t ReadAllowance(std::uint64_t fileSize);

/// The count of one read against its allowance. A reader takes from it what it is about to
/// allocate (the image, a library's raster or coefficient buffer, a decoder's scratch) and what
/// each pass of decoding will write, before it allocates or decodes; a take that does not fit is
/// refused and the read gives up before the memory is taken or the work done.
class PvReadBudget {
public:
    /// The budget of a read of a file of fileSize bytes.
    explicit PvReadBudget(std::uint64_t fileSize);

    /// Takes bytes; false, and nothing taken, where they do not fit in what is left.
    bool Take(std::uint64_t bytes);
    /// Takes count items of each bytes, the product checked; false as Take.
    bool Take(std::uint64_t count, std::uint64_t each);
    /// Whether bytes would fit, taking nothing.
    bool Fits(std::uint64_t bytes) const { return bytes <= Left(); }

    std::uint64_t Allowance() const { return m_allowance; }
    std::uint64_t Taken() const { return m_taken; }
    std::uint64_t Left() const { return m_allowance - m_taken; }

private:
    std::uint64_t m_allowance;
    std::uint64_t m_taken = 0;
};

} // namespace pixvat
