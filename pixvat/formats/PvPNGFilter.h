// The PNG writer's row filters (none, sub, up, average, Paeth) and its choice among them, in
// plain code and in vector instructions; both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixvat {

/// How rows are filtered: plain code, or 16 bytes at a time (SSE2, the baseline of x86-64).
enum class PvPNGFilterPath {
    Plain,
    Vector,
};

/// The fastest path this machine runs (Vector where the program was built for SSE2).
PvPNGFilterPath PvPNGFastestFilterPath();

/// The filter libpng's adaptive filtering picks for row (n bytes of bpp-byte pixels; prev is
/// the row above, zeros for the first row): the smallest sum of the filtered bytes' distances
/// from 0 as signed bytes, the earlier filter on a tie. Returns 0 none, 1 sub, 2 up, 3
/// average, 4 Paeth.
int PvPNGChooseFilter(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                      unsigned bpp, PvPNGFilterPath path);

/// Filters row with filter f (0..4) into out (n bytes).
void PvPNGApplyFilter(int f, const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                      unsigned bpp, std::uint8_t* out, PvPNGFilterPath path);

} // namespace pixvat
