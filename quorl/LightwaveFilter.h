// The Lightwave filter: four-vertex objects of a RAV file as the four-sided polygons of an
// LWOB object file (an IFF container), and their points back.
#pragma once

#include "quorl/ConversionFilter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quorl {

/// Exchanges every object with exactly four vertices (object 0 included) with one polygon;
/// vertices shared between objects become shared points.
class LightwaveFilter : public ConversionFilter {
public:
    /// The most points a file can name: polygons index them with 16 bits.
    static constexpr std::size_t kMaxPoints = 65536;
    /// The largest file imported: one IFF form, whose size field is 32 bits, and its 8-byte
    /// chunk header.
    static constexpr std::uintmax_t kMaxFileSize = std::uintmax_t{UINT32_MAX} + 8;

    struct Point {
        float x = 0, y = 0, z = 0;
    };
    using Polygon = std::array<std::uint16_t, 4>;

    bool Import(const std::string& filePath, RAVfile* rav) override;
    bool Export(const std::string& filePath, RAVfile* rav) override;
    const char* GetName() const override { return "Q7 Lightwave filter"; }
    const char* GetFileMask() const override { return "Lightwave (*.lwo)|*.lwo|"; }
    void Configure() override;

    /// The value with its four bytes in reverse order (file big-endian <-> machine).
    static std::uint32_t Swap32(std::uint32_t value);
    /// The value with its two bytes exchanged.
    static std::uint16_t Swap16(std::uint16_t value);

    // Working storage of the last export or import.
    std::int32_t pointCount = 0;
    std::vector<Point> points;
    std::int32_t polygonCount = 0;
    std::vector<Polygon> polygons;

private:
    void Release();
};

} // namespace quorl
