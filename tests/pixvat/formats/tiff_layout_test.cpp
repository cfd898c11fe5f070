// The TIFF reader's reckoning of sizes: what a read takes, how many strips and tiles a picture
// has, libtiff's 32-bit skews and the voxel a row starts at, near the limits of their numbers;
// and the bytes read for strips that share one stream, counted in what a read may take.
#include "pixvat/formats/PvTIFFDirectRead.h"
#include "pixvat/formats/PvTIFFLayout.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/io_test_support.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pixvat;
using namespace pixvat::tiff;

namespace {

constexpr std::uint64_t k2e32 = std::uint64_t{1} << 32;

Layout Picture(std::uint32_t width, std::uint32_t height, std::uint32_t depth = 1) {
    Layout l;
    l.width = width;
    l.height = height;
    l.depth = depth;
    return l;
}

Layout Tiled(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
             std::uint32_t tileLength) {
    Layout l = Picture(width, height);
    l.tiled = true;
    l.tileWidth = tileWidth;
    l.tileLength = tileLength;
    return l;
}

// Products of two 32-bit sides pass 32 bits: each is reckoned in 64, and saturates where it
// passes those.
TEST(TiffLayout, SizesAreReckonedIn64Bits) {
    const struct {
        const char* name;
        Layout layout;
        Route route;
        unsigned bytesPerVoxel;
        std::uint64_t want;
    } costs[] = {
        // 65536 x 65537 pixels: 2^32 + 2^16, which 32 bits would take for 2^16.
        {"direct gray", Picture(65536, 65537), Route::Direct, 1, k2e32 + 65536},
        {"1-bit gray: image and its unpacking", Picture(65536, 65537), Route::Bilevel, 1,
         2 * (k2e32 + 65536)},
        {"raster of 4 bytes a pixel and colour image, each filled once more", Picture(65536, 65537),
         Route::RGBA, 3, 2 * 7 * (k2e32 + 65536)},
        {"a volume", Picture(4096, 4096, 512), Route::Direct, 8, k2e32 * 8 * 2},
        {"past 64 bits", Picture(UINT32_MAX, UINT32_MAX, UINT32_MAX), Route::Direct, 8, UINT64_MAX},
        {"raster past 64 bits", Picture(UINT32_MAX, UINT32_MAX), Route::RGBA, 3, UINT64_MAX},
    };
    for (const auto& c : costs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadCost(c.layout, c.route, c.bytesPerVoxel), c.want);
    }

    // Tiles of a picture (a tiled layout needs no file to count them).
    const struct {
        const char* name;
        Layout layout;
        std::uint16_t planes;
        std::uint64_t across, down, total;
    } tiles[] = {
        {"2^16 x 2^16 tiles: 2^32 (0 in 32 bits)", Tiled(1u << 20, 1u << 20, 16, 16), 1, 65536,
         65536, k2e32},
        {"pixels as tiles", Tiled(UINT32_MAX, UINT32_MAX, 1, 1), 1, UINT32_MAX, UINT32_MAX,
         std::uint64_t(UINT32_MAX) * UINT32_MAX},
        {"and in three planes: past 64 bits", Tiled(UINT32_MAX, UINT32_MAX, 1, 1), 3, UINT32_MAX,
         UINT32_MAX, UINT64_MAX},
        {"a tile larger than the picture", Tiled(10, 10, UINT32_MAX, UINT32_MAX), 1, 1, 1, 1},
    };
    for (const auto& c : tiles) {
        SCOPED_TRACE(c.name);
        Layout l = c.layout;
        l.samples = c.planes;
        l.planar = c.planes > 1 ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
        const Striles s = StrilesOf(nullptr, l, 1, std::nullopt);
        EXPECT_EQ(s.across, c.across);
        EXPECT_EQ(s.down, c.down);
        EXPECT_EQ(s.Total(), c.total);
    }

    // The voxel a row starts at, in an image of 2^31 + 1 pixels a row and 3 slices (no memory
    // behind it: only the offsets are asked for).
    auto image = PvCreateImage(321);
    image->rowBytes = (std::size_t{1} << 31) + 3;
    image->sliceBytes = image->rowBytes * 5;
    const struct {
        std::uint32_t x, y, z;
        std::size_t want;
    } voxels[] = {
        {0, 3, 0, 3 * ((std::size_t{1} << 31) + 3)},
        {UINT32_MAX / 3, 0, 0, std::size_t(UINT32_MAX / 3) * 3},
        {1, 4, 2, 14 * ((std::size_t{1} << 31) + 3) + 3},
    };
    for (const auto& v : voxels) {
        SCOPED_TRACE(testing::Message() << v.x << ", " << v.y << ", " << v.z);
        EXPECT_EQ(VoxelOffset(*image, v.x, v.y, v.z), v.want);
    }
}

