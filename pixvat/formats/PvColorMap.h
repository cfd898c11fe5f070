// Palettes shared by the formats: the colour map, the unpacking of bitmap rows through a map,
// and the popularity quantiser that reduces a colour image to 256 colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pixvat {

class PvImageBase;

/// A palette of 4-byte entries in the order blue, green, red, 0 (a Windows RGBQUAD).
struct PvColorMap {
    using Entry = std::array<std::uint8_t, 4>;
    /// Red, green, blue of the indices 0 to 255.
    using RGBTable = std::array<std::array<std::uint8_t, 3>, 256>;

    std::uint32_t count = 0;
    std::vector<Entry> entries;
    /// Every entry has blue = green = red.
    bool isGray = false;

    /// count entries copied from 4-byte quads, or all zero (and not gray) when quads is null;
    /// false for a count of 0.
    bool SetEntries(std::uint32_t n, const std::uint8_t* quads);
    /// Entry i = (blue[i], green[i], red[i], 0); false for a count of 0.
    bool SetRGB(std::uint32_t n, const std::uint8_t* red, const std::uint8_t* green,
                const std::uint8_t* blue);
    /// n packed red, green, blue triples; false for a count of 0.
    bool SetTriples(std::uint32_t n, const std::uint8_t* rgb);
    /// 256 entries (i, i, i, 0).
    void SetGrayRamp();
    /// The entry as red + 256 green + 65536 blue; 0 (black) beyond the last entry.
    std::uint32_t Lookup(std::uint32_t index) const;
    /// The colours of indices 0 to 255 as red, green, blue (black beyond the last entry), for
    /// unpacking palette indices.
    RGBTable ToRGBTable() const;
    /// Releases the entries.
    void Free();

private:
    void UpdateGray();
};

/// A new width x height image from bitmap rows (top row first, rows stride bytes apart): 8-bit
/// gray when the map is gray, else 8-bit colour. 1-bit pixels become 0 or 255 (the map is not
/// consulted); 4- and 8-bit pixels are palette indices; 24- and 32-bit pixels hold red, green,
/// blue in their first three bytes. Other bit counts leave the image zero.
std::unique_ptr<PvImageBase> UnpackDIBRows(const std::uint8_t* rows, unsigned width,
                                           unsigned height, std::size_t stride,
                                           const PvColorMap& map, int bitsPerPixel);

/// Reduces the ROI of an 8-bit colour image to a 256-entry map and one palette index per ROI
/// voxel (in walking order) by popularity of 4-5-3 bit colour bins; false when indices is null.
bool QuantizeRGB(const PvImageBase& image, std::uint8_t* indices, PvColorMap& map);

} // namespace pixvat
