// Colour map, bitmap-row unpacking and the popularity quantiser.
#include "pixvat/formats/PvColorMap.h"

#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cstring>

namespace pixvat {

void PvColorMap::UpdateGray() {
    isGray = std::all_of(entries.begin(), entries.end(),
                         [](const Entry& e) { return e[0] == e[1] && e[1] == e[2]; });
}

bool PvColorMap::SetEntries(std::uint32_t n, const std::uint8_t* quads) {
    if (n == 0)
        return false;
    entries.assign(n, Entry{0, 0, 0, 0});
    count = n;
    if (!quads) {
        isGray = false;
        return true;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        std::memcpy(entries[i].data(), quads + 4 * std::size_t(i), 4);
    UpdateGray();
    return true;
}

bool PvColorMap::SetRGB(std::uint32_t n, const std::uint8_t* red, const std::uint8_t* green,
                        const std::uint8_t* blue) {
    if (n == 0)
        return false;
    entries.resize(n);
    count = n;
    for (std::uint32_t i = 0; i < n; ++i)
        entries[i] = Entry{blue[i], green[i], red[i], 0};
    UpdateGray();
    return true;
}

bool PvColorMap::SetTriples(std::uint32_t n, const std::uint8_t* rgb) {
    if (n == 0)
        return false;
    entries.resize(n);
    count = n;
    for (std::uint32_t i = 0; i < n; ++i, rgb += 3)
        entries[i] = Entry{rgb[2], rgb[1], rgb[0], 0};
    UpdateGray();
    return true;
}

void PvColorMap::SetGrayRamp() {
    entries.resize(256);
    count = 256;
    for (unsigned i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        entries[i] = Entry{v, v, v, 0};
    }
    isGray = true;
}

std::uint32_t PvColorMap::Lookup(std::uint32_t index) const {
    if (index >= count || index >= entries.size())
        return 0;
    const Entry& e = entries[index];
    return std::uint32_t(e[2]) | std::uint32_t(e[1]) << 8 | std::uint32_t(e[0]) << 16;
}

PvColorMap::RGBTable PvColorMap::ToRGBTable() const {
    RGBTable table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t c = Lookup(i);
        table[i] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                    static_cast<std::uint8_t>(c >> 16)};
    }
    return table;
}

void PvColorMap::Free() {
    entries.clear();
    entries.shrink_to_fit();
    count = 0;
}