// libtiff steps from one row of a strip or tile in its raster to the next by a skew in 32 bits.
TEST(TiffLayout, LibtiffsSkewsMustFitIn32Bits) {
    const auto oriented = [](Layout l, std::uint16_t orientation) {
        l.orientation = orientation;
        return l;
    };
    const struct {
        const char* name;
        Layout layout;
        bool fits;
    } cases[] = {
        {"strips of any width", Picture(UINT32_MAX, 1), true},
        {"tiles 2^31 - 1 narrower than the picture", Tiled((1u << 31) + 15, 1, 16, 16), true},
        {"tiles 2^31 narrower", Tiled((1u << 31) + 16, 1, 16, 16), false},
        {"tiles narrower by 2^32 - 16 (16 in 32 bits)", Tiled(UINT32_MAX, 1, 15, 16), false},
        {"strips turned upside down: the width twice", oriented(Picture(1u << 30, 1), 4), false},
        {"narrower strips upside down", oriented(Picture((1u << 30) - 1, 1), 4), true},
        {"strips upside down 2^31 + 8 wide: 2^32 + 16 (16 in 32 bits)",
         oriented(Picture((1u << 31) + 8, 1), 4), false},
        {"tiles upside down: widths added",
         oriented(Tiled((1u << 31) - 17, 1, 16, 16), ORIENTATION_BOTRIGHT), true},
        {"wider tiles upside down",
         oriented(Tiled((1u << 31) - 16, 1, 16, 16), ORIENTATION_BOTRIGHT), false},
        {"tiles upside down whose widths add up past 2^32 (16 in 32 bits)",
         oriented(Tiled(UINT32_MAX, 1, 17, 16), ORIENTATION_BOTRIGHT), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SkewsFit(c.layout), c.fits);
    }
}

// Pushes a 16-bit and a 32-bit value, little-endian.
void Put16(std::string& s, unsigned v) {
    s += char(v & 255);
    s += char(v >> 8 & 255);
}

void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// An 8 x strips gray LZW picture of one row a strip, every strip the same stream (a Clear, the
// row's 8 bytes, an end) at the start of 65535 bytes that each strip's byte count takes in.
std::string StripsSharingALongStream(unsigned strips) {
    std::vector<unsigned> codes = {256, 10, 20, 30, 40, 50, 60, 70, 80, 257};
    std::string data;
    unsigned long long window = 0;
    int bits = 0;
    for (unsigned code : codes) {
        window = window << 9 | code;
        for (bits += 9; bits >= 8; bits -= 8)
            data += char(window >> (bits - 8) & 255);
    }
    if (bits > 0)
        data += char(window << (8 - bits) & 255);
    data.resize(65535, '\0');
    std::string file = "II";
    Put16(file, 42);
    const std::uint32_t directory = 8 + 65536;
    Put32(file, directory);
    file += data + '\0';
    const std::uint32_t arrays = directory + 2 + 9 * 12 + 4;
    const struct {
        unsigned tag, type;
        std::uint32_t count, value;
    } entries[] = {
        {256, 3, 1, 8}, {257, 4, 1, strips}, {258, 3, 1, 8},
        {259, 3, 1, 5}, {262, 3, 1, 1},      {273, 3, strips, arrays},
        {277, 3, 1, 1}, {278, 3, 1, 1},      {279, 3, strips, arrays + 2 * strips},
    };
    Put16(file, 9);
    for (const auto& e : entries) {
        Put16(file, e.tag);
        Put16(file, e.type);
        Put32(file, e.count);
        Put32(file, e.value);
    }
    Put32(file, 0);
    for (unsigned i = 0; i < strips; ++i)
        Put16(file, 8);
    for (unsigned i = 0; i < strips; ++i)
        Put16(file, 65535);
    return file;
}

// The bytes read for each strip count in what the read takes, whoever decodes it: 8000 strips
// that each read the same 64 KB take 500 MB of reading, more than a file of 100 KB may.
TEST(TiffRead, BytesReadForStripsSharingAStreamCountInTheBudget) {
    testsupport::TempDir temp;
    const struct {
        unsigned strips;
        bool read;
    } cases[] = {{100, true}, {8000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strips);
        const auto path = temp / "shared.tif";
        testsupport::writeFile(path, StripsSharingALongStream(c.strips));
        iotest::WarningCapture warnings;
        const auto image = iotest::readImage(path);
        ASSERT_EQ(image != nullptr, c.read);
        if (!image) {
            ASSERT_FALSE(warnings.messages().empty());
            EXPECT_NE(warnings.messages().back().find(" -- Error occurs when reading scanline "),
                      std::string::npos)
                << warnings.messages().back();
            continue;
        }
        EXPECT_EQ(image->height, c.strips);
        for (unsigned x = 0; x < 8; ++x)
            EXPECT_EQ(image->data[(c.strips - 1) * 8 + x], 10 * (x + 1));
    }
}

} // namespace
