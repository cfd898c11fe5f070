// Every strip and tile of a TIFF picture checked against the arrays the file stores
// (PvTIFFStoredStrips) before any pixel is read, and what decoding them then costs taken from
// the read's budget.
#pragma once

#include "pixvat/formats/PvReadBudget.h"
#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/formats/PvTIFFLibrary.h"
#include "pixvat/formats/PvTIFFStoredStrips.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace pixvat::tiff {

/// What the decoding of one file's strips and tiles may still take: the read's budget (of which
/// the check of the striles has taken what every strip and tile gives once decoded, and the
/// bytes read for them), and the Deflate streams found whole, by offset and byte count, with
/// what each gave. Decoding takes what it writes beyond that (a stream read to its end past its
/// rows, a stream decoded again to check it) before it writes it.
class DecodeBudget {
public:
    explicit DecodeBudget(PvReadBudget& budget) : m_budget(budget) {}

    /// Takes bytes from the read's budget; false, and nothing taken, where they do not fit.
    bool Take(std::uint64_t bytes) { return m_budget.Take(bytes); }
    std::uint64_t Left() const { return m_budget.Left(); }
    PvReadBudget& Budget() { return m_budget; }

    /// The bytes the stream of `count` bytes at offset gave when it was found whole, or 0.
    std::uint64_t Checked(std::uint64_t offset, std::uint64_t count) const;
    void MarkChecked(std::uint64_t offset, std::uint64_t count, std::uint64_t given);

private:
    PvReadBudget& m_budget;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> m_checked;
};

/// What the reading of one file's pixels goes by: its name for messages, what libtiff reported,
/// its size and what it may still take.
struct ReadContext {
    const char* name;
    const TiffReport& report;
    std::uint64_t fileSize;
    DecodeBudget& budget;
};

/// True when every strip or tile of the picture is there as the file of fileSize bytes stores
/// it (stored: its arrays, null where they could not be read apart from libtiff), and what
/// decoding them takes fits in the budget, which it is then taken from. Otherwise warns as
/// libtiff's own failure would, at the strip's first row or the tile's corner for a picture read
/// directly (direct), and returns false. Old-style JPEG, which keeps its data where its own tags
/// say, is not checked.
bool StrilesAllThere(TIFF* tif, const Layout& l, std::uint32_t fileDepth, bool direct,
                     const std::optional<PvTIFFStoredStrips>& stored, std::uint64_t fileSize,
                     const char* name, DecodeBudget& budget);

} // namespace pixvat::tiff
