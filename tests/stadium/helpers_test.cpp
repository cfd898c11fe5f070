// Fixed text fields, byte-buffer fields, number rules, splitting, key filter, rotation and
// random numbers.
#include "stadium/FixedText.h"
#include "stadium/NumberOps.h"
#include "stadium/binaryOps.h"
#include "stadium/myOps.h"
#include "tests/common/test_support.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

using namespace stadium;
using binaryOps::Bytes;

namespace {

// Copies a text's characters into a byte buffer, or back, so expected bytes can be written as
// string literals.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(FixedText, PadsShortTextsAndCutsLongOnes) {
    // The field holds exactly N characters: shorter text is padded with spaces and longer text is
    // cut to its first N. Comparison with a plain string pads that string the same way, so "ab"
    // equals "ab  " but "abc" does not.
    FixedText<28> name = "Stadium";
    EXPECT_EQ(name.view(), "Stadium" + std::string(21, ' '));
    EXPECT_EQ(name.trimmed(), "Stadium");
    name = std::string(30, 'x') + "yz";
    EXPECT_EQ(name.view(), std::string(28, 'x'));
    FixedText<4> tag;
    EXPECT_EQ(tag.view(), "    ");
    tag = "ab";
    EXPECT_EQ(tag, FixedText<4>("ab  "));
    EXPECT_EQ(tag, "ab");
    EXPECT_FALSE(tag == "abc");
}

