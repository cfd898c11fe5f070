// Where a TIFF file's first directory says its strips or tiles lie, and what it says its pixels
// are, read from the file's own bytes: libtiff replaces byte counts it finds odd with ones it
// computes, splits one large strip into many, fills arrays that come up short with zeros and
// makes a palette picture without its ColorMap gray, so only the stored tags tell whether every
// strip or tile is really there and what the pixels stand for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pixvat {

/// The strip or tile arrays of a TIFF directory as the file stores them.
struct PvTIFFStoredStrips {
    std::uint64_t headerBytes = 8;      ///< 8 for classic TIFF, 16 for BigTIFF
    std::vector<std::uint64_t> offsets; ///< StripOffsets or TileOffsets, as many as stored
    std::vector<std::uint64_t> counts;  ///< StripByteCounts or TileByteCounts, as many as stored
    bool countsStored = false;          ///< false: the file has no byte counts at all
    std::optional<std::uint32_t> rowsPerStrip; ///< the RowsPerStrip tag, when stored
    std::optional<std::uint16_t> photometric;  ///< PhotometricInterpretation, when stored
};

/// Reads count bytes of the file at offset into `into`; false when they are not all there.
using PvTIFFReadAt = std::function<bool(std::uint64_t offset, void* into, std::size_t count)>;

/// The arrays of the file's first directory (of fileBytes bytes), at most `wanted` entries of
/// each (the strips or tiles the picture has; a longer array's rest is never read). Null when
/// the header or the directory cannot be read or an array has a type libtiff does not take for
/// one; the caller then has only libtiff's view.
std::optional<PvTIFFStoredStrips> ReadStoredStrips(const PvTIFFReadAt& readAt,
                                                   std::uint64_t fileBytes, std::uint64_t wanted);

} // namespace pixvat
