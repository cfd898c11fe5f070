// Whether the scans of arithmetic-coded JPEG data end where their data ends: libjpeg's
// arithmetic decoder takes a marker met inside a scan as the end of its data and goes on with
// zero bits without a word, so a stream cut short decodes to a whole picture of made-up rows.
#pragma once

#include "pixvat/formats/PvReadBudget.h"

#include <cstddef>
#include <optional>

namespace pixvat {

/// The zero bytes a scan may need past its data and still be whole: kArithmeticTrailingZeros,
/// and one more for every kArithmeticBlocksPerZero blocks of the frame. An encoder drops the
/// zero bytes its scan's data would end with: a few, more where a picture ends in a large
/// uniform part, whose blocks cost almost nothing once the coder has adapted to them (a few
/// bytes while it adapts, then one byte for some 2^17 blocks). A scan cut short needs as many
/// as its missing part would have cost: hundreds, thousands.
constexpr std::size_t kArithmeticTrailingZeros = 16;
constexpr std::size_t kArithmeticBlocksPerZero = std::size_t{1} << 16;

/// What the scans of a JPEG stream say.
enum class PvArithmeticScans {
    NotArithmetic, ///< Huffman-coded, or no JPEG data this can read: libjpeg's own warnings tell
    Whole,         ///< every scan ends where its data does
    CutShort,      ///< a scan needs more than its data, or cannot be decoded at all
};

/// Whether the JPEG stream that the `size` bytes at data begin with is arithmetic-coded, by the
/// frame marker before its first scan: true or false, or nullopt where those bytes end before
/// the scan.
std::optional<bool> PvArithmeticCoded(const unsigned char* data, std::size_t size);

/// Decodes the scans of the JPEG stream of `size` bytes at data (after the tables-only stream
/// of tableBytes bytes at tables, where given, as TIFF's JPEGTables) where it is arithmetic-
/// coded, feeding each scan zero bytes in place of the marker that ends its data, and counts
/// them: a scan that needs more than its frame allows (kArithmeticTrailingZeros) is cut short. DC
/// refinement scans of progressive data, one bit a block at a fixed probability, are not judged:
/// their data legitimately ends wherever the rest of the bits are zero. The coefficients decoded
/// are taken from the budget before they are allocated; where they do not fit, the stream counts as
/// cut short.
PvArithmeticScans CheckArithmeticScans(const unsigned char* tables, std::size_t tableBytes,
                                       const unsigned char* data, std::size_t size,
                                       PvReadBudget& budget);

} // namespace pixvat
