// Landmark files and the point arithmetic of landmark sets.
#include "pixvat/analysis/PvLandMark.h"
#include "tests/common/test_support.h"
#include "tests/pixvat/ops/ops_test_support.h"

using namespace pixvat;
using pixvat::test::RecordedReports;

namespace {

struct ReadResult {
    bool ok;
    std::string out; // what the reader printed
};

// Writes the text to a fresh file and reads it while stdout is captured. Returns the reader's
// result and everything it printed.
ReadResult ReadText(PvLandMark& set, const std::string& text) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "lm.txt", text);
    testing::internal::CaptureStdout();
    const bool ok = set.Read((dir / "lm.txt").string());
    return {ok, testing::internal::GetCapturedStdout()};
}

// Flattens all groups into (x, y, z) triples in group order, so a comparison also checks how
// points are spread over the groups.
std::vector<std::vector<float>> Points(const PvLandMark& set) {
    std::vector<std::vector<float>> out;
    for (const auto& group : set.groups)
        for (const auto& p : group)
            out.push_back({p.x, p.y, p.z});
    return out;
}

} // namespace

TEST(PvLandMark, ReadsGroupsFlagsAndPoints) {
    PvLandMark set;
    // Declared count 4 and two groups. Each group gives its point count and flag, then x y pairs.
    // Points read from this file have z 0.
    auto r = ReadText(set, "4 2\n2 1\n10 20\n30.5 40\n2 0\n50 60\n70 80\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(set.declaredCount, 4u);
    EXPECT_EQ(set.groups.size(), 2u);
    EXPECT_EQ(set.flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(Points(set), (std::vector<std::vector<float>>{
                               {10, 20, 0}, {30.5f, 40, 0}, {50, 60, 0}, {70, 80, 0}}));

    // Line breaks are not needed: the whole set is on one line, and 3e1 reads as 30.
    r = ReadText(set, "2 1 2 5 1.5 -2 3e1 4");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(set.flags, std::vector<bool>{true});
    EXPECT_EQ(Points(set), (std::vector<std::vector<float>>{{1.5f, -2, 0}, {30, 4, 0}}));
    // A flag of -1 reads as false, so not every nonzero flag becomes true.
    EXPECT_TRUE(ReadText(set, "2 1 2 -1 0 0 1 1").ok);
    EXPECT_EQ(set.flags, std::vector<bool>{false});
}

TEST(PvLandMark, RefusedFiles) {
    const struct {
        const char* name;
        const char* text;
        const char* printed;
    } cases[] = {
        {"declared count below 2", "1 1 1 0 5 5", ""},
        {"no group", "3 0", ""},
        {"a word first", "four 2", "File read error!\n"},
        {"ends inside a point", "2 1 2 0 1 2 3", "File read error!\n"},
        {"a word among the points", "2 1 2 0 1 2 x 4", "File read error!\n"},
        {"negative point count", "2 1 -2 0 1 2 3 4", "File read error!\n"},
        {"declared -1", "-1 1 2 0 1 2 3 4", "File read error!\n"},
        {"declared more than listed", "2000000000 1 2 0 1 2 3 4", "File read error!\n"},
        {"count past what is listed", "2 1 4000000000 0 1 2 3 4", "File read error!\n"},
        {"a coordinate that is not finite", "2 1 2 0 1 2 nan 4", "File read error!\n"},
        {"empty file", "", "File read error!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PvLandMark set;
        // A good set is read first, so each refusal must also clear the groups from that earlier
        // read.
        ReadText(set, "2 1 2 0 1 2 3 4"); // old points must go
        const auto r = ReadText(set, c.text);
        EXPECT_FALSE(r.ok);
        // Only the two refusals with a declared count below 2 or zero groups print nothing; the
        // other malformed texts print the read error.
        EXPECT_EQ(r.out, c.printed);
        EXPECT_TRUE(set.groups.empty());
    }
    PvLandMark set;
    testing::internal::CaptureStdout();
    // A missing file gives its own message, naming the path as it was passed.
    EXPECT_FALSE(set.Read("/no/such/landmarks.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can not open file /no/such/landmarks.txt for reading!\n");
}

TEST(PvLandMark, ArithmeticKeepsTheLayout) {
    PvLandMark a, b;
    ReadText(a, "2 1 2 1 10 20 30 40");
    ReadText(b, "2 1 2 0 50 60 70 80");
    // SameLayout holds even though a's flag is 1 and b's is 0, so flags are not part of the
    // layout.
    EXPECT_TRUE(PvLandMark::SameLayout(a, b));
    // ScaledCopy leaves a untouched and multiplies coordinates: 10 * 0.25 = 2.5 and 20 * 0.25 = 5.
    const PvLandMark quarter = a.ScaledCopy(0.25f);
    EXPECT_EQ(Points(a)[0], (std::vector<float>{10, 20, 0}));
    EXPECT_EQ(Points(quarter)[0], (std::vector<float>{2.5f, 5, 0}));

    // (1 - t) A + t B is A at t = 0 and B at t = 1.
    for (const float t : {0.0f, 1.0f}) {
        // The blend keeps a's flags even though b's differ.
        PvLandMark mix = a;
        mix *= 1 - t;
        mix += b.ScaledCopy(t);
        EXPECT_EQ(Points(mix), Points(t == 0 ? a : b));
        EXPECT_EQ(mix.flags, a.flags);
    }

    PvLandMark other;
    // Its group shape matches a's, but its declared count is 3 against 2, which is enough to make
    // the layouts different.
    ReadText(other, "3 1 2 0 1 1 2 2"); // groups match, declared count differs
    EXPECT_FALSE(PvLandMark::SameLayout(a, other));
    // Collects the errors reported while it exists; += reports one and does not throw.
    RecordedReports reports;
    a += other;
    EXPECT_EQ(reports.errors, std::vector<std::string>{"PvLandMark::+=|Not compatible!"});
}
