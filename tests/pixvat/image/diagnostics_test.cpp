// Report hooks, their default output and exit status, the out-of-memory handler and the
// random generators' exact sequences.
#include "pixvat/image/PvDiagnostics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace pixvat {
namespace {

// Park-Miller by plain 64-bit arithmetic (not Schrage's method): the n-th value from x0.
std::int64_t Lehmer(std::int64_t x, int steps) {
    for (int i = 0; i < steps; ++i)
        x = (x * 16807) % 2147483647;
    return x;
}

TEST(Diagnostics, DefaultWarningLine) {
    const struct {
        const char* name;
        const char* context;
        const char* message;
        const char* want;
    } cases[] = {
        {"with context", "PvImageBase::Replace", "Out of range!",
         "PvImageBase::Replace: Warning, Out of range!\n"},
        {"null context", nullptr, "Out of range!", "Warning, Out of range!\n"},
        {"message ends in a line feed", "X", "done\n", "X: Warning, done\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        PvWarning(c.context, "%s", c.message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
    }
}

TEST(Diagnostics, WarningFormatsArguments) {
    testing::internal::CaptureStderr();
    PvWarning("BMPReader", "%s -- File is not opened!", "a.bmp");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "BMPReader: Warning, a.bmp -- File is not opened!\n");
}

TEST(DiagnosticsDeathTest, ErrorEndsWithStatus255) {
    EXPECT_EXIT(PvError("Image =", "The pixel type is unmatched!"), testing::ExitedWithCode(255),
                "^Image =: The pixel type is unmatched!\n$");
    EXPECT_EXIT(PvError(nullptr, "Zero size given! (%d x %d x %d)", 0, 4, 1),
                testing::ExitedWithCode(255), "^Zero size given! \\(0 x 4 x 1\\)\n$");
}

TEST(DiagnosticsDeathTest, OutOfMemoryEndsWithStatus255) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reports the failed allocation itself";
#endif
    EXPECT_EXIT(
        {
            // The handler is installed before main; ask for more than any machine has.
            if (std::get_new_handler() != &OutOfMemoryHandler)
                std::exit(3);
            void* p = ::operator new(std::size_t(1) << 62);
            ::operator delete(p);
        },
        testing::ExitedWithCode(255), "^new: Out of Memory!\n$");
}

TEST(Diagnostics, NullHooksDropReports) {
    PvReportHandler savedWarning = PvWarningHook, savedError = PvErrorHook;
    PvWarningHook = nullptr;
    PvErrorHook = nullptr;
    testing::internal::CaptureStderr();
    PvWarning("a", "b");
    PvError("a", "b");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    PvWarningHook = savedWarning;
    PvErrorHook = savedError;
    EXPECT_TRUE(PvVerbose);
}

TEST(UniformRandom, FollowsTheMinimalStandardGenerator) {
    ResetRandomState();
    // Seed 0 initialises from 1: 40 steps fill the table, then one step per draw, so after
    // 9960 draws the seed is the 10000th value from 1 (the generator's published check value).
    std::int32_t seed = 0;
    for (int i = 0; i < 9960; ++i)
        UniformRandom(seed);
    EXPECT_EQ(seed, 1043618065);
    EXPECT_EQ(Lehmer(1, 10000), 1043618065);
}

TEST(UniformRandom, FirstDrawsComeThroughTheShuffleTable) {
    ResetRandomState();
    std::int32_t seed = -10; // initialises from 10
    // After initialisation table[j] = x(40 - j) for j < 32 and iy = x(40); each draw steps the
    // seed, picks j = iy / 2^26, returns table[j] / (2^31 - 1) and stores the new seed there.
    std::vector<std::int64_t> table(32);
    for (int j = 0; j < 32; ++j)
        table[j] = Lehmer(10, 40 - j);
    std::int64_t iy = table[0], x = Lehmer(10, 40);
    for (int draw = 0; draw < 200; ++draw) {
        x = Lehmer(x, 1);
        const int j = int(iy / 67108864);
        iy = table[j];
        table[j] = x;
        const double want = std::min(double(iy) * (1.0 / 2147483647), 0.99999988);
        ASSERT_EQ(UniformRandom(seed), want) << "draw " << draw;
        ASSERT_EQ(seed, x);
    }
}

TEST(UniformRandom, StaysInsideTheOpenInterval) {
    ResetRandomState();
    std::int32_t seed = -1;
    for (int i = 0; i < 100000; ++i) {
        const double u = UniformRandom(seed);
        ASSERT_GT(u, 0.0);
        ASSERT_LE(u, 0.99999988);
    }
}

TEST(GaussianRandom, PolarMethodOnSeedTen) {
    // Pairs from the uniform draws of seed -10 by the polar method: x f and y f.
    ResetRandomState();
    std::int32_t seed = -10;
    const auto pair = [&seed] {
        double x, y, r;
        do {
            x = 2 * UniformRandom(seed) - 1;
            y = 2 * UniformRandom(seed) - 1;
            r = x * x + y * y;
        } while (r >= 1);
        const double f = std::sqrt(-2 * std::log(r) / r);
        return std::pair(x * f, y * f);
    };
    const auto first = pair();
    const auto second = pair();

    ResetRandomState();
    EXPECT_EQ(GaussianRandom(), first.first);
    EXPECT_EQ(GaussianRandom(), first.second); // the kept deviate of the same pair
    EXPECT_EQ(GaussianRandom(), second.first);
}

TEST(GaussianRandom, SeedCountsOnlyBeforeTheFirstDraw) {
    ResetRandomState();
    const double first = GaussianRandom();
    const double second = GaussianRandom();
    const double third = GaussianRandom();

    ResetRandomState();
    SetRandomSeed(-10);
    EXPECT_EQ(GaussianRandom(), first);
    SetRandomSeed(-99); // too late: the private seed was taken at the first draw
    EXPECT_EQ(GaussianRandom(), second);
    EXPECT_EQ(GaussianRandom(), third);

    ResetRandomState();
    SetRandomSeed(-99);
    EXPECT_NE(GaussianRandom(), first);
}

TEST(GaussianRandom, HasUnitSpread) {
    ResetRandomState();
    double sum = 0, squares = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double g = GaussianRandom();
        sum += g;
        squares += g * g;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(squares / n, 1.0, 0.02);
}

} // namespace
} // namespace pixvat
