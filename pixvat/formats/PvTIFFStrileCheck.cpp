// The check of every strip and tile of a TIFF picture against the arrays the file stores,
// which libtiff repairs as it reads them.
#include "pixvat/formats/PvTIFFStrileCheck.h"

#include "pixvat/image/PvDiagnostics.h"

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
std::optional<std::uint64_t> FirstUnsoundStrile(TIFF* tif, const Layout& l, const Striles& s,
                                                const PvTIFFStoredStrips& stored,
                                                std::uint64_t fileSize) {
    const std::uint64_t total = s.perPlane * std::uint64_t(s.planes);
    const bool uncompressed = l.compression == COMPRESSION_NONE;
    for (std::uint64_t i = 0; i < total; ++i) {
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
    }
    return std::nullopt;
}

// The arrays libtiff holds, in the form of the stored ones: for a file whose own arrays could
// not be read apart from libtiff.
PvTIFFStoredStrips LibtiffsStrips(TIFF* tif, const Striles& s) {
    PvTIFFStoredStrips strips;
    strips.countsStored = true;
    const std::uint64_t total = s.perPlane * std::uint64_t(s.planes);
    for (std::uint32_t i = 0; i < total && i < UINT32_MAX; ++i) {
        strips.offsets.push_back(TIFFGetStrileOffset(tif, i));
        strips.counts.push_back(TIFFGetStrileByteCount(tif, i));
    }
    return strips;
}

} // namespace

bool StrilesAllThere(TIFF* tif, const Layout& l, std::uint32_t fileDepth, bool direct,
                     const PvTIFFReadAt& readAt, std::uint64_t fileSize, const char* name) {
    if (l.compression == COMPRESSION_OJPEG)
        return true;
    const Striles layout = StrilesOf(tif, l, fileDepth, std::nullopt);
    const auto stored =
        ReadStoredStrips(readAt, fileSize, layout.perPlane * std::uint64_t(layout.planes));
    const Striles striles = stored ? StrilesOf(tif, l, fileDepth, stored->rowsPerStrip) : layout;
    const auto bad = FirstUnsoundStrile(tif, l, striles,
                                        stored ? *stored : LibtiffsStrips(tif, layout), fileSize);
    if (!bad)
        return true;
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