std::unique_ptr<PvImageBase> UnpackDIBRows(const std::uint8_t* rows, unsigned width,
                                           unsigned height, std::size_t stride,
                                           const PvColorMap& map, int bits) {
    const bool gray = map.isGray;
    std::unique_ptr<PvImageBase> image = PvCreateImage(gray ? 65 : 321);
    image->Allocate(width, height, 1);
    const PvColorMap::RGBTable lut = map.ToRGBTable();
    const unsigned bpv = image->bytesPerVoxel;
    for (unsigned r = 0; r < height; ++r) {
        const std::uint8_t* src = rows + std::size_t(r) * stride;
        std::uint8_t* dst = image->data + std::size_t(r) * image->rowBytes;
        auto put = [&](unsigned x, unsigned index) {
            if (gray) {
                dst[x] = lut[index][0];
            } else {
                std::memcpy(dst + std::size_t(x) * 3, lut[index].data(), 3);
            }
        };
        switch (bits) {
        case 1:
            for (unsigned x = 0; x < width; ++x) {
                const std::uint8_t v = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                std::memset(dst + std::size_t(x) * bpv, v, bpv);
            }
            break;
        case 4:
            for (unsigned x = 0; x < width; ++x)
                put(x, (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
            break;
        case 8:
            for (unsigned x = 0; x < width; ++x)
                put(x, src[x]);
            break;
        case 24:
        case 32: {
            const unsigned step = bits / 8;
            if (gray)
                break; // callers pass a colour map here; a gray one has no place to put RGB
            for (unsigned x = 0; x < width; ++x)
                std::memcpy(dst + std::size_t(x) * 3, src + std::size_t(x) * step, 3);
            break;
        }
        default:
            break;
        }
    }
    return image;
}

namespace {

// Colour bins of 4 bits red, 5 bits green and 3 bits blue.
int BinOf(const std::uint8_t* rgb) {
    return ((rgb[0] & 0xF0) << 4) | (rgb[1] & 0xF8) | (rgb[2] >> 5);
}
std::uint8_t BinRed(int bin) {
    return static_cast<std::uint8_t>((bin >> 4) & 0xF0);
}
std::uint8_t BinGreen(int bin) {
    return static_cast<std::uint8_t>(bin & 0xF8);
}
std::uint8_t BinBlue(int bin) {
    return static_cast<std::uint8_t>((bin << 5) & 0xFF);
}

} // namespace

bool QuantizeRGB(const PvImageBase& image, std::uint8_t* indices, PvColorMap& map) {
    if (!indices)
        return false;
    constexpr int kBins = 4096;
    // Counts of occupied bins; a taken bin's count is negated and then grows more negative as
    // other bins are merged into its palette entry.
    std::vector<std::int64_t> counts(kBins, 0);
    std::vector<std::uint8_t> binIndex(kBins, 0);
    int entryBin[256] = {};

    PvSpanCursor cursor(image);
    PvSpan span;
    while (cursor.Next(span))
        for (std::size_t i = 0; i < span.voxels; ++i)
            ++counts[BinOf(span.begin + 3 * i)];

    map.SetEntries(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        int best = -1;
        std::int64_t bestCount = 0;
        for (int b = 0; b < kBins; ++b)
            if (counts[b] > bestCount) {
                best = b;
                bestCount = counts[b];
            }
        // With fewer than 256 occupied bins the rest of the palette takes bin i's colour.
        if (best < 0)
            best = i;
        entryBin[i] = best;
        // Only an occupied bin is taken. A filler entry whose bin is already taken keeps it
        // taken: negating its count again would reopen the bin, and merging the bin into its
        // own entry would then divide by zero.
        if (counts[best] > 0) {
            counts[best] = -counts[best];
            binIndex[best] = static_cast<std::uint8_t>(i);
        }
        map.entries[i] = PvColorMap::Entry{BinBlue(best), BinGreen(best), BinRed(best), 0};
    }

    for (int b = 0; b < kBins; ++b) {
        const std::int64_t c = counts[b];
        if (c == 0) {
            binIndex[b] = 0;
            continue;
        }
        if (c < 0)
            continue;
        // An occupied bin left without an entry joins the nearest entry, which moves towards
        // it in proportion to the voxels each stands for.
        unsigned bestDistance = 65535;
        int k = 0;
        for (int e = 0; e < 256; ++e) {
            const auto& entry = map.entries[e];
            const int dB = entry[0] / 8 - (b & 7) * 4;
            const int dG = entry[1] / 8 - ((b >> 3) & 31);
            const int dR = entry[2] / 8 - ((b >> 7) & 30);
            const auto distance = static_cast<std::uint16_t>(dB * dB + dG * dG + dR * dR);
            if (distance < bestDistance) {
                bestDistance = distance;
                k = e;
            }
        }
        binIndex[b] = static_cast<std::uint8_t>(k);
        const auto n = static_cast<std::uint64_t>(-counts[entryBin[k]]);
        const auto uc = static_cast<std::uint64_t>(c);
        auto& entry = map.entries[k];
        const std::uint8_t binComponent[3] = {static_cast<std::uint8_t>((b & 7) * 32), BinGreen(b),
                                              BinRed(b)};
        for (int j = 0; j < 3; ++j)
            entry[j] = static_cast<std::uint8_t>(
                std::min<std::uint64_t>(255, (entry[j] * n + binComponent[j] * uc) / (uc + n)));
        counts[entryBin[k]] -= c;
    }

    std::size_t n = 0;
    PvSpanCursor second(image);
    while (second.Next(span))
        for (std::size_t i = 0; i < span.voxels; ++i)
            indices[n++] = binIndex[BinOf(span.begin + 3 * i)];

    // Fill the low bits that the bins dropped, so white stays white.
    for (auto& entry : map.entries) {
        if (entry[2])
            entry[2] |= 0x0F;
        if (entry[1])
            entry[1] |= 0x07;
        if (entry[0])
            entry[0] |= 0x1F;
    }
    return true;
}

} // namespace pixvat
