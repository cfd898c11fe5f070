// The abstract image: construction, allocation, region of interest, copies, assignment,
// block replacement, bitmap header and the image template's Fill.
#include "pixvat/image/PvBuffer.h"
#include "tests/pixvat/ops/ops_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace pixvat {
namespace {

using test::At;
using test::RecordedReports;

// A default image has no buffer, so it reports itself invalid and its ROI holds no voxels; the
// size and code fields are still set from the pixel type, with 12 bytes for three float channels.
TEST(PvImageBase, EmptyImageOfACode) {
    const PvImage<PvRGB<float>> image;
    EXPECT_EQ(image.magic, 123456789u);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.pixelCode, 261u);
    EXPECT_EQ(image.bytesPerVoxel, 12u);
    EXPECT_EQ(image.voxelSizeX, 1.0f);
    EXPECT_EQ(image.background, 0.0f);
    // Both display bounds at -1 are what HasDisplayRange reads as no range set.
    EXPECT_EQ(image.displayLow, -1.0f);
    EXPECT_EQ(image.displayHigh, -1.0f);
    EXPECT_FALSE(image.HasDisplayRange());
    EXPECT_EQ(image.roiVoxels, 0u);
    EXPECT_FALSE(image.IsValid());
}

// Worked sizes for 4 x 3 x 2 voxels of 3 bytes: 24 voxels, 12 per slice, a row of 4 * 3 = 12
// bytes, a slice of 12 * 3 = 36 bytes and 72 bytes in all.
TEST(PvImageBase, AllocateZeroesAndCoversTheWholeImage) {
    PvImage<PvRGB<unsigned char>> image(4, 3, 2);
    EXPECT_EQ(image.bytesPerVoxel, 3u);
    EXPECT_EQ(image.voxelCount, 24u);
    EXPECT_EQ(image.sliceVoxels, 12u);
    EXPECT_EQ(image.rowBytes, 12u);
    EXPECT_EQ(image.sliceBytes, 36u);
    EXPECT_EQ(image.dataEnd - image.data, 72);
    // The ROI after allocation spans the whole image, so its last bounds are width - 1 and depth -
    // 1.
    EXPECT_EQ(image.roiX2, 3u);
    EXPECT_EQ(image.roiZ2, 1u);
    EXPECT_EQ(image.roiVoxels, 24u);
    EXPECT_EQ(image.roiBegin, image.data);
    EXPECT_EQ(image.roiEnd, image.dataEnd);
    for (const unsigned char* p = image.data; p < image.dataEnd; ++p)
        ASSERT_EQ(*p, 0);
    // TypeMax of a colour image is the range of one channel, here 255 for unsigned char.
    EXPECT_EQ(image.TypeMax(), 255.0);
}

TEST(PvImageBase, AllocateAdoptsAGivenBuffer) {
    // The buffer is filled 1 to 6 in row order before the image takes it, so a read at (2, 1),
    // offset 1 * 3 + 2 = 5, finds 6 only if the image neither clears nor copies the buffer.
    unsigned char* buffer = PvNewBuffer(6, PvBufferStart::Undefined);
    for (unsigned char v = 1; v <= 6; ++v)
        buffer[v - 1] = v;
    PvImage<unsigned char> image(3, 2, 1, buffer);
    EXPECT_EQ(image.data, buffer);
    EXPECT_EQ(At<unsigned char>(image, 2, 1), 6);
}

TEST(PvImageBase, ZeroAndOverflowingSizesAreReported) {
    // With the recorder in place, Allocate returns false and leaves data null instead of ending
    // the program; each message carries the sizes it was given.
    RecordedReports reports;
    PvImage<short> image;
    EXPECT_FALSE(image.Allocate(0, 4, 1));
    const unsigned big = std::numeric_limits<unsigned>::max();
    // The product of three maximum unsigned extents cannot be held as a byte count, so this fails
    // before any allocation.
    EXPECT_FALSE(image.Allocate(big, big, big));
    EXPECT_EQ(image.data, nullptr);
    ASSERT_EQ(reports.errors.size(), 2u);
    EXPECT_EQ(reports.errors[0], "ImageBase Allocate|Zero size given! (0 x 4 x 1)");
    EXPECT_EQ(reports.errors[1],
              "ImageBase Allocate|Image too large! (4294967295 x 4294967295 x 4294967295)");
}

