// Thin-plate-spline warps on every pixel type, and morphing between two 8-bit images.
#include "pixvat/analysis/PvWarp.h"
#include "tests/pixvat/ops/ops_test_support.h"

#include <cmath>

using namespace pixvat;
using namespace pixvat::test;

namespace {

// Builds a landmark set holding one group with every point at z = 0; declaredCount and groupCount
// are set to match that single group, and flags gets one entry.
PvLandMark Landmarks(const std::vector<std::pair<float, float>>& points) {
    PvLandMark set;
    set.declaredCount = std::uint32_t(points.size());
    set.groupCount = 1;
    set.groups.emplace_back();
    for (const auto& [x, y] : points)
        set.groups.back().push_back({x, y, 0});
    set.flags = {true};
    return set;
}

// Reduces a pixel to one number: the red component for colour types, the value itself otherwise,
// so gray and colour results can be compared the same way.
template <class T>
double Channel(const T& v) {
    if constexpr (PvPixelTraits<T>::isColour)
        return double(v.R);
    else
        return double(v);
}

// The gray value of voxel (x, y) of an image of any of the ten types, read from its buffer.
double ValueAt(const PvImageBase& image, unsigned x, unsigned y) {
    // PV_PIXEL_TYPES expands PV_VALUE_CASE once per pixel type, giving one case per code that
    // reads voxel (x, y) through At<T>; const_cast is there because At takes a non-const image.
    switch (image.pixelCode) {
#define PV_VALUE_CASE(T, CODE, NAME)                                                               \
    case CODE:                                                                                     \
        return Channel(At<T>(const_cast<PvImageBase&>(image), x, y));
        PV_PIXEL_TYPES(PV_VALUE_CASE)
#undef PV_VALUE_CASE
    }
    // A code outside the list gives -1, which is below every ramp value (all at least 0), so such
    // an image can never pass the comparisons.
    return -1;
}

// A 12 x 9 ramp, small enough for every type's range: v = 4 x + 20 y.
template <class T>
PvImage<T> Ramp() {
    // Row-major, y outer: the largest value, at (11, 8), is 4 * 11 + 20 * 8 = 204.
    std::vector<double> values;
    for (unsigned y = 0; y < 9; ++y)
        for (unsigned x = 0; x < 12; ++x)
            values.push_back(4.0 * x + 20.0 * y);
    return MakeImage<T>(12, 9, values);
}

// Four landmarks at the corners of an inner rectangle; passing the same set as source and target
// asks for an identity warp.
const PvLandMark kCorners = Landmarks({{1, 1}, {10, 1}, {1, 7}, {10, 7}});

// Pixel codes for which the test below expects ThinPlateWarp to warn and return an image of
// another code.
bool Warped8Bit(int code) {
    return code == 66 || code == 8 || code == 322;
}

template <class T>
class Warp : public ::testing::Test {};
// Runs every TYPED_TEST of this suite once for each type in AllPixelTypes.
TYPED_TEST_SUITE(Warp, AllPixelTypes);

} // namespace

TYPED_TEST(Warp, IdentityAndShiftOnEveryType) {
    const PvImage<TypeParam> image = Ramp<TypeParam>();
    RecordedReports reports;
    // PvVerbose is global, so it is switched off only around the warps and set back to true, which
    // the Morphing test also checks.
    PvVerbose = false;
    const auto same = ThinPlateWarp(image, kCorners, kCorners);
    const auto shifted = ThinPlateWarp(
        image, kCorners, Landmarks({{3, 2}, {12, 2}, {3, 8}, {12, 8}})); // moved by (2, 1)
    PvVerbose = true;
    const int code = PvPixelTraits<TypeParam>::code;
    // Both warps warn, so exactly two identical warnings are expected; the result then has code
    // 321 for a colour input and 65 otherwise.
    if (Warped8Bit(code)) {
        const std::string warning =
            "ThinPlateWarp|Unsupported pixel format " + std::to_string(code) + "!";
        EXPECT_EQ(reports.warnings, std::vector<std::string>(2, warning));
        EXPECT_EQ(int(same->pixelCode), PvIsColourCode(code) ? 321 : 65);
        return; // values went through the contrast of the 8-bit copy
    }
    EXPECT_TRUE(reports.warnings.empty());
    ASSERT_EQ(int(same->pixelCode), code);
    ASSERT_EQ(same->width, 12u);
    ASSERT_EQ(same->depth, 1u);
    for (unsigned y = 0; y < 9; ++y) {
        for (unsigned x = 0; x < 12; ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            // A tolerance of 1.0 leaves room for rounding on the integer types.
            EXPECT_NEAR(ValueAt(*same, x, y), ValueAt(image, x, y), 1.0);
            // result(x, y) = image(x - 2, y - 1), the edge repeated outside.
            const unsigned sx = x >= 2 ? x - 2 : 0, sy = y >= 1 ? y - 1 : 0;
            // For example (5, 3) must read image(3, 2) = 4 * 3 + 20 * 2 = 52, and (0, 0) reads
            // image(0, 0) through the clamping.
            EXPECT_NEAR(ValueAt(*shifted, x, y), ValueAt(image, sx, sy), 1.0);
        }
    }
}

