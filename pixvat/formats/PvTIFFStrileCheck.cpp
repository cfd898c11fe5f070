// The check of every strip and tile of a TIFF picture against the arrays the file stores,
// which libtiff repairs as it reads them.
#include "pixvat/formats/PvTIFFStrileCheck.h"

#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>

namespace pixvat::tiff {

namespace {

// What reading the striles costs: the bytes they hold decoded, and the bytes read from the
// file for them.
struct Tally {
    std::uint64_t decoded = 0, raw = 0;
};

// Whether strile i can hold its pixels as the file stores it, by the arrays the file has, not
// the ones libtiff made of them: not one the arrays lack (libtiff puts it at offset 0), one
// that starts in the file's header or at or past its end, one of no bytes, and for
// uncompressed data one whose bytes are fewer than its rows take or run past the end of the
// file. libtiff reads an uncompressed strile for as many bytes as its rows take wherever its
// count says otherwise, and takes counts it finds odd for wrong and computes its own, so a
// short one would be filled from what follows it. Bytes past the rows are padding: a strip's
// count may run past the end of the file as long as its rows lie within it. Compressed data is
// judged as it is decoded. What the strile costs is added to the tally.
bool StrileSound(TIFF* tif, const Layout& l, const Striles& s, const PvTIFFStoredStrips& stored,
                 std::uint64_t fileSize, std::uint64_t i, Tally& tally) {
    if (i >= stored.offsets.size() || (stored.countsStored && i >= stored.counts.size()))
        return false;
    const std::uint64_t offset = stored.offsets[i];
    if (offset < stored.headerBytes || offset >= fileSize)
        return false;
    // Without counts in the file, a strile holds what it must (libtiff's guess for a
    // compressed one).
    const bool uncompressed = l.compression == COMPRESSION_NONE;
    const std::uint64_t decoded = DecodedSize(tif, l, s, i);
    const std::uint64_t needed = uncompressed ? decoded : 0;
    const std::uint64_t count = stored.countsStored ? stored.counts[i]
                                : uncompressed      ? needed
                                                    : TIFFGetStrileByteCount(tif, std::uint32_t(i));
    if (count == 0 || count < needed || needed > fileSize - offset)
        return false;
    // libtiff reads an uncompressed strile's rows, a compressed one's bytes up to the end.
    tally.raw += uncompressed ? needed : std::min(count, fileSize - offset);
    tally.decoded += std::min(decoded, UINT64_MAX - tally.decoded);
    return true;
}

// The first strile that cannot hold its pixels (StrileSound), or past which reading them would
// cost more than the file can call for: striles that share bytes may not read more than a
// file of Deflate streams could give (DecodeBudget), nor decode more than strips and tiles of
// the picture's own size could hold, tiles larger than it a little (16 times as much, or 16
// MiB). libtiff numbers striles in 32 bits: a picture of more is refused at the first it
// cannot reach.
std::optional<std::uint64_t> FirstUnsoundStrile(TIFF* tif, const Layout& l, const Striles& s,
                                                const PvTIFFStoredStrips& stored,
                                                std::uint64_t fileSize, std::uint64_t pictureBytes,
                                                Tally& tally) {
    const std::uint64_t streams = DecodeBudget(fileSize, 0, 0).Left();
    const std::uint64_t most = std::max<std::uint64_t>(SaturatingMul(16, pictureBytes), 1 << 24);
    for (std::uint64_t i = 0; i < s.Total(); ++i)
        if (i > UINT32_MAX || !StrileSound(tif, l, s, stored, fileSize, i, tally) ||
            tally.decoded > most || (tally.raw > streams && tally.raw - streams > tally.decoded))
            return i;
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
    // The picture's own bytes as rows of whole bytes, every slice and plane (as libtiff has a
    // row, or where it has none, as its samples make one).
    const std::uint64_t planeBits =
        SaturatingMul(std::uint64_t(l.bits) * (striles.planes > 1 ? 1 : l.samples), l.width);
    const std::uint64_t rowBytes = TIFFScanlineSize64(tif) ? std::uint64_t(TIFFScanlineSize64(tif))
                                                           : planeBits / 8 + (planeBits % 8 != 0);
    const std::uint64_t pictureBytes = SaturatingMul(
        SaturatingMul(rowBytes, l.height), SaturatingMul(fileDepth, std::uint64_t(striles.planes)));
    Tally tally;
    const auto bad = FirstUnsoundStrile(tif, l, striles,
                                        stored ? *stored : LibtiffsStrips(tif, layout, fileSize),
                                        fileSize, pictureBytes, tally);
    if (!bad) {
        budget = DecodeBudget(fileSize, tally.decoded, tally.raw);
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