TEST(PvImageBaseDeathTest, ZeroSizeEndsTheProgram) {
    // Without a recorder, the same zero size in the constructor writes the message to stderr and
    // exits with code 255.
    EXPECT_EXIT(PvImage<float>(3, 0, 1), testing::ExitedWithCode(255),
                "^ImageBase Allocate: Zero size given! \\(3 x 0 x 1\\)\n$");
}

// Each case gives raw bounds and the fitted ones expected: a pair is swapped into order, and any
// bound beyond the extent, including a negative value passed as unsigned, is clamped to 0 as a
// first bound or to extent - 1 as a last one.
TEST(PvImageBase, SetROIFitsAndOrdersTheBounds) {
    PvImage<unsigned char> image(10, 10, 1);
    const struct {
        const char* name;
        unsigned x1, x2, y1, y2, z1, z2;
        unsigned wx1, wx2, wy1, wy2;
    } cases[] = {
        {"reversed x", 5, 2, 0, 99, 0, 0, 2, 5, 0, 9},
        {"first bound outside becomes 0", 12, 5, 3, 4, 0, 0, 0, 5, 3, 4},
        {"last bound outside becomes the extent - 1", 4, 12, 0, 0, 0, 0, 4, 9, 0, 0},
        {"negative counts as beyond", unsigned(-1), 3, 2, unsigned(-5), 0, 0, 0, 3, 2, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(image.SetROI(c.x1, c.x2, c.y1, c.y2, c.z1, c.z2));
        EXPECT_EQ(image.roiX1, c.wx1);
        EXPECT_EQ(image.roiX2, c.wx2);
        EXPECT_EQ(image.roiY1, c.wy1);
        EXPECT_EQ(image.roiY2, c.wy2);
        EXPECT_EQ(image.roiWidth, c.wx2 - c.wx1 + 1);
        EXPECT_EQ(image.roiVoxels, std::size_t(c.wx2 - c.wx1 + 1) * (c.wy2 - c.wy1 + 1));
        // With one byte per voxel and a width of 10, a voxel's offset is x + 10 * y, and roiEnd
        // lies one past the last ROI voxel.
        EXPECT_EQ(image.roiBegin, image.data + c.wx1 + c.wy1 * 10);
        EXPECT_EQ(image.roiEnd, image.data + c.wx2 + c.wy2 * 10 + 1);
    }
}

TEST(PvImageBase, GetROICoordinates) {
    PvImage<short> image(10, 10, 3);
    // The ROI starts at (2, 3, 1), so voxel (4, 5, 2) lies at (2, 2, 1) inside it.
    image.SetROI(2, 5, 3, 6, 1, 2);
    int x, y, z;
    image.GetROICoordinates(image.VoxelAddress(4, 5, 2), &x, &y, &z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 1);
    // Left of the ROI and above it: negative coordinates become 0.
    image.GetROICoordinates(image.VoxelAddress(0, 0, 0), &x, &y, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    // An address at or past dataEnd gives -1 for all three coordinates.
    image.GetROICoordinates(image.dataEnd, &x, &y, &z);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(z, -1);
}

TEST(PvImageBase, ResizeKeepsOrClears) {
    PvImage<unsigned char> image(4, 4, 1);
    At<unsigned char>(image, 1, 1) = 7;
    image.SetROI(1, 2, 1, 2, 0, 0);
    // Resizing to the same extents keeps both the data and the ROI; a new width clears the data
    // and resets the ROI to the whole image.
    image.Resize(4, 4, 1);
    EXPECT_EQ(At<unsigned char>(image, 1, 1), 7);
    EXPECT_EQ(image.roiWidth, 2u);
    image.Resize(5, 4, 1);
    EXPECT_EQ(At<unsigned char>(image, 1, 1), 0);
    EXPECT_EQ(image.roiWidth, 5u);
}

TEST(PvImageBase, CopyTakesTheROIAsAWholeImage) {
    PvImage<unsigned short> source(10, 10, 2);
    for (unsigned z = 0; z < 2; ++z)
        for (unsigned y = 0; y < 10; ++y)
            for (unsigned x = 0; x < 10; ++x)
                At<unsigned short>(source, x, y, z) =
                    static_cast<unsigned short>(x + 10 * y + 100 * z);
    // The copy becomes a 4 x 3 x 1 image of the ROI; its voxel (0, 0) is the source's (3, 2, 1),
    // which holds 3 + 20 + 100 = 123, and (3, 2) maps to (6, 4, 1) = 146.
    source.SetROI(3, 6, 2, 4, 1, 1);
    source.voxelSizeX = 0.5f;
    source.voxelSizeZ = 3.0f;
    source.background = 7.0f;
    source.displayLow = 10.0f;
    source.displayHigh = 20.0f;
    const PvImage<unsigned short> copy(source);
    EXPECT_EQ(copy.width, 4u);
    EXPECT_EQ(copy.height, 3u);
    EXPECT_EQ(copy.depth, 1u);
    EXPECT_EQ(copy.voxelSizeX, 0.5f);
    EXPECT_EQ(copy.voxelSizeZ, 3.0f);
    EXPECT_EQ(copy.background, 7.0f);
    EXPECT_EQ(copy.displayHigh, 20.0f);
    // At takes a non-const image, so the const copy is cast only for reading.
    PvImage<unsigned short>& c = const_cast<PvImage<unsigned short>&>(copy);
    EXPECT_EQ(At<unsigned short>(c, 0, 0), 123);
    EXPECT_EQ(At<unsigned short>(c, 3, 2), 146);

    const PvImage<unsigned short> empty{PvImage<unsigned short>()};
    EXPECT_EQ(empty.data, nullptr);
}

TEST(PvImageBase, AssignmentChecksTheCodeAndSurvivesSelfAssignment) {
    PvImage<float> a(3, 3, 1), b;
    At<float>(a, 1, 1) = 2.5f;
    a.SetROI(1, 2, 1, 2, 0, 0);
    a.background = 4.0f;
    // Assignment also takes only the source's ROI, so b becomes 2 x 2 with a(1, 1) at its origin.
    b = a;
    EXPECT_EQ(b.width, 2u);
    EXPECT_EQ(At<float>(b, 0, 0), 2.5f);
    EXPECT_EQ(b.background, 4.0f);

    const PvImage<float>& self = a; // through a reference, as callers assign
    a = self;                       // the ROI of itself: reads before it frees
    EXPECT_EQ(a.width, 2u);
    EXPECT_EQ(At<float>(a, 0, 0), 2.5f);

    RecordedReports reports;
    PvImage<short> other(2, 2, 1);
    PvImageBase& base = other;
    // Assigning a float image through the base into a short image is refused with an error, and
    // the target keeps its own pixel code.
    base = b;
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_EQ(reports.errors[0], "Image =|The pixel type is unmatched!");
    EXPECT_EQ(other.pixelCode, 2u);
}

TEST(PvImageBase, ReplaceCopiesTheOverlappingBlock) {
    PvImage<unsigned char> target(10, 10, 1), block(5, 5, 1);
    std::memset(block.data, 9, 25);
    // Placed at x = 8 in a width of 10, the 5 x 5 block fits only in columns 8 and 9, over rows 2
    // to 6.
    target.Replace(block, 8, 2, 0);
    int copied = 0;
    for (unsigned y = 0; y < 10; ++y)
        for (unsigned x = 0; x < 10; ++x)
            if (At<unsigned char>(target, x, y) == 9) {
                ++copied;
                EXPECT_GE(x, 8u);
                EXPECT_GE(y, 2u);
                EXPECT_LE(y, 6u);
            }
    EXPECT_EQ(copied, 10); // a 2 x 5 block

    RecordedReports reports;
    // A start at x = 10 lies wholly outside and only warns; a block of another pixel type warns as
    // well.
    target.Replace(block, 10, 0, 0);
    PvImage<short> shorts(2, 2, 1);
    target.Replace(shorts, 0, 0, 0);
    target.Replace(PvImage<unsigned char>(), 0, 0, 0); // no buffer: silently nothing
    EXPECT_EQ(reports.warnings,
              (std::vector<std::string>{
                  "PvImageBase::Replace|Out of range!",
                  "PvImageBase::Replace|Pixel formats are different! Nothing to do."}));
}

TEST(PvImageBase, DIBHeaderForGrayAndColour) {
    PvImage<unsigned char> gray(100, 80, 1);
    gray.SetROI(0, 99, 0, 49, 0, 0);
    std::vector<unsigned char> header;
    ASSERT_TRUE(gray.MakeDIBHeader(header));
    // An 8-bit image gets a 40-byte header followed by 256 palette entries of 4 bytes: 40 + 1024 =
    // 1064.
    ASSERT_EQ(header.size(), 1064u);
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 |
               std::uint32_t(header[at + 2]) << 16 | std::uint32_t(header[at + 3]) << 24;
    };
    EXPECT_EQ(le32(0), 40u);
    EXPECT_EQ(le32(4), 100u);
    // The height is the ROI's 50 rows, stored negative for a top-down bitmap; width 100, one
    // plane, 8 bits per pixel and no compression follow.
    EXPECT_EQ(std::int32_t(le32(8)), -50);
    EXPECT_EQ(header[12], 1);
    EXPECT_EQ(header[14], 8);
    EXPECT_EQ(le32(16), 0u);
    EXPECT_EQ(le32(24), 3150u);
    EXPECT_EQ(le32(28), 3150u);
    EXPECT_EQ(le32(32), 256u);
    EXPECT_EQ(le32(36), 256u);
    // Palette entry i is the gray i, i, i, so entry 128 reads 0x808080.
    EXPECT_EQ(le32(40 + 4 * 128), 0x00808080u);

    PvImage<PvRGB<unsigned char>> colour(3, 2, 1);
    // A 24-bit colour image has no palette: the header alone and zero colours used.
    ASSERT_TRUE(colour.MakeDIBHeader(header));
    ASSERT_EQ(header.size(), 40u);
    EXPECT_EQ(header[14], 24);
    EXPECT_EQ(le32(32), 0u);
}

TEST(PvImageBase, TypeRangesOfTheImage) {
    // These ranges are the image's own, not the numeric limits of the type: short starts at
    // -32767, int at 0, and float colour ends at 65535.
    EXPECT_EQ(PvImage<short>().TypeMin(), -32767);
    EXPECT_EQ(PvImage<int>().TypeMin(), 0);
    EXPECT_EQ(PvImage<PvRGB<float>>().TypeMax(), 65535);
}

TEST(PvImage, FillWritesOnlyTheROI) {
    PvImage<unsigned char> image(4, 3, 1);
    // Only the two voxels of row 1 in columns 1 and 2 are in the ROI, so exactly two bytes become
    // 5.
    image.SetROI(1, 2, 1, 1, 0, 0);
    image.Fill(5);
    int filled = 0;
    for (const unsigned char* p = image.data; p < image.dataEnd; ++p)
        filled += *p == 5;
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(At<unsigned char>(image, 1, 1), 5);
    PvImage<unsigned char> empty;
    empty.Fill(3); // nothing to write
}

TEST(PvImage, DeletingThroughTheBaseFreesTheBuffer) {
    // Deleting through a PvImageBase pointer is only defined when the base destructor is virtual,
    // which the test relies on.
    PvImageBase* image = new PvImage<PvRGB<float>>(5, 5, 5);
    EXPECT_EQ(image->bytesPerVoxel, 12u);
    delete image; // checked by the sanitizer build for a double or missing free
}

} // namespace
} // namespace pixvat
