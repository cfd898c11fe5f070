// The check of every strip and tile of a TIFF picture against the arrays the file stores,
// which libtiff repairs as it reads them, and of what decoding them takes.
#include "pixvat/formats/PvTIFFStrileCheck.h"

#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>

namespace pixvat::tiff {

namespace {

// What reading the striles costs: the bytes they hold decoded (with the coefficients a JPEG
// decoder writes first, two bytes a sample), and the bytes read from the file for them.
struct Tally {
    std::uint64_t decoded = 0, raw = 0;

    std::uint64_t Total() const { return decoded > UINT64_MAX - raw ? UINT64_MAX : decoded + raw; }
};

void Add(std::uint64_t& sum, std::uint64_t bytes) {
    sum = bytes > UINT64_MAX - sum ? UINT64_MAX : sum + bytes;
}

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
    Add(tally.raw, uncompressed ? needed : std::min(count, fileSize - offset));
    Add(tally.decoded, decoded);
    if (l.compression == COMPRESSION_JPEG)
        Add(tally.decoded, SaturatingMul(decoded, 2));
    return true;
}

// The first strile that cannot hold its pixels (StrileSound), or past which decoding them
// would take more than the read has left: striles that share their bytes are read and
// decoded once each, whatever they share.
std::optional<std::uint64_t> FirstUnsoundStrile(TIFF* tif, const Layout& l, const Striles& s,
                                                const PvTIFFStoredStrips& stored,
                                                std::uint64_t fileSize, std::uint64_t left,
                                                Tally& tally) {
    for (std::uint64_t i = 0; i < s.Total(); ++i) {
        // libtiff numbers striles in 32 bits. No picture gets here with more: the striles of a
        // picture whose image fits in the budget (a byte at least each) and whose arrays fit
        // in the file are fewer. The limit is libtiff's all the same, and is kept here alone.
        if (i > UINT32_MAX || !StrileSound(tif, l, s, stored, fileSize, i, tally) ||
            tally.Total() > left)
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

std::uint64_t DecodeBudget::Checked(std::uint64_t offset, std::uint64_t count) const {
    const auto found = m_checked.find({offset, count});
    return found == m_checked.end() ? 0 : found->second;
}

void DecodeBudget::MarkChecked(std::uint64_t offset, std::uint64_t count, std::uint64_t given) {
    m_checked[{offset, count}] = given;
}

bool StrilesAllThere(TIFF* tif, const Layout& l, std::uint32_t fileDepth, bool direct,
                     const std::optional<PvTIFFStoredStrips>& stored, std::uint64_t fileSize,
                     const char* name, DecodeBudget& budget) {
    if (l.compression == COMPRESSION_OJPEG)
        return true;
    const Striles layout = StrilesOf(tif, l, fileDepth, std::nullopt);
    // The file's own strips: without RowsPerStrip, its one strip holds the whole picture.
    const Striles striles =
        stored ? StrilesOf(tif, l, fileDepth, stored->rowsPerStrip.value_or(UINT32_MAX)) : layout;
    Tally tally;
    const auto bad = FirstUnsoundStrile(tif, l, striles,
                                        stored ? *stored : LibtiffsStrips(tif, layout, fileSize),
                                        fileSize, budget.Left(), tally);
    if (!bad && budget.Take(tally.Total()))
        return true;
    const Place at = PlaceOf(l, striles, bad.value_or(0));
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