TEST(BinaryOps, NumbersAreLittleEndian) {
    Bytes buffer(10, 0xEE);
    // Values are written at a byte offset into an existing buffer, lowest byte first: putInteger
    // writes 2 bytes and putLong writes 4. The 0xEE bytes around them stay unchanged, and -2 is
    // stored as FE FF.
    binaryOps::putInteger(buffer, 1, -2);
    binaryOps::putLong(buffer, 3, 0x12345678);
    EXPECT_EQ(textOf(buffer), "\xEE\xFE\xFF\x78\x56\x34\x12\xEE\xEE\xEE");
    EXPECT_EQ(binaryOps::getInteger(buffer, 1), -2);
    EXPECT_EQ(binaryOps::getLong(buffer, 3), 0x12345678);
    // Offset 6 overlaps the last byte of the long written at 3, so only the float's own bytes 6 to
    // 9 are checked.
    binaryOps::putSingle(buffer, 6, 1.0f);
    EXPECT_EQ(textOf(buffer).substr(6), std::string("\x00\x00\x80\x3F", 4));
    EXPECT_EQ(binaryOps::getSingle(buffer, 6), 1.0f);
    binaryOps::putLong(buffer, 0, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(binaryOps::getLong(buffer, 0), std::numeric_limits<std::int32_t>::min());
}

TEST(BinaryOps, GetStringStopsAtZeroEndOrLength) {
    // 13 bytes: "Stadium", a zero byte, two spaces and "xyz".
    const Bytes buffer = bytesOf(std::string("Stadium\0  xyz", 13));
    const struct {
        const char* name;
        std::size_t start, max;
        std::string want;
    } cases[] = {
        {"stops at the 0 byte", 0, 28, "Stadium"},
        {"stops after the maximum", 0, 3, "Sta"},
        {"stops at the buffer's end", 10, 28, "xyz"},
        {"start past the end", 20, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(binaryOps::getString(buffer, c.start, c.max), c.want);
    }
    // A maximum of 0 stands for the buffer's last index: from offset 0 the last byte stays out.
    EXPECT_EQ(binaryOps::getString(bytesOf("abcdef"), 0, 0), "abcde");
    // From offset 3 the implied maximum of 5 runs past the end of "abcdef", so the read stops at
    // the buffer's end.
    EXPECT_EQ(binaryOps::getString(bytesOf("abcdef"), 3, 0), "def");
}

TEST(BinaryOps, PutStringFillsTheField) {
    const struct {
        const char* text;
        std::string want;
    } cases[] = {
        {"Stadium", std::string("Stadium\0", 8) + std::string(20, ' ')},
        {"", std::string("\0", 1) + std::string(27, ' ')},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes buffer(30, '#');
        // The field is 28 bytes at offset 1. Shorter text is followed by one zero byte and then
        // spaces, text of exactly 28 gets no zero byte, and longer text is cut. The '#' bytes on
        // both sides show that nothing outside the field changes.
        binaryOps::putString(buffer, 1, c.text, 28);
        EXPECT_EQ(textOf(buffer), "#" + c.want + "#");
        EXPECT_EQ(binaryOps::getString(buffer, 1, 28), std::string(c.text).substr(0, 28));
    }
}

TEST(BinaryOps, UnsignedConversion) {
    // The 32-bit value is read as unsigned, so -1 gives 4294967295 and the minimum gives
    // 2147483648.
    EXPECT_EQ(binaryOps::doubleFromULong(-1), 4294967295.0);
    EXPECT_EQ(binaryOps::doubleFromULong(7), 7.0);
    EXPECT_EQ(binaryOps::doubleFromULong(std::numeric_limits<std::int32_t>::min()), 2147483648.0);
    const struct {
        double in;
        std::optional<std::int32_t> want;
    } cases[] = {
        {4294967295.0, -1},
        {2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {2147483647.0, 2147483647},
        {0.0, 0},
        {2.5, 2},
        {3.5, 4},
        {-1.0, std::nullopt},
        {4294967296.0, std::nullopt},
        {4294967295.5, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    // Halves round to even (2.5 to 2, 3.5 to 4), and the unsigned range maps back to signed bits.
    // Anything outside 0 to 4294967295 after rounding gives nullopt, and so does NaN. 4294967295.5
    // rounds to the even 4294967296, one past the top.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(binaryOps::ulongFromDouble(c.in), c.want);
    }
}

TEST(BinaryOps, FileBytes) {
    testsupport::TempDir dir;
    const auto path = dir / "data.bin";
    ASSERT_TRUE(binaryOps::writeBytesToFile(bytesOf("0123456789"), path));
    EXPECT_EQ(testsupport::readFile(path), "0123456789");
    // A shorter buffer replaces the whole file, and no temporary file is left behind.
    ASSERT_TRUE(binaryOps::writeBytesToFile(bytesOf("abc"), path));
    EXPECT_EQ(testsupport::readFile(path), "abc");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    const auto whole = binaryOps::readWholeFile(path, UINTMAX_MAX);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, "abc");
    EXPECT_FALSE(binaryOps::readWholeFile(dir / "missing.bin", UINTMAX_MAX));

    std::istringstream file("0123456789");
    // The start counts from 1, so start 3 with 4 bytes gives the third to sixth characters.
    // Reading 0 bytes succeeds with an empty buffer. Start 8 with 5 bytes would need bytes 8 to 12
    // of a 10-byte stream, so it fails.
    const auto middle = binaryOps::readFileBytes(file, 3, 4);
    ASSERT_TRUE(middle);
    EXPECT_EQ(textOf(*middle), "2345");
    EXPECT_TRUE(binaryOps::readFileBytes(file, 1, 0)->empty());
    EXPECT_FALSE(binaryOps::readFileBytes(file, 8, 5)) << "the file ends first";
}

TEST(BinaryOps, FailedWriteLeavesTheOldFile) {
    testsupport::TempDir dir;
    // The target is a folder: nothing can replace it, and the temporary file is cleaned up.
    std::filesystem::create_directory(dir / "target");
    EXPECT_FALSE(binaryOps::writeBytesToFile(bytesOf("abc"), dir / "target"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "target"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // A target inside folders that do not exist fails as well.
    EXPECT_FALSE(binaryOps::writeBytesToFile(bytesOf("abc"), dir / "no" / "such" / "folder"));
}

TEST(NumberOps, RoundValueRoundsHalvesTowardZero) {
    const struct {
        double value, step;
        bool up;
        double want;
    } cases[] = {
        {3.2, 1, false, 3},   {3.5, 1, false, 3},       {3.0, 1, false, 2}, {-3.2, 1, false, -4},
        {-3.0, 1, false, -3}, {3.0, 1, true, 3},        {3.2, 1, true, 4},  {3.5, 1, true, 4},
        {4.0, 1, false, 3},   {4.01, 1, false, 4},      {0.0, 1, false, 0}, {7.0, 2, false, 6},
        {7.2, 2, true, 8},    {0.3, 0.25, false, 0.25},
    };
    // The value snaps to a multiple of step, downward unless up is set. A positive exact multiple
    // taken down drops a further step (3.0 gives 2, 4.0 gives 3), while 0 and -3.0 stay. With step
    // 2, 7 goes down to 6 and 7.2 goes up to 8.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " step " << c.step << " up " << c.up);
        EXPECT_EQ(NumberOps::RoundValue(c.value, c.step, c.up), c.want);
    }
    // NaN gives 0, while 40000 or a step of 0 gives no value.
    EXPECT_EQ(NumberOps::RoundValue(std::nan(""), 1, false), 0.0);
    EXPECT_EQ(NumberOps::RoundValue(40000, 1, false), std::nullopt);
    EXPECT_EQ(NumberOps::RoundValue(1, 0, false), std::nullopt);
}

TEST(NumberOps, RoundToInteger) {
    const struct {
        double in;
        std::optional<std::int16_t> want;
    } cases[] = {{4, 3},
                 {4.01, 4},
                 {6.0f, 5},
                 {6.43f, 6},
                 {1, 0},
                 {0.5, 0},
                 {0, 0},
                 {-0.2, -1},
                 {32767.4, 32767},
                 {32768.6, std::nullopt},
                 {-32767.4, -32768},
                 {-32768.4, std::nullopt},
                 {-40000, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Step-1 rounding down into a 16-bit result: a whole positive number gives one less (4
        // gives 3, 1 gives 0), and a fraction gives its floor (4.01 gives 4, -0.2 gives -1). A
        // floor outside -32768 to 32767 gives nullopt, so -32768.4 flooring to -32769 fails.
        EXPECT_EQ(NumberOps::RoundToInteger(c.in), c.want);
    }
}

TEST(NumberOps, HalfToEvenConversion) {
    const struct {
        double in, want;
    } cases[] = {{0.5, 0},   {1.5, 2}, {2.5, 2}, {-0.5, 0},  {-1.5, -2},
                 {-2.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}, {1e15 + 0.5, 1e15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Halves go to the even neighbour on both signs, so 2.5 and -2.5 become 2 and -2, and 1.5
        // and -1.5 also become 2 and -2. 1e15 + 0.5 is still exact in a double and goes down to
        // the even 1e15.
        EXPECT_EQ(NumberOps::roundHalfEven(c.in), c.want);
    }
    // The range check comes after half-even rounding: 32767.5 becomes 32768 and fails, while
    // -32768.5 becomes the even -32768 and fits.
    EXPECT_EQ(NumberOps::toInteger(32767.4), 32767);
    EXPECT_EQ(NumberOps::toInteger(32767.5), std::nullopt);
    EXPECT_EQ(NumberOps::toInteger(-32768.5), -32768);
    EXPECT_EQ(NumberOps::toLong(2147483647.4), 2147483647);
    EXPECT_EQ(NumberOps::toLong(2147483647.5), std::nullopt);
    EXPECT_EQ(NumberOps::toLong(std::nan("")), std::nullopt);
}

TEST(NumberOps, NumberFromTextReadsTheLeadingNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double want;
    } cases[] = {
        {"42", 42},        {"  \t-3.25xyz", -3.25},
        {"+7", 7},         {".5", 0.5},
        {"5.", 5},         {"1e3", 1000},
        {"2e", 2},         {"2e+", 2},
        {"1.5E-2", 0.015}, {"abc", 0},
        {"", 0},           {"-", 0},
        {".", 0},          {"1,5", 1},
        {"\n5", 0},        {"1 2", 1},
        {"1e999", inf},    {"-1e999", -inf},
        {"1e-999", 0},     {"0.000e999", 0},
        {"12.5.6", 12.5},  {"007", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The leading number is read and the rest ignored. Spaces and tabs before it are skipped
        // but a newline is not, and a comma ends the number. An unfinished exponent such as "2e"
        // is dropped, overflow gives an infinity, and underflow gives 0.
        EXPECT_EQ(NumberOps::numberFromText(c.text), c.want);
    }
}

TEST(MyOps, SplitStringCountsFromOne) {
    const struct {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"tp00,tp01", {"tp00", "tp01"}}, {"a,b,", {"a", "b", ""}}, {"", {""}},
        {"a,,b", {"a", "", "b"}},        {"whole", {"whole"}},     {",", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Items count from 1, and index 0 or an index past the end gives an empty string. Empty
        // text still yields one empty item, and a trailing separator adds an empty last item.
        const auto split = myOps::splitString(c.text, ',');
        EXPECT_EQ(split.items(), c.want);
        ASSERT_EQ(split.count(), c.want.size());
        EXPECT_EQ(split.item(1), c.want.front());
        EXPECT_EQ(split.item(split.count()), c.want.back());
        EXPECT_EQ(split.item(0), "");
        EXPECT_EQ(split.item(split.count() + 1), "");
    }
    std::string many;
    for (int i = 0; i < 1500; ++i)
        many += std::to_string(i) + " ";
    // 1500 items check that a long text keeps every item, the 1500th being "1499".
    EXPECT_EQ(myOps::splitString(many, ' ').item(1500), "1499") << "no item is dropped";
}

TEST(MyOps, NumericKeyFilter) {
    const struct {
        int key;
        const char* box;
        int want;
    } cases[] = {
        {'0', "", '0'},  {'9', "12", '9'}, {'.', "1", '.'}, {'.', "", 0},
        {'.', "1.5", 0}, {'-', "", 0},     {'a', "1", 0},   {8, "1.5", 8},
        {9, "", 9},      {13, "", 13},     {' ', "1", 0},   {',', "1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " into '" << c.box << "'");
        // The key is returned to accept it and 0 to drop it. A point passes only into a box that
        // is not empty and has no point yet. Minus, letters, space and comma are dropped, and the
        // control codes 8, 9 and 13 pass.
        EXPECT_EQ(myOps::numericKeyFilter(c.key, c.box), c.want);
    }
}

TEST(MyOps, AnglesAndRotation) {
    EXPECT_DOUBLE_EQ(myOps::pi(), 3.14159265358979323846);
    EXPECT_DOUBLE_EQ(myOps::degToRad(180.0f), myOps::pi());
    EXPECT_DOUBLE_EQ(myOps::degToRad(-90.0f), -myOps::pi() / 2);
    const double half = myOps::pi() / 2;
    // The quarter turn is held as a float, so results match only to within 1e-6.
    const float h = static_cast<float>(half);
    const struct {
        const char* name;
        myOps::Vector3 in, angles, want;
    } cases[] = {
        {"about y", {1, 0, 0}, {0, h, 0}, {0, 0, -1}},
        {"about x", {0, 1, 0}, {h, 0, 0}, {0, 0, 1}},
        {"about z", {1, 0, 0}, {0, 0, h}, {0, 1, 0}},
        {"y, then x, then z", {1, 2, 3}, {h, h, h}, {-1, 3, 2}},
        {"no angles", {4, -5, 6}, {0, 0, 0}, {4, -5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rotation goes about y, then x, then z. For example, (1, 2, 3) becomes (3, 2, -1), then
        // (3, 1, 2), then (-1, 3, 2).
        const auto r = myOps::rotateVector(c.in, c.angles);
        EXPECT_NEAR(r.x, c.want.x, 1e-6);
        EXPECT_NEAR(r.y, c.want.y, 1e-6);
        EXPECT_NEAR(r.z, c.want.z, 1e-6);
    }
    const myOps::Vector3 v{1, 2, 3};
    EXPECT_EQ(myOps::copyVector3(v), v);
}

TEST(MyOps, RandomBetweenWithASeededSource) {
    myOps::RandomSource a(7), b(7);
    for (int i = 0; i < 100; ++i) {
        const double x = myOps::randomBetween(-2.0, 5.0, false, a);
        // Two sources with the same seed give the same draws one for one, always within [-2, 5)
        // with the upper bound excluded.
        EXPECT_EQ(x, myOps::randomBetween(-2.0, 5.0, false, b)) << "same seed, same draws";
        EXPECT_GE(x, -2.0);
        EXPECT_LT(x, 5.0);
    }
    // Rounding [0, 3) with halves to even gives 0, 1, 2, 3 with 1/6, 1/3, 1/3, 1/6.
    myOps::RandomSource source(2003);
    int counts[4] = {};
    constexpr int kDraws = 60000;
    for (int i = 0; i < kDraws; ++i) {
        // With rounding on, every draw is a whole number from 0 to 3. The fixed seed 2003 makes
        // the counts the same on every run.
        const double j = myOps::randomBetween(0, 3, true, source);
        ASSERT_EQ(j, std::floor(j));
        ASSERT_GE(j, 0);
        ASSERT_LE(j, 3);
        ++counts[static_cast<int>(j)];
    }
    const double want[4] = {1.0 / 6, 1.0 / 3, 1.0 / 3, 1.0 / 6};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(counts[k] / double(kDraws), want[k], 0.01) << k;
}

TEST(MyOps, RunSourceDrawsDifferEvenInOneClockTick) {
    // A generator reseeded from the clock on every draw repeats itself within a tick.
    std::vector<double> draws;
    for (int i = 0; i < 50; ++i)
        draws.push_back(myOps::randomBetween(0, 1, false));
    std::sort(draws.begin(), draws.end());
    // After sorting, std::unique returns end only when no two neighbours are equal, that is, when
    // all 50 draws differ.
    EXPECT_EQ(std::unique(draws.begin(), draws.end()), draws.end());
}
