// The vector loops of the operations against their plain loops: every pixel type, sizes that
// end inside a vector or are one voxel wide or high, ROIs inside larger images, several
// slices, extreme values and NaN. The voxels must be the same bit for bit on every path.
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/ops/vector_paths_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace pixvat {
namespace {

using test::AllPixelTypes;
using test::AppendBytes;
using test::AppendImage;
using test::ExpectSameMeasureOnEveryPath;
using test::ExpectSameOnEveryPath;
using test::VectorUnits;

template <class T>
class VectorPaths : public ::testing::Test {};
TYPED_TEST_SUITE(VectorPaths, AllPixelTypes);

TYPED_TEST(VectorPaths, RotationMatchesThePlainLoop) {
    using T = TypeParam;
    // Quarter turns and small angles snap onto voxels; the others blend.
    for (float degrees : {30.0f, -13.0f, 45.0f, 90.0f, 180.0f, 0.5f, 271.3f})
        for (bool keep : {false, true})
            ExpectSameOnEveryPath<T>("rotate " + std::to_string(degrees) + (keep ? " keep" : ""),
                                     [&](PvImage<T>& image) { image.Rotate(degrees, keep); });
}

TYPED_TEST(VectorPaths, MedianMatchesThePlainLoop) {
    using T = TypeParam;
    // The networks of 3 x 3 and 5 x 5 held in registers, 7 x 7 through memory.
    for (int radius : {1, 2, 3})
        ExpectSameOnEveryPath<T>("median " + std::to_string(radius),
                                 [&](PvImage<T>& image) { image.MedianFilter(radius); });
}

TYPED_TEST(VectorPaths, ValueArithmeticAndNegativeMatchThePlainLoop) {
    using T = TypeParam;
    // Factors and terms that saturate at either end, fractions that truncate, NaN and
    // infinities; then the three steps in a row as a command line runs them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float value : {1.5f, -0.75f, 10.0f, 0.0f, 300.25f, -1e9f, nan, inf}) {
        const std::string v = std::to_string(value);
        ExpectSameOnEveryPath<T>("+ " + v, [&](PvImage<T>& image) { image += value; });
        ExpectSameOnEveryPath<T>("- " + v, [&](PvImage<T>& image) { image -= value; });
        ExpectSameOnEveryPath<T>("x " + v, [&](PvImage<T>& image) { image *= value; });
        ExpectSameOnEveryPath<T>("/ " + v, [&](PvImage<T>& image) { image /= value; });
    }
    ExpectSameOnEveryPath<T>("negative", [](PvImage<T>& image) { image.Negative(); });
    ExpectSameOnEveryPath<T>("x 1.5, + 10, negative", [](PvImage<T>& image) {
        image *= 1.5f;
        image += 10.0f;
        image.Negative();
    });
}

TYPED_TEST(VectorPaths, MeasuresMatchThePlainLoop) {
    using T = TypeParam;
    ExpectSameMeasureOnEveryPath<T>("minimum and maximum", [](const PvImage<T>& image) {
        std::vector<unsigned char> out;
        for (bool excludeBackground : {false, true})
            for (int channel : {0, 1, 2, 3}) {
                float min = -7.0f, max = -7.0f;
                image.GetMinMax(&min, &max, excludeBackground, channel);
                AppendBytes(out, min);
                AppendBytes(out, max);
            }
        return out;
    });
    ExpectSameMeasureOnEveryPath<T>("automatic contrast", [](const PvImage<T>& image) {
        std::vector<unsigned char> out;
        float contrast = -7.0f, brightness = -7.0f;
        image.GetAutoContrast(&contrast, &brightness);
        AppendBytes(out, contrast);
        AppendBytes(out, brightness);
        return out;
    });
}

TYPED_TEST(VectorPaths, ConversionsMatchThePlainLoop) {
    using T = TypeParam;
    // Into every pixel type: clamped, stretched by default, onto given bounds, through a
    // display window, and the whole way to 8 bits after the automatic contrast.
    const struct {
        const char* name;
        float displayLow, displayHigh, outLow, outHigh;
        bool send, automatic;
    } cases[] = {
        {"send", -1, -1, 0, 0, true, false},
        {"copy, default bounds", -1, -1, 0, 0, false, false},
        {"copy onto 0 .. 255", -1, -1, 0, 255, false, false},
        {"copy through a window", -100.5f, 3000.25f, 0, 0, false, false},
        {"copy onto bounds given high first", 17.0f, 9.0f, 200, -3, false, false},
        {"automatic contrast", -1, -1, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        for (int code : {2, 3, 5, 8, 65, 66, 258, 261, 321, 322}) {
            ExpectSameMeasureOnEveryPath<T>(std::string(c.name) + " into " + std::to_string(code),
                                            [&](const PvImage<T>& in) {
                                                PvImage<T> image(in);
                                                image.displayLow = c.displayLow;
                                                image.displayHigh = c.displayHigh;
                                                if (c.automatic) {
                                                    float contrast, brightness;
                                                    image.GetAutoContrast(&contrast, &brightness);
                                                    image.SetContrast(contrast, brightness);
                                                }
                                                auto dst = PvCreateImage(code);
                                                if (c.send)
                                                    image.SendPixelsTo(*dst);
                                                else
                                                    image.CopyPixelsTo(*dst, c.outLow, c.outHigh);
                                                std::vector<unsigned char> out;
                                                AppendImage(out, *dst);
                                                return out;
                                            });
        }
    }
}

// A 256 x 256 image holding each 16-bit value once, in index order.
template <class T>
PvImage<T> EverySixteenBitValue() {
    PvImage<T> image(256, 256, 1);
    T* v = reinterpret_cast<T*>(image.data);
    for (std::size_t i = 0; i < 65536; ++i)
        v[i] = static_cast<T>(static_cast<unsigned short>(i));
    return image;
}

// The window the automatic contrast gives 12-bit data in 16-bit voxels with a few outliers.
std::pair<float, float> TwelveBitAutomaticWindow() {
    PvImage<unsigned short> image(300, 200, 1);
    auto* v = reinterpret_cast<unsigned short*>(image.data);
    for (std::size_t i = 0; i < image.voxelCount; ++i)
        v[i] = static_cast<unsigned short>((i * 2654435761u >> 7) % 4096);
    v[5] = 65535;
    v[17] = 60000;
    float contrast, brightness;
    image.GetAutoContrast(&contrast, &brightness);
    image.SetContrast(contrast, brightness);
    return {image.displayLow, image.displayHigh};
}

template <class T>
class SixteenBitTables : public ::testing::Test {};
using SixteenBitTypes = ::testing::Types<unsigned short, short>;
TYPED_TEST_SUITE(SixteenBitTables, SixteenBitTypes);

TYPED_TEST(SixteenBitTables, AutomaticContrastCountsEveryValueAsThePlainLoop) {
    using T = TypeParam;
    // Spans wide and narrow: in a narrow one each value is a bin of its own, so a value put
    // one off, or a count into the wrong bin, moves the cut.
    const struct {
        int first, span;
    } cases[] = {{0, 65536}, {0, 4096}, {2990, 23}, {-40, 300}, {-32768, 3}, {65000, 536}};
    for (const auto& c : cases) {
        SCOPED_TRACE("values from " + std::to_string(c.first) + ", " + std::to_string(c.span));
        PvImage<T> image(512, 128, 1);
        T* v = reinterpret_cast<T*>(image.data);
        for (std::size_t i = 0; i < image.voxelCount; ++i) {
            // Skewed toward the low end, so the two cuts fall at different places.
            const std::size_t k = (i * 2654435761u >> 9) % c.span;
            v[i] = static_cast<T>(c.first + int(k * k / c.span));
        }
        const auto measure = [&](VectorUnits units) {
            test::VectorLimit limit(units);
            float contrast, brightness;
            image.GetAutoContrast(&contrast, &brightness);
            return std::pair(contrast, brightness);
        };
        const auto plain = measure(VectorUnits::None);
        for (VectorUnits units : test::kFastPaths)
            EXPECT_EQ(measure(units), plain) << test::PathName(units);
    }
}

TYPED_TEST(SixteenBitTables, EveryValueConvertsAsThePlainLoopAndTheWindowSay) {
    using T = TypeParam;
    const auto automatic = TwelveBitAutomaticWindow();
    ASSERT_LT(automatic.first, automatic.second);
    const std::pair<float, float> windows[] = {automatic,           {0.0f, 4095.0f},
                                               {100.5f, 60000.25f}, {-3.0f, 70000.0f},
                                               {1000.0f, 1000.5f},  {-20000.75f, 20000.0f}};
    const PvImage<T> all = EverySixteenBitValue<T>();
    for (const auto& [lo, hi] : windows) {
        SCOPED_TRACE("window " + std::to_string(lo) + " .. " + std::to_string(hi));
        PvImage<T> source(all);
        source.displayLow = lo;
        source.displayHigh = hi;
        for (int code : {65, 66, 2, 3, 5, 8, 321, 322, 258, 261}) {
            SCOPED_TRACE("into " + std::to_string(code));
            const auto convert = [&](VectorUnits units, bool send) {
                test::VectorLimit limit(units);
                auto dst = PvCreateImage(code);
                if (send)
                    source.SendPixelsTo(*dst);
                else
                    source.CopyPixelsTo(*dst, 0.0f, 0.0f);
                std::vector<unsigned char> out;
                AppendImage(out, *dst);
                return out;
            };
            for (bool send : {false, true}) {
                const auto plain = convert(VectorUnits::None, send);
                for (VectorUnits units : test::kFastPaths)
                    EXPECT_EQ(convert(units, send), plain) << test::PathName(units);
            }
        }
        // Into 8 bits the window is stretched onto 0 .. 255 by a single-precision scale, in
        // double, truncated.
        PvImage<unsigned char> bytes;
        source.CopyPixelsTo(bytes, 0.0f, 0.0f);
        const float scale = float(std::fabs(255.0 / (double(hi) - lo)));
        const T* in = reinterpret_cast<const T*>(source.data);
        int wrong = 0;
        for (std::size_t i = 0; i < 65536; ++i) {
            const double x = in[i];
            const double mapped = x > hi ? 255.0 : x < lo ? 0.0 : (x - lo) * scale;
            const int want = mapped >= 255.0 ? 255 : mapped <= 0.0 ? 0 : int(mapped);
            if (bytes.data[i] != want && ++wrong <= 5)
                ADD_FAILURE() << "value " << x << " gives " << int(bytes.data[i]) << ", not "
                              << want;
        }
    }
}

} // namespace
} // namespace pixvat
