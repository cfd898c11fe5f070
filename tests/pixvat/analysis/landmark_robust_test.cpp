// The landmark reader on cut and spoiled copies of a landmark file: a whole set or a refusal.
#include "pixvat/analysis/PvLandMark.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

using namespace pixvat;

TEST(LandmarkRobust, CutAndSpoiledFilesReadWholeOrNot) {
    // Declared count 6 and two groups, each with three points given as x y pairs: one group with
    // flag 1, one with flag 0.
    const std::string text = "6 2\n3 1\n10.5 20 30 40.25 -5 6e1\n3 0\n1 2 3 4 5 6\n";
    testsupport::TempDir dir;
    // A read either fails and leaves no groups, or yields a consistent set: one group and one flag
    // per groupCount, and at least declaredCount points.
    const auto check = [&](const std::string& bytes) {
        testsupport::writeFile(dir / "lm.txt", bytes);
        PvLandMark set;
        testing::internal::CaptureStdout();
        const bool ok = set.Read((dir / "lm.txt").string());
        // The printed text is only swallowed here; landmark_test checks the messages themselves.
        testing::internal::GetCapturedStdout();
        if (!ok) {
            EXPECT_TRUE(set.groups.empty());
            return;
        }
        std::uint64_t points = 0;
        for (const auto& group : set.groups)
            points += group.size();
        EXPECT_EQ(set.groups.size(), set.groupCount);
        EXPECT_EQ(set.flags.size(), set.groupCount);
        EXPECT_LE(set.declaredCount, points);
    };
    // Every prefix, from the empty file to the whole text, so the cuts fall inside numbers,
    // between tokens and after the last point.
    for (std::size_t n = 0; n <= text.size(); ++n)
        check(text.substr(0, n));
    // Each byte in turn is replaced by each spoiler, including a NUL and a letter, so digits,
    // signs, exponents and separators all get corrupted.
    for (std::size_t at = 0; at < text.size(); ++at)
        for (const char spoiler : {'9', '-', ' ', 'e', '.', '\0', 'x'}) {
            std::string spoiled = text;
            spoiled[at] = spoiler;
            check(spoiled);
        }
}