TEST(Warp, BentLandmarksMatchAnIndependentSpline) {
    // The float ramp v = 4 x + 20 y is interpolated exactly, so each voxel tells where the
    // spline mapped it: compare with a spline solved here by Gaussian elimination.
    const PvImage<float> image = Ramp<float>();
    // Five pairs that do not differ by one translation, so the spline has to bend; the fifth point
    // lies inside the other four.
    const std::vector<std::pair<float, float>> p = {{2, 2}, {9, 1}, {3, 7}, {10, 6}, {6, 4}};
    const std::vector<std::pair<float, float>> q = {{2, 2}, {9, 2}, {2, 7}, {10, 7}, {5, 3}};
    PvVerbose = false;
    const auto warped = ThinPlateWarp(image, Landmarks(p), Landmarks(q));
    PvVerbose = true;

    // The system has one radial weight per landmark plus three affine terms (1, x, y); U applied
    // to a squared distance d gives d log d, and 0 at d = 0 avoids log(0).
    const std::size_t n = p.size(), size = n + 3;
    const auto U = [](double d) { return d == 0 ? 0.0 : d * std::log(d); };
    // Augmented matrix: size rows and size + 2 columns, the last two holding the right-hand sides
    // for x and y.
    std::vector<std::vector<double>> a(size, std::vector<double>(size + 2, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double dx = q[i].first - q[j].first, dy = q[i].second - q[j].second;
            a[i][j] = U(dx * dx + dy * dy);
        }
        // The affine border is filled symmetrically; rows n to n + 2 keep zero right-hand sides,
        // which are the side conditions of the spline.
        a[i][n] = a[n][i] = 1;
        a[i][n + 1] = a[n + 1][i] = q[i].first;
        a[i][n + 2] = a[n + 2][i] = q[i].second;
        // The spline maps target positions q to source positions p, so evaluating it at an output
        // voxel tells where that voxel was sampled.
        a[i][size] = p[i].first;
        a[i][size + 1] = p[i].second;
    }
    // Gauss-Jordan elimination with partial pivoting: every other row, above and below, is
    // cleared, so the matrix ends diagonal and each unknown is a[k][size] / a[k][k] with no back
    // substitution.
    for (std::size_t c = 0; c < size; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < size; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        std::swap(a[c], a[pivot]);
        for (std::size_t r = 0; r < size; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < size + 2; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (unsigned y = 0; y < 9; ++y) {
        for (unsigned x = 0; x < 12; ++x) {
            double sx = 0, sy = 0;
            // Evaluates both spline sums at voxel (x, y) with the same basis order as the matrix
            // columns: n radial terms, then 1, x, y.
            for (std::size_t k = 0; k < size; ++k) {
                double r = 0;
                if (k < n) {
                    const double dx = x - q[k].first, dy = y - q[k].second;
                    r = U(dx * dx + dy * dy);
                } else {
                    r = k == n ? 1.0 : k == n + 1 ? double(x) : double(y);
                }
                sx += r * a[k][size] / a[k][k];
                sy += r * a[k][size + 1] / a[k][k];
            }
            // Clamping to 0..11 and 0..8 models the edge being repeated when the sample falls
            // outside the 12 x 9 image.
            sx = std::clamp(sx, 0.0, 11.0);
            sy = std::clamp(sy, 0.0, 8.0);
            // On the linear float ramp the sampled value is 4 sx + 20 sy, so 0.01 checks the
            // mapped position itself.
            EXPECT_NEAR(ValueAt(*warped, x, y), 4 * sx + 20 * sy, 0.01) << x << "," << y;
        }
    }
}

TEST(Warp, DegenerateLandmarksProgressAndVolumes) {
    // Two landmarks: a singular system that still completes, every sample inside the image.
    PvImage<unsigned char> volume(6, 40, 5);
    for (unsigned char* v = volume.data; v != volume.dataEnd; ++v)
        *v = 7;
    testing::internal::CaptureStderr();
    const auto warped =
        ThinPlateWarp(volume, Landmarks({{1, 1}, {4, 30}}), Landmarks({{1, 1}, {1, 1}}));
    // Progress goes to standard error as the header with the height, 40, followed by one dot per
    // row.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "    Warping(40)" + std::string(40, '.'));
    // The result has one slice although the input has five.
    ASSERT_EQ(warped->depth, 1u);
    ASSERT_EQ(warped->height, 40u);
    for (unsigned char* v = warped->data; v != warped->dataEnd; ++v)
        ASSERT_EQ(*v, 7);
}

TEST(Morphing, FramesBlendTheWarpedImages) {
    // Each uniform image has 8 * 6 = 48 voxels, so a frame passes only when all of them equal the
    // wanted value.
    const auto uniform = [](unsigned char v) {
        PvImage<unsigned char> image(8, 6, 1);
        std::fill(image.data, image.dataEnd, v);
        return image;
    };
    // A list of frames + 2 images is expected: source, the intermediate frames, target. With 2
    // frames the steps are 200 / 3, giving 66.67 and 133.33 stored as 66 and 133.
    const struct {
        int frames;
        unsigned char source, target;
        std::vector<int> want;
    } cases[] = {{3, 0, 200, {0, 50, 100, 150, 200}},
                 {2, 0, 200, {0, 66, 133, 200}},
                 {1, 255, 255, {255, 254, 255}},
                 {0, 3, 9, {3, 9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        PvImageList list;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(
            list.Morphing(uniform(c.source), uniform(c.target), kCorners, kCorners, c.frames));
        const std::string progress = testing::internal::GetCapturedStderr();
        // Morphing prints its own header and nothing from the warps it runs.
        EXPECT_EQ(progress.find("Warping"), std::string::npos);
        EXPECT_EQ(progress.rfind("    Morphing(" + std::to_string(c.frames) + ")", 0), 0u);
        ASSERT_EQ(list.images.size(), c.want.size());
        for (std::size_t k = 0; k < c.want.size(); ++k) {
            const PvImageBase& frame = *list.images[k];
            EXPECT_EQ(std::count(frame.data, frame.dataEnd, c.want[k]), 48) << "frame " << k;
        }
    }
    // Morphing leaves the global verbosity switched on after its runs.
    EXPECT_TRUE(PvVerbose);
}

TEST(Morphing, GrayMeetsColourAndRefusals) {
    PvImage<unsigned char> gray(4, 4, 1);
    PvImage<PvRGB<unsigned char>> colour(4, 4, 1);
    PvImageList list;
    PvVerbose = false;
    list.Morphing(gray, colour, kCorners, kCorners, 1);
    PvVerbose = true;
    for (const auto& frame : list.images)
        EXPECT_EQ(frame->pixelCode, 321u);

    // Each refused call records one error, in call order; standard error is captured only to keep
    // it out of the test output.
    RecordedReports reports;
    testing::internal::CaptureStderr();
    PvImage<short> wide(4, 4, 1);
    PvImage<unsigned char> other(5, 4, 1);
    list.Morphing(wide, gray, kCorners, kCorners, 1);
    list.Morphing(gray, wide, kCorners, kCorners, 1);
    list.Morphing(gray, other, kCorners, kCorners, 1);
    list.Morphing(gray, gray, kCorners, kCorners, -1);
    // Four target landmarks against three source ones fail when the sets are combined, reported by
    // PvLandMark::+=.
    list.Morphing(gray, gray, kCorners, Landmarks({{1, 1}, {2, 2}, {3, 1}}), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports.errors,
              (std::vector<std::string>{"Morphing|The source image is not a BYTE image!",
                                        "Morphing|The target image is not a BYTE image!",
                                        "Morphing|The images have different sizes!",
                                        "Morphing|The number of frames must not be negative!",
                                        "PvLandMark::+=|Not compatible!"}));
}
