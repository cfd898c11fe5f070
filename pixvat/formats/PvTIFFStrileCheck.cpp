// The check of every strip and tile of a TIFF picture against the arrays the file stores,
// which libtiff repairs as it reads them.
#include "pixvat/formats/PvTIFFStrileCheck.h"

#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>

namespace pixvat::tiff {

namespace {

// The first strile that cannot hold its pixels as the file stores it, by the arrays the file
// has, not the ones libtiff made of them: one the arrays lack (libtiff puts it at offset 0),
// one that starts in the file's header or at or past its end, one of no bytes, and for
// uncompressed data one whose bytes are fewer than its rows take or run past the end of the
// file. libtiff reads an uncompressed strile for as many bytes as its rows take wherever its
// count says otherwise, and takes counts it finds odd for wrong and computes its own, so a
// short one would be filled from what follows it. Bytes past the rows are padding: a strip's
// count may run past the end of the file as long as its rows lie within it. Compressed data is
// judged as it is decoded.
//
// The bytes read from the striles are counted (`raw`), and so are the bytes they hold decoded
// (`decoded`): striles that share bytes may not make the reading read more than a file of
// Deflate streams could give (DecodeBudget), which the first strile past it is refused for.
// libtiff numbers striles in 32 bits: a picture of more is refused at the first it cannot reach.
std::optional<std::uint64_t> FirstUnsoundStrile(TIFF* tif, const Layout& l, const Striles& s,
                                                const PvTIFFStoredStrips& stored,
                                                std::uint64_t fileSize, std::uint64_t& decoded,
                                                std::uint64_t& raw) {
    const std::uint64_t total = s.Total();
    const bool uncompressed = l.compression == COMPRESSION_NONE;
    const std::uint64_t streams = DecodeBudget(fileSize, 0, 0).Left();
    decoded = raw = 0;
    for (std::uint64_t i = 0; i < total; ++i) {
        if (i > UINT32_MAX)
            return i;
        if (i >= stored.offsets.size() || (stored.countsStored && i >= stored.counts.size()))
            return i;
        const std::uint64_t offset = stored.offsets[i];
        if (offset < stored.headerBytes || offset >= fileSize)
            return i;
        // Without counts in the file, a strile holds what it must (libtiff's guess for a
        // compressed one).
        const std::uint64_t needed = uncompressed ? DecodedSize(tif, l, s, i) : 0;
        const std::uint64_t count = stored.countsStored ? stored.counts[i]
                                    : uncompressed      ? needed
                                                        : TIFFGetStrileByteCount(tif, i);
        if (count == 0 || count < needed || needed > fileSize - offset)
            return i;
        // libtiff reads an uncompressed strile's rows, a compressed one's bytes up to the end.
        raw += uncompressed ? needed : std::min(count, fileSize - offset);
        decoded += std::min(DecodedSize(tif, l, s, i), UINT64_MAX - decoded);
        if (raw > streams && raw - streams > decoded)
            return i;
    }
    return std::nullopt;
}

// The arrays libtiff holds, in the form of the stored ones: for a file whose own arrays could
// not be read apart from libtiff.
PvTIFFStoredStrips LibtiffsStrips(TIFF* tif, const Striles& s, std::uint64_t fileSize) {
    PvTIFFStoredStrips strips;
    strips.countsStored = true;
    const std::uint64_t total = s.Total();
    // No array of the file holds more entries than it has bytes: the check stops where
    // libtiff's runs past them.
    for (std::uint64_t i = 0; i < total && i <= std::min<std::uint64_t>(fileSize, UINT32_MAX);
         ++i) {
        strips.offsets.push_back(TIFFGetStrileOffset(tif, i));
        strips.counts.push_back(TIFFGetStrileByteCount(tif, i));
    }
    return strips;
}

} // namespace

bool StrilesAllThere(TIFF* tif, const Layout& l, std::uint32_t fileDepth, bool direct,
                     const PvTIFFReadAt& readAt, std::uint64_t fileSize, const char* name,
                     DecodeBudget& budget) {
    if (l.compression == COMPRESSION_OJPEG)
        return true;
    const Striles layout = StrilesOf(tif, l, fileDepth, std::nullopt);
    const auto stored = ReadStoredStrips(readAt, fileSize, layout.Total());
    const Striles striles = stored ? StrilesOf(tif, l, fileDepth, stored->rowsPerStrip) : layout;
    std::uint64_t decoded = 0, raw = 0;
    const auto bad = FirstUnsoundStrile(tif, l, striles,
                                        stored ? *stored : LibtiffsStrips(tif, layout, fileSize),
                                        fileSize, decoded, raw);
    if (!bad) {
        budget = DecodeBudget(fileSize, decoded, raw);
        return true;
    }
    const Place at = PlaceOf(l, striles, *bad);
    if (!direct)
        PvWarning("TIFFReader", "%s -- Error occurs when reading!", name);
    else if (l.tiled)
        PvWarning("TIFFReader", "%s -- Error occurs when reading tile (%u, %u, %u)!", name, at.x,
                  at.y, at.z);
    else
        PvWarning("TIFFReader", "%s -- Error occurs when reading scanline %u!", name, at.row);
    return false;
}

} // namespace pixvat::tiff
