// The EPS, MIT, Analyze, TXT and RAW formats and the AVI writer: exact bytes where the layout
// is fixed, round trips of every pixel type a format keeps, the refusals with their messages,
// and independent judges (ghostscript, nifti_tool, ffprobe and ffmpeg) where installed.
#include "pixvat/formats/PvAVIWriter.h"
#include "pixvat/formats/PvAVWImage.h"
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/formats/PvTXTImage.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "tests/pixvat/formats/format_fixture_rules.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace pixvat;

namespace {

// A new image of the code with every element set from its index by a rule that covers
// negative, large and fractional values where the type holds them.
std::unique_ptr<PvImageBase> patterned(int code, unsigned w, unsigned h, unsigned d = 1) {
    auto image = PvCreateImage(code);
    image->Allocate(w, h, d);
    // Colour codes carry three elements per voxel, so a 5 x 4 colour image gets 60 elements here
    // against 20 for gray. Every case below indexes data by element times that element's size.
    const std::size_t elements = image->voxelCount * (PvIsColourCode(code) ? 3 : 1);
    for (std::size_t i = 0; i < elements; ++i) {
        // i * 37 % 251 runs over 0..250, so v spans -100 to 150. For example, i = 0 gives -100 and
        // i = 1 gives 37 - 100 = -63, so the signed kinds get negative values from the first
        // element.
        const double v = double(i * 37 % 251) - 100.0;
        switch (PvElementKind(code)) {
        case 1:
            // One-byte elements take i * 37 % 256 directly; element 7, for example, gets 259 % 256
            // = 3.
            image->data[i] = static_cast<unsigned char>(i * 37 % 256);
            break;
        case 2: {
            // Codes with bit 64 set (66 and 322 here) take the unsigned pattern i * 4099 % 65536.
            // The others take v * 300, which ranges from -30000 to 45000. The cast to
            // std::uint16_t keeps the low 16 bits, so 45000 is stored as the bit pattern a signed
            // short reads as 45000 - 65536 = -20536.
            const int s = (code & 64) ? int(i * 4099 % 65536) : int(v) * 300;
            const auto u = static_cast<std::uint16_t>(s);
            // memcpy places the element into the byte buffer without needing an aligned short
            // pointer.
            std::memcpy(image->data + 2 * i, &u, 2);
            break;
        }
        case 3: {
            // The extremes are -100 * 1000003 = -100000300 and 150 * 1000003 = 150000450. Both fit
            // std::int32_t, yet they use most of its range.
            const std::int32_t s = std::int32_t(v) * 1000003;
            std::memcpy(image->data + 4 * i, &s, 4);
            break;
        }
        case 5: {
            const float f = float(v) / 7.0f + (i == 1 ? 1e-7f : 0.0f);
            std::memcpy(image->data + 4 * i, &f, 4);
            break;
        }
        default: {
            // Every other kind is written as 8-byte doubles of v / 7, whose fractions need many
            // digits.
            const double f = v / 7.0;
            std::memcpy(image->data + 8 * i, &f, 8);
            break;
        }
        }
    }
    return image;
}

std::string bytesOf(const std::filesystem::path& path) {
    return testsupport::readFile(path);
}

// Assembles the four bytes at at as a little-endian unsigned value; bytes 5c 01 00 00, for
// example, give 348. Each byte goes through std::uint8_t first, so chars above 0x7f do not
// sign-extend into the higher bits.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

std::int16_t le16(const std::string& s, std::size_t at) {
    // Reads a little-endian 16-bit value and reinterprets it as signed, so bytes fc ff give -4, as
    // the negative width case below needs.
    return static_cast<std::int16_t>(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

// Captured warnings without the last line feed.
std::string trimmed(std::string text) {
    // Removes only one trailing line feed; an empty capture stays empty.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Reads a file and returns the warnings it gave.
std::unique_ptr<PvImageBase> readWarned(const std::filesystem::path& path, std::string& warnings,
                                        PvImageReader reader = {}) {
    // The capture is live only around ReadFile. The reader is a copy, so the caller's raw settings
    // are used for this one read and left unchanged.
    iotest::WarningCapture capture;
    reader.SetFile(path.string(), nullptr);
    auto image = reader.ReadFile();
    warnings = trimmed(capture.text());
    return image;
}

PvImageReader rawReader(int w, int h, int d, int type, bool little = true, bool planar = false) {
    // Fills only the raw fields the RAW tests vary. Little-endian, interleaved samples are the
    // defaults.
    PvImageReader reader;
    reader.rawWidth = w;
    reader.rawHeight = h;
    reader.rawDepth = d;
    reader.rawPixelType = type;
    reader.rawLittleEndian = little;
    reader.rawPlanar = planar;
    return reader;
}

// ---------------------------------------------------------------------------------- TXT

TEST(TxtFormat, WritesTheExactLayout) {
    testsupport::TempDir temp;
    // The cases show the text layout. It is a colour flag line, then a sample type line (0 bytes,
    // 1 shorts, 2 floats in these cases), then width tab height tab depth, then one line per
    // voxel. A colour voxel's three samples share a line, separated by spaces.
    const struct {
        const char* name;
        int code;
        std::vector<float> values;
        std::string text;
    } cases[] = {
        {"gray 2 x 1", 65, {5, 200}, "0\n0\n2\t1\t1\n5\n200\n"},
        {"colour", 321, {10, 20, 30}, "1\n0\n1\t1\t1\n10 20 30\n"},
        {"colour float", 261, {0.5f, 1.25f, 2}, "1\n2\n1\t1\t1\n0.5 1.25 2\n"},
        {"short", 2, {-7}, "0\n1\n1\t1\t1\n-7\n"},
        {"float beyond six digits", 5, {0.1f, 123456.79f}, "0\n2\n2\t1\t1\n0.1\n123456.79\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = PvCreateImage(c.code);
        // Width is the value count, divided by three for colour. The colour cases are therefore
        // one voxel wide, and the gray ones have one voxel per value.
        image->Allocate(unsigned(c.values.size() / (PvIsColourCode(c.code) ? 3 : 1)), 1, 1);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // Codes 65 and 321 store bytes, code 2 stores shorts and the rest store floats,
            // matching the type line in each expected text.
            if (c.code == 65 || c.code == 321)
                image->data[i] = static_cast<unsigned char>(c.values[i]);
            else if (c.code == 2)
                reinterpret_cast<short*>(image->data)[i] = static_cast<short>(c.values[i]);
            else
                reinterpret_cast<float*>(image->data)[i] = c.values[i];
        }
        ASSERT_TRUE(iotest::writeImage(*image, temp / "x.txt"));
        // The last case requires 123456.79f to appear as 123456.79, nine digits, rather than as a
        // six-digit rounding.
        EXPECT_EQ(bytesOf(temp / "x.txt"), c.text);
    }
}

TEST(TxtFormat, EveryWritableTypeReadsBackUnchanged) {
    testsupport::TempDir temp;
    // Gray byte, short and float codes and their colour forms 321, 258 and 261. A 5 x 3 x 2 volume
    // makes the depth axis pass through the text too.
    for (const int code : {65, 2, 5, 321, 258, 261}) {
        SCOPED_TRACE(code);
        auto image = patterned(code, 5, 3, 2);
        ASSERT_TRUE(iotest::writeImage(*image, temp / "x.txt"));
        const auto back = iotest::readImage(temp / "x.txt");
        ASSERT_TRUE(back);
        // sameImage compares the read image with the original, so every patterned value, including
        // negative shorts and fractional floats, must survive the text form.
        EXPECT_TRUE(iotest::sameImage(*back, *image));
    }
}

TEST(TxtFormat, ReadsWithAnyWhiteSpaceAndKeepsTheLowBitsOfIntegers) {
    testsupport::TempDir temp;
    // Header and values are separated by spaces, a carriage return and a leading space instead of
    // line feeds. The values are -1, 300 and 7 for a 3 x 1 x 1 byte image.
    testsupport::writeFile(temp / "x.txt", "0 0 3 1 1 -1 300\r\n 7");
    const auto image = iotest::readImage(temp / "x.txt");
    ASSERT_TRUE(image);
    // Byte samples keep their low eight bits: -1 becomes ff, 300 becomes 300 - 256 = 44 = 0x2c,
    // and 7 stays 07.
    EXPECT_EQ(formats::voxels(*image), std::string("\xff\x2c\x07", 3));
}

TEST(TxtFormat, RefusesBadHeadersAndShortData) {
    testsupport::TempDir temp;
    // Each text fails at a different step. They are a type line of 3, a zero width, and a header
    // that does not parse (the message then shows 0 x 0 x 0). Then come three values for four
    // voxels, a value that is not a number, and a 100000-cubed colour size whose data is far too
    // short.
    const struct {
        const char* text;
        const char* warning;
    } cases[] = {
        {"0\n3\n2\t2\t1\n1 2 3 4\n", "x.txt -- Pixel type 3 is not supported!"},
        {"0\n0\n0\t4\t1\n", "x.txt -- Not a valid TXT image! (imagesize 0 x 4 x 1)"},
        {"rubbish", "x.txt -- Not a valid TXT image! (imagesize 0 x 0 x 0)"},
        {"0\n0\n2\t2\t1\n1\n2\n3\n", "x.txt -- Error occurs when reading!"},
        {"0\n0\n2\t1\t1\n1\nzz\n", "x.txt -- Error occurs when reading!"},
        {"1\n0\n100000\t100000\t100000\n1 2 3\n", "x.txt -- Error occurs when reading!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::writeFile(temp / "x.txt", c.text);
        std::string warnings;
        EXPECT_FALSE(readWarned(temp / "x.txt", warnings));
        // Joining temp with the warning yields the full file path followed by the message. find
        // rather than equality allows other text around the expected warning.
        EXPECT_NE(warnings.find(std::string("TXTReader: ") + (temp / c.warning).string()),
                  std::string::npos)
            << warnings;
    }
}

TEST(TxtFormat, UnsupportedTypesWriteNothing) {
    testsupport::TempDir temp;
    // None of codes 3, 8, 66 and 322 is among the TXT types. The writer prints its refusal on
    // standard output, not on the warning stream, and creates no file.
    for (const int code : {3, 8, 66, 322}) {
        SCOPED_TRACE(code);
        auto image = patterned(code, 2, 2);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(iotest::writeImage(*image, temp / "x.txt"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not supported pixel type!\n");
        EXPECT_FALSE(std::filesystem::exists(temp / "x.txt"));
    }
}

TEST(TxtFormat, FloatTextIsShortestExact) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{0.5f, "0.5"},
                 {1e20f, "1e+20"},
                 {0.1f, "0.1"},
                 {16777216.0f, "16777216"},
                 {-3.4028235e38f, "-3.4028235e+38"},
                 {1234567.0f, "1234567"}};
    for (const auto& c : cases) {
        std::string text;
        // AppendFloatText appends to text, which starts empty here. Each expected string is the
        // shortest decimal for the float. So 0.1f gives 0.1 rather than more digits, 16777216 (2
        // to the 24th) prints whole, and 1e20f switches to an exponent.
        AppendFloatText(text, c.value);
        EXPECT_EQ(text, c.text);
    }
}

// ---------------------------------------------------------------------------------- RAW

TEST(RawFormat, FileSizeTellsGrayFromColour) {
    testsupport::TempDir temp;
    // Every case reads a 64 x 64 x 1 image of 4096 voxels, so file size divided by 4096 gives
    // bytes per voxel. With type 1, 8192 bytes is 2 per voxel and reads as gray code 2. 24576 = 3
    // x 8192 reads as colour code 258. 8193 fits neither and is refused for its size.
    const struct {
        std::size_t bytes;
        int type;
        int code; // 0: refused
        const char* warning;
    } cases[] = {
        {8192, 1, 2, nullptr},
        {24576, 1, 258, nullptr},
        {8193, 1, 0, "File size error!"},
        {4096, 0, 65, nullptr},
        {3 * 4096, 0, 321, nullptr},
        {3 * 8192, 2, 322, nullptr},
        {16384, 3, 3, nullptr},
        {3 * 16384, 3, 0, "Unsupported pixel type 3!"},
        {16384, 4, 0, "Unsupported pixel type 4!"},
        {3 * 16384, 4, 0, "Unsupported pixel type 4!"},
        {3 * 16384, 5, 261, nullptr},
        {32768, 6, 8, nullptr},
        {3 * 32768, 6, 0, "Unsupported pixel type 6!"},
        {4096, 7, 0, "Unsupported pixel type 7!"},
    };
    // In this table types 3 and 6 are accepted only as gray (16384 and 32768 bytes), types 4 and 7
    // never, and type 5 appears only as colour, giving code 261.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes, type " + std::to_string(c.type));
        // Every byte is 0x01, so only the file size decides which code is chosen.
        testsupport::writeFile(temp / "x.raw", std::string(c.bytes, '\x01'));
        std::string warnings;
        const auto image = readWarned(temp / "x.raw", warnings, rawReader(64, 64, 1, c.type));
        if (c.code == 0) {
            EXPECT_FALSE(image);
            // A refusal must print exactly one warning naming the reader and the full path.
            EXPECT_EQ(warnings, "RAWReader: " + (temp / "x.raw").string() + " -- " + c.warning);
        } else {
            ASSERT_TRUE(image) << warnings;
            EXPECT_EQ(int(image->pixelCode), c.code);
            EXPECT_EQ(image->width, 64u);
        }
    }
}

TEST(RawFormat, ByteOrderAndPlanesAreHonoured) {
    testsupport::TempDir temp;
    // The same four bytes read as two 16-bit values or as four 8-bit values, depending on the
    // type.
    testsupport::writeFile(temp / "x.raw", std::string("\x01\x02\x03\x04", 4));
    // Big-endian 16-bit values are swapped; 8-bit data never is.
    auto image = PvImageReader(rawReader(2, 1, 1, 1, false));
    image.SetFile((temp / "x.raw").string(), nullptr);
    auto shorts = image.ReadFile();
    ASSERT_TRUE(shorts);
    // Taken as stored, bytes 01 02 would be 0x0201 on a little-endian machine. 0x0102 therefore
    // shows the big-endian setting swapped them.
    EXPECT_EQ(reinterpret_cast<const short*>(shorts->data)[0], 0x0102);
    EXPECT_EQ(reinterpret_cast<const short*>(shorts->data)[1], 0x0304);
    auto bytes = PvImageReader(rawReader(4, 1, 1, 0, false));
    bytes.SetFile((temp / "x.raw").string(), nullptr);
    auto gray = bytes.ReadFile();
    ASSERT_TRUE(gray);
    EXPECT_EQ(formats::voxels(*gray), std::string("\x01\x02\x03\x04", 4));

    testsupport::writeFile(temp / "p.raw", std::string("\x01\x02\x03\x04\x05\x06", 6));
    // Planar data holds all first samples, then all second, then all third. For two pixels, the
    // planes 01 02, 03 04 and 05 06 interleave to 01 03 05 and 02 04 06.
    auto planar = PvImageReader(rawReader(2, 1, 1, 0, true, true));
    planar.SetFile((temp / "p.raw").string(), nullptr);
    auto colour = planar.ReadFile();
    ASSERT_TRUE(colour);
    EXPECT_EQ(formats::voxels(*colour), std::string("\x01\x03\x05\x02\x04\x06", 6));
}

TEST(RawFormat, CommandLineReadsAndWrites) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "x.raw", std::string(8192, '\x02'));
    // The six -iraw numbers come between the option and the file name. 8192 bytes of type 1 must
    // give the signed short image of the size table.
    auto run =
        iotest::runPixvat({"-info", "-iraw", "64", "64", "1", "1", "0", "0", "x.raw"}, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("sShort Image: x.raw"), std::string::npos) << run.out;
    testsupport::writeFile(temp / "x.raw", std::string(24576, '\x02'));
    run =
        iotest::runPixvat({"-info", "-iraw", "64", "64", "1", "1", "0", "1", "x.raw"}, temp.path());
    // 24576 bytes of type 1 read as the colour short image, as in the size table above.
    EXPECT_NE(run.out.find("sRGBShort Image: x.raw"), std::string::npos) << run.out;
    testsupport::writeFile(temp / "x.raw", std::string(8193, '\x02'));
    run =
        iotest::runPixvat({"-png", "-iraw", "64", "64", "1", "1", "0", "0", "x.raw"}, temp.path());
    // A refused raw file ends the program with 255, puts the warning on standard error, and
    // produces no PNG.
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("RAWReader: Warning, x.raw -- File size error!"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(temp / "x.png"));

    // -raw of a PGM is its pixel bytes.
    testsupport::writeFile(temp / "g.pgm", "P5\n3 2\n255\n\x01\x02\x03\x04\x05\xff");
    // The PGM holds a 3 x 2 image with maximum 255 and then its six pixel bytes. The raw output
    // must be exactly those bytes, with no header.
    run = iotest::runPixvat({"-raw", "g.pgm"}, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(bytesOf(temp / "g.raw"), "\x01\x02\x03\x04\x05\xff");
}

TEST(RawFormat, BadRawOptionsPrintTheRawHelp) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "x.raw", std::string(16, '\x02'));
    // Each list has exactly one bad number: type -1, type 7, width 0, height -4 or depth 0.
    for (const std::vector<std::string>& numbers :
         {std::vector<std::string>{"4", "4", "1", "-1", "0", "0"},
          {"4", "4", "1", "7", "0", "0"},
          {"0", "4", "1", "0", "0", "0"},
          {"4", "-4", "1", "0", "0", "0"},
          {"4", "4", "0", "0", "0", "0"}}) {
        std::vector<std::string> args = {"-png", "-iraw"};
        args.insert(args.end(), numbers.begin(), numbers.end());
        args.push_back("x.raw");
        const auto run = iotest::runPixvat(args, temp.path());
        EXPECT_EQ(run.exitCode, 255);
        // The raw help goes to standard output, and the program stops before writing any PNG.
        EXPECT_NE(run.out.find("raw image options (must be in order):"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(temp / "x.png"));
    }
}

// ---------------------------------------------------------------------------------- MIT

TEST(MitFormat, GrayImageLayoutAndSizeRule) {
    testsupport::TempDir temp;
    // A 4 x 3 byte image: 8 header bytes plus 12 voxel bytes make the 20 checked below.
    auto image = patterned(65, 4, 3);
    ASSERT_TRUE(iotest::writeImage(*image, temp / "x.mit"));
    const std::string bytes = bytesOf(temp / "x.mit");
    ASSERT_EQ(bytes.size(), 20u);
    // The header is four little-endian 16-bit fields: 1, then 8 (the bits per voxel, as the
    // bits_per_pixel message below shows), then width 4 and height 3.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\0\x08\0\x04\0\x03\0", 8));
    EXPECT_EQ(bytes.substr(8), formats::voxels(*image));
    // One byte too many and one too few both break the exact size rule, and the message names the
    // expected 20.
    for (const std::string& bad : {bytes + "x", bytes.substr(0, 19)}) {
        testsupport::writeFile(temp / "x.mit", bad);
        std::string warnings;
        EXPECT_FALSE(readWarned(temp / "x.mit", warnings));
        EXPECT_EQ(warnings, "MITReader: " + (temp / "x.mit").string() +
                                " -- Not a valia MIT file! (File Size != 20)");
    }
}

TEST(MitFormat, TypesReadBackAsTheTableSays) {
    testsupport::TempDir temp;
    // Every pixel type pixvat writes keeps its voxels (uRGBShort reads as sRGBShort).
    for (const int code : {65, 66, 2, 3, 5, 321, 258, 261, 322}) {
        SCOPED_TRACE(code);
        auto image = patterned(code, 5, 4);
        ASSERT_TRUE(iotest::writeImage(*image, temp / "x.mit"));
        const auto back = iotest::readImage(temp / "x.mit");
        ASSERT_TRUE(back);
        EXPECT_EQ(int(back->pixelCode), code == 322 ? 258 : code);
        EXPECT_EQ(formats::voxels(*back), formats::voxels(*image));
    }
    // Each header describes a 2 x 1 image, so voxelBytes is twice the bytes per voxel. 12 bits
    // takes 2 bytes each (4 bytes, code 66) and 24 bits 3 bytes each (6 bytes, code 321). The
    // refused headers fail on the field their warning names; the last one has width 0 and no voxel
    // bytes.
    const struct {
        const char* header;
        std::size_t voxelBytes;
        int code;
        const char* warning;
    } cases[] = {
        {"\x01\0\x0c\0\x02\0\x01\0", 4, 66, nullptr},
        {"\x02\0\x18\0\x02\0\x01\0", 6, 321, nullptr},
        {"\x06\0\x40\0\x02\0\x01\0", 16, 0, "Unknown pixel format!"},
        {"\x06\0\x10\0\x02\0\x01\0", 4, 0, "Not a valia MIT file! (Float pixel size 16)"},
        {"\x01\0\x11\0\x02\0\x01\0", 8, 0, "Pixel format not supported! (bits_per_pixel 17)"},
        {"\x01\0\x08\0\x00\0\x01\0", 0, 0, "Not a valia MIT file! (image size 0 x 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        testsupport::writeFile(temp / "h.mit",
                               std::string(c.header, 8) + std::string(c.voxelBytes, '\x01'));
        std::string warnings;
        const auto image = readWarned(temp / "h.mit", warnings);
        if (c.code == 0) {
            EXPECT_FALSE(image);
            EXPECT_EQ(warnings, "MITReader: " + (temp / "h.mit").string() + " -- " + c.warning);
        } else {
            ASSERT_TRUE(image) << warnings;
            EXPECT_EQ(int(image->pixelCode), c.code);
        }
    }
}

TEST(MitFormat, RefusesSizesItsHeaderCannotHold) {
    testsupport::TempDir temp;
    // Width 65536 is one more than a 16-bit header field holds. The writer must warn and leave no
    // file.
    auto image = patterned(65, 65536, 1);
    iotest::WarningCapture capture;
    EXPECT_FALSE(iotest::writeImage(*image, temp / "x.mit"));
    EXPECT_NE(capture.text().find("MITWriter: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(temp / "x.mit"));
}

// ------------------------------------------------------------------------------ Analyze

TEST(AnalyzeFormat, PairNames) {
    const struct {
        const char* name;
        const char* header;
        const char* image;
    } cases[] = {{"scan.hdr", "scan.hdr", "scan.img"},
                 {"scan.IMG", "scan.hdr", "scan.IMG"},
                 {"scan", "scan.hdr", "scan.img"},
                 {"scan.old", "scan.old.hdr", "scan.old.img"},
                 {"dir.v2/scan", "dir.v2/scan.hdr", "dir.v2/scan.img"}};
    // Names ending in .hdr or .img, in either case, have that suffix swapped for the other file,
    // and a given image name keeps its case. Any other name, including one with another suffix or
    // a dot in a directory, gets .hdr and .img appended.
    for (const auto& c : cases) {
        std::string header, image;
        PvAVWImage::HeaderAndImageNames(c.name, header, image);
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(image, c.image);
    }
}

TEST(AnalyzeFormat, WritesTheHeaderTable) {
    testsupport::TempDir temp;
    // An 8 x 8 x 3 byte volume is written as TXT through the lambda and converted by the program,
    // so the command-line -pixdim values reach the header.
    auto volume = patterned(65, 8, 8, 3);
    testsupport::writeFile(
        temp / "v.txt", "0\n0\n8\t8\t3\n" + [&] {
            std::string t;
            for (std::size_t i = 0; i < volume->voxelCount; ++i)
                t += std::to_string(volume->data[i]) + "\n";
            return t;
        }());
    const auto run =
        iotest::runPixvat({"-pixdim", "0.5", "0.5", "2", "-avw", "v.txt"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(bytesOf(temp / "v.img"), formats::voxels(*volume));
    const std::string h = bytesOf(temp / "v.hdr");
    // The Analyze 7.5 header is 348 bytes, and its first field, sizeof_hdr, repeats that size.
    ASSERT_EQ(h.size(), 348u);
    EXPECT_EQ(le32(h, 0), 348u);
    // The field at 32 must hold 16384, and bytes 38 and 39 must be 'r' and a space.
    EXPECT_EQ(le32(h, 32), 16384u);
    EXPECT_EQ(h.substr(38, 2), "r ");
    // dim starts at 40 with 16-bit entries: 4 axes, then width 8, height 8, depth 3 and one time
    // point.
    const int dims[8] = {4, 8, 8, 3, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(le16(h, 40 + 2 * i), dims[i]);
    // vox_units at 56 is "mm" padded with zero bytes.
    EXPECT_EQ(h.substr(56, 4), std::string("mm\0\0", 4));
    // datatype 2 with bitpix 8 describes the byte voxels.
    EXPECT_EQ(le16(h, 70), 2);
    EXPECT_EQ(le16(h, 72), 8);
    // pixdim[0] stays 0. pixdim[1..3] are compared through the float bit patterns read from the
    // header.
    const float pixdim[4] = {0, 0.5f, 0.5f, 2};
    for (int i = 0; i < 4; ++i) {
        float f;
        const std::uint32_t bits = le32(h, 76 + 4 * i);
        std::memcpy(&f, &bits, 4);
        EXPECT_EQ(f, pixdim[i]);
    }
    // 0x3f800000 is the IEEE single-precision bit pattern of 1.0f.
    EXPECT_EQ(le32(h, 112), 0x3f800000u);
    // The description field at 148 must hold exactly 31 characters before its first zero byte.
    EXPECT_EQ(h.find('\0', 148) - 148, 31u);

    if (!testsupport::haveTool("nifti_tool"))
        GTEST_SKIP() << "nifti_tool is not installed";
    const auto judge = testsupport::runProgram(
        iotest::toolPath("nifti_tool"), {"-disp_ana", "-infiles", (temp / "v.hdr").string()});
    EXPECT_NE(judge.out.find("4 8 8 3 1 0 0 0"), std::string::npos) << judge.out;
    EXPECT_NE(judge.out.find("0.0 0.5 0.5 2.0"), std::string::npos) << judge.out;
}

TEST(AnalyzeFormat, RangeAndRefusedTypes) {
    testsupport::TempDir temp;
    auto image = PvCreateImage(5);
    image->Allocate(2, 1, 1);
    // The fields at 140 and 144 hold whole-number extremes. For -3.7 and 2.2 they must be 2 and
    // -3, the values cut toward zero.
    reinterpret_cast<float*>(image->data)[0] = -3.7f;
    reinterpret_cast<float*>(image->data)[1] = 2.2f;
    ASSERT_TRUE(iotest::writeImage(*image, temp / "f.hdr"));
    std::string h = bytesOf(temp / "f.hdr");
    EXPECT_EQ(std::int32_t(le32(h, 140)), 2);
    EXPECT_EQ(std::int32_t(le32(h, 144)), -3);
    auto zero = PvCreateImage(65);
    zero->Allocate(2, 2, 1);
    ASSERT_TRUE(iotest::writeImage(*zero, temp / "z.hdr"));
    h = bytesOf(temp / "z.hdr");
    // For this image the test expects 1 and 0 in the same two fields.
    EXPECT_EQ(le32(h, 140), 1u);
    EXPECT_EQ(le32(h, 144), 0u);

    // These four codes are refused by the Analyze writer. Each refusal names the type and leaves
    // neither u.hdr nor u.img.
    for (const auto& [code, name] : std::vector<std::pair<int, std::string>>{
             {66, "uShort"}, {258, "sRGBShort"}, {261, "RGBFloat"}, {322, "uRGBShort"}}) {
        auto refused = patterned(code, 2, 2);
        iotest::WarningCapture capture;
        EXPECT_FALSE(iotest::writeImage(*refused, temp / "u.hdr"));
        EXPECT_EQ(trimmed(capture.text()), "AVWWriter: " + (temp / "u.hdr").string() +
                                               " -- AVW doesn't support " + name + " pixel type!");
        EXPECT_FALSE(std::filesystem::exists(temp / "u.hdr"));
        EXPECT_FALSE(std::filesystem::exists(temp / "u.img"));
    }
}

TEST(AnalyzeFormat, RefusesAxesItsHeaderCannotHold) {
    testsupport::TempDir temp;
    // Analyze dim entries are signed 16-bit, so 32767 is the largest axis. 32768 must be refused
    // with the sizes in the message, and neither file may remain.
    auto wide = patterned(65, 32768, 1);
    iotest::WarningCapture capture;
    EXPECT_FALSE(iotest::writeImage(*wide, temp / "w.hdr"));
    EXPECT_EQ(trimmed(capture.text()),
              "AVWWriter: " + (temp / "w.hdr").string() +
                  " -- Image too large for the Analyze format! (32768 x 1 x 1)");
    EXPECT_FALSE(std::filesystem::exists(temp / "w.hdr"));
    EXPECT_FALSE(std::filesystem::exists(temp / "w.img"));
}

TEST(AnalyzeFormat, TypesReadBackInEitherByteOrder) {
    testsupport::TempDir temp;
    // The write names the .img file while the read names the .hdr, so both sides must find the
    // pair from either name.
    for (const int code : {65, 2, 3, 5, 8, 321}) {
        SCOPED_TRACE(code);
        auto image = patterned(code, 4, 3, 2);
        // Voxel sizes travel through pixdim. 0.25 and 3.0 are exact in float, so equality can be
        // tested.
        image->voxelSizeX = 0.25f;
        image->voxelSizeZ = 3.0f;
        ASSERT_TRUE(iotest::writeImage(*image, temp / "x.img"));
        auto back = iotest::readImage(temp / "x.hdr");
        ASSERT_TRUE(back);
        EXPECT_TRUE(iotest::sameImage(*back, *image));
        EXPECT_EQ(back->voxelSizeX, 0.25f);
        EXPECT_EQ(back->voxelSizeZ, 3.0f);
    }
    // A big-endian pair: header fields and 16-bit voxels reversed, pixdim negative.
    std::string h(348, '\0');
    // Writes v most significant byte first at offset at, the reverse of what le32 reads.
    const auto be32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char(v >> (24 - 8 * i));
    };
    const auto be16 = [&](std::size_t at, std::uint16_t v) {
        h[at] = char(v >> 8);
        h[at + 1] = char(v);
    };
    // With sizeof_hdr stored big-endian, each field below is stored big-endian as well.
    be32(0, 348);
    const std::uint16_t dims[8] = {4, 2, 1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        be16(40 + 2 * i, dims[i]);
    // Analyze datatype 4 with bitpix 16 is signed 16-bit, which pixvat reads as code 2.
    be16(70, 4);
    be16(72, 16);
    be32(80, 0xbf000000u); // -0.5
    testsupport::writeFile(temp / "b.hdr", h);
    // Two big-endian voxels: 01 02 is 0x0102, and ff fe is 0xfffe, which is -2 as a signed short.
    testsupport::writeFile(temp / "b.img", std::string("\x01\x02\xff\xfe", 4));
    const auto image = iotest::readImage(temp / "b.hdr");
    ASSERT_TRUE(image);
    EXPECT_EQ(int(image->pixelCode), 2);
    EXPECT_EQ(reinterpret_cast<const short*>(image->data)[0], 0x0102);
    EXPECT_EQ(reinterpret_cast<const short*>(image->data)[1], -2);
    // pixdim[1] is -0.5 in the header, yet the voxel size must come back as 0.5.
    EXPECT_EQ(image->voxelSizeX, 0.5f);
}

TEST(AnalyzeFormat, RefusesBadPairs) {
    testsupport::TempDir temp;
    // A 4 x 4 x 2 short pair is the base, 64 voxel bytes. Each case changes one thing in a copy of
    // it.
    auto image = patterned(2, 4, 4, 2);
    ASSERT_TRUE(iotest::writeImage(*image, temp / "x.hdr"));
    const std::string header = bytesOf(temp / "x.hdr");
    const std::string voxels = bytesOf(temp / "x.img");
    // Overwrites one 16-bit field in a copy of the header, low byte first, matching the
    // little-endian header this writer made.
    const auto withField = [&](std::size_t at, std::int16_t v) {
        std::string h = header;
        h[at] = char(v & 0xff);
        h[at + 1] = char((v >> 8) & 0xff);
        return h;
    };
    const struct {
        const char* name;
        std::string hdr, img;
        const char* warning;
    } cases[] = {
        {"short image file", header, voxels.substr(0, voxels.size() - 1),
         "AVWReader: %s -- Error occurs when reading!"},
        {"short header", header.substr(0, 347), voxels,
         "AVWReader: %s -- Can not read header file!"},
        {"bad size field", std::string(4, '\x07') + header.substr(4), voxels,
         "AVWReader: %s -- Header Size is not 348. Not a valid AVW file!"},
        {"unknown datatype", withField(70, 7), voxels,
         "AVWReader: %s -- Unknown Pixel Format (7)!"},
        {"negative width", withField(42, -4), voxels,
         "AVWReader: %s -- Not a valid AVW file! (image size -4 x 4 x 2)"},
        {"huge sizes", withField(46, 32767), voxels, "AVWReader: %s -- Error occurs when reading!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(temp / "b.hdr", c.hdr);
        testsupport::writeFile(temp / "b.img", c.img);
        std::string warnings;
        EXPECT_FALSE(readWarned(temp / "b.hdr", warnings));
        std::string expected = c.warning;
        // Each expected text has %s where the full header path goes.
        expected.replace(expected.find("%s"), 2, (temp / "b.hdr").string());
        EXPECT_EQ(warnings, expected);
    }
    // With the image file gone, the failure comes from opening it, under a different prefix from
    // the reader's warnings.
    std::filesystem::remove(temp / "b.img");
    std::string warnings;
    EXPECT_FALSE(readWarned(temp / "b.hdr", warnings));
    EXPECT_EQ(warnings,
              "PvAVWImage::Open: " + (temp / "b.hdr").string() + " -- Can not open img file!");

    // A header of datatype 32 (complex) ends the program.
    testsupport::writeFile(temp / "c.hdr", withField(70, 32));
    testsupport::writeFile(temp / "c.img", voxels);
    // The complex datatype stops the whole program. The test therefore runs it as a child process
    // and checks its exit code 255 and standard error.
    const auto run = iotest::runPixvat({"-png", "c.hdr"}, temp.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.err.find("AVWReader: c.hdr -- Complex pixel format is not supported!"),
              std::string::npos)
        << run.err;
}

TEST(AnalyzeFormat, AFailedWriteLeavesNeitherFile) {
    testsupport::TempDir temp;
    auto image = patterned(65, 4, 4);
    // The image file's place is taken by a folder: neither file may appear.
    std::filesystem::create_directory(temp / "x.img");
    iotest::WarningCapture capture;
    EXPECT_FALSE(iotest::writeImage(*image, temp / "x.hdr"));
    // The message ends with the system error text for a directory in the way, EISDIR.
    EXPECT_EQ(trimmed(capture.text()), "PvAVWImage::Open: " + (temp / "x.hdr").string() +
                                           " -- Can not open img file! (" + std::strerror(EISDIR) +
                                           ")");
    EXPECT_FALSE(std::filesystem::exists(temp / "x.hdr"));
    // Counts every entry except the folder, so a partial header or any leftover file fails the
    // test.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        entries += entry.path().filename() != "x.img";
    EXPECT_EQ(entries, 0u);
}

// ---------------------------------------------------------------------------------- EPS

TEST(PsFormat, DataLinesAndHeader) {
    testsupport::TempDir temp;
    // For gray width 36, the 36 bytes take 72 hex digits, split into lines of 70 and 2. For colour
    // width 12, the 36 bytes split into 66 and 6. So with these widths no line passes 70 digits
    // and no colour pixel is split. The firstLine strings matter only for their length.
    const struct {
        int code;
        unsigned width;
        std::string firstLine;
        std::size_t secondLineDigits;
    } cases[] = {{65, 36, std::string(70, '?'), 2}, {321, 12, std::string(66, '?'), 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto image = patterned(c.code, c.width, 1);
        ASSERT_TRUE(iotest::writeImage(*image, temp / "x.eps"));
        const std::string text = bytesOf(temp / "x.eps");
        // rfind from position 0 checks that the text starts with this prefix.
        EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: ", 0), 0u);
        EXPECT_NE(text.find("%%Title: " + (temp / "x.eps").string() + "\n"), std::string::npos);
        // The bounding box and the scale both use the pixel sizes, one point per pixel.
        EXPECT_NE(text.find("%%BoundingBox: 0 0 " + std::to_string(c.width) + " 1\n"),
                  std::string::npos);
        const std::string scale = std::to_string(c.width) + " 1 scale\n";
        EXPECT_NE(text.find(scale), std::string::npos);
        // Searching from readhexstring skips earlier mentions of the operator, such as the quoted
        // one in the ImageData comment, and finds the line feed before the operator line that
        // precedes the data.
        const std::size_t op = text.find(c.code == 65 ? "\nimage\n" : "\nfalse 3 colorimage\n",
                                         text.find("readhexstring"));
        // first is the start of the first data line and second the start of the next. second -
        // first - 1 is the first line's length without its line feed.
        const std::size_t first = text.find('\n', op + 1) + 1;
        const std::size_t second = text.find('\n', first) + 1;
        const std::size_t end = text.find('\n', second);
        EXPECT_EQ(second - first - 1, c.firstLine.size());
        EXPECT_EQ(end - second, c.secondLineDigits);
        // The fixed trailer must follow the last data line directly.
        EXPECT_EQ(text.substr(end), "\nend\ngrestore\nshowpage\n%%Trailer\n%%Pages: 0\n%%EOF\n");
        // The reader must take back the EPS it wrote, with the same voxels.
        const auto back = iotest::readImage(temp / "x.eps");
        ASSERT_TRUE(back);
        EXPECT_TRUE(iotest::sameImage(*back, *image));
    }
}

// The bounding box holds whole numbers for any size, also beyond six digits.
TEST(PsFormat, BoundingBoxInWholeNumbers) {
    testsupport::TempDir temp;
    // 1000001 has seven digits, so a six-significant-digit rendering such as %g would print 1e+06.
    // The box must show every digit.
    const unsigned width = 1000001;
    testsupport::writeFile(temp / "wide.pgm",
                           "P5 " + std::to_string(width) + " 1 255\n" + std::string(width, '\x40'));
    const auto run = iotest::runPixvat({"-ps", "wide.pgm"}, temp.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(bytesOf(temp / "wide.ps").find("\n%%BoundingBox: 0 0 1000001 1\n"),
              std::string::npos);
}

TEST(PsFormat, ColourProcedureIsKeptByteForByte) {
    testsupport::TempDir temp;
    // A 1 x 1 colour image keeps every size in the expected text at 1 and the line string at 3
    // bytes.
    auto image = patterned(321, 1, 1);
    ASSERT_TRUE(iotest::writeImage(*image, temp / "x.ps"));
    // Where colorimage is undefined, the prelude defines it through image and bwproc, which sums
    // each three samples and divides by 3. The whole prelude must match character for character,
    // tabs included.
    EXPECT_NE(bytesOf(temp / "x.ps")
                  .find("100 dict begin\n1 1 scale\n/bwproc {\n    rgbproc\n    dup length 3 idiv "
                        "string 0 3 0\n    5 -1 roll {\n\tadd 2 1 roll 1 sub dup 0 eq {\n\t    pop "
                        "3 idiv\n\t    3 -1 roll\n\t    dup 4 -1 roll\n\t    dup 3 1 roll\n\t    "
                        "5 -1 roll put\n\t    1 add 3 0\n\t} { 2 1 roll } ifelse\n    } forall\n  "
                        "  pop pop pop\n} def\n/colorimage where {pop} {\n    /colorimage {pop pop "
                        "/rgbproc exch def {bwproc} image} bind def\n} ifelse\n%%ImageData: 1 1 8 "
                        "3 0 1 2 \"false 3 colorimage\"\n/line 3 string def\n1 1 8\n[1 0 0 -1 0 "
                        "1]\n{currentfile line readhexstring pop} bind\nfalse 3 colorimage\n"),
              std::string::npos);
}

TEST(PsFormat, RefusesFilesItDidNotWrite) {
    testsupport::TempDir temp;
    auto image = patterned(65, 6, 4);
    ASSERT_TRUE(iotest::writeImage(*image, temp / "x.ps"));
    const std::string text = bytesOf(temp / "x.ps");
    // data is the start of the first line after the image operator; the 6 x 4 bytes make 48 hex
    // digits there.
    const std::size_t data = text.find("\n", text.find("\nimage\n") + 1) + 1;
    // Four broken files: data cut after 47 of 48 digits, the first two digits replaced by zz, a
    // header with a scale but no image, and only a line string and image sizes.
    for (const std::string& bad :
         {text.substr(0, data + 47), text.substr(0, data) + "zz" + text.substr(data + 2),
          std::string("%!PS-Adobe-3.0\n1 1 scale\n"),
          std::string("/scanLine 2 string def\n2 1 16\n")}) {
        testsupport::writeFile(temp / "b.ps", bad);
        std::string warnings;
        EXPECT_FALSE(readWarned(temp / "b.ps", warnings));
        // Every case must give this one message and nothing else.
        EXPECT_EQ(warnings, "PSReader: " + (temp / "b.ps").string() + " -- Not a valid PS file!");
    }
}

TEST(PsFormat, GhostscriptRendersThePixels) {
    if (!testsupport::haveTool("gs"))
        GTEST_SKIP() << "ghostscript is not installed";
    testsupport::TempDir temp;
    for (const int code : {65, 321}) {
        SCOPED_TRACE(code);
        auto image = patterned(code, 7, 5);
        ASSERT_TRUE(iotest::writeImage(*image, temp / "x.eps"));
        const auto out = temp / "x.ppm";
        // With -dEPSCrop and -r72, one point of the bounding box becomes one device pixel, so each
        // voxel becomes one PPM pixel.
        const auto run = testsupport::runProgram(
            iotest::toolPath("gs"),
            {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=ppmraw", "-r72",
             "-sOutputFile=" + out.string(), (temp / "x.eps").string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Ghostscript puts a comment line into the header.
        std::string ppm = bytesOf(out);
        // Erases from the line feed before # up to the next line feed. The line feed that ended
        // the comment stays, so the header keeps its line structure.
        const std::size_t comment = ppm.find("\n#");
        if (comment != std::string::npos)
            ppm.erase(comment, ppm.find('\n', comment + 1) - comment);
        const std::string rendered = formats::pnmSamples(ppm);
        std::string expected;
        for (std::size_t i = 0; i < image->voxelCount; ++i)
            for (int c = 0; c < 3; ++c)
                expected += char(image->data[i * image->bytesPerVoxel + (code == 65 ? 0 : c)]);
        EXPECT_EQ(rendered, expected);
    }
}

// ---------------------------------------------------------------------------------- AVI

TEST(AviWriter, GrayVolumeLayout) {
    testsupport::TempDir temp;
    auto volume = patterned(65, 3, 2, 4);
    // The ROI exists only to check that the writer gives it back. The movie below still holds all
    // 3 x 2 x 4 voxels.
    volume->SetROI(1, 2, 0, 0, 1, 2);
    PvImageReader writer;
    writer.SetFile((temp / "m.avi").string(), nullptr);
    writer.aviFrameRate = 25;
    ASSERT_TRUE(writer.WriteFile(*volume, false));
    EXPECT_EQ(volume->roiX1, 1u); // the caller's ROI comes back
    EXPECT_EQ(volume->roiZ2, 2u);
    const std::string avi = bytesOf(temp / "m.avi");
    // The RIFF size at 4 leaves out the 8-byte RIFF tag and size: 1392 - 8 = 1384.
    ASSERT_EQ(avi.size(), 1392u);
    EXPECT_EQ(avi.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(avi, 4), 1384u);
    EXPECT_EQ(avi.substr(8, 4), "AVI ");
    // 1000000 / 25 = 40000.
    EXPECT_EQ(le32(avi, 32), 40000u); // microseconds per frame
    EXPECT_EQ(avi.substr(172, 4), "strf");
    // strf holds a 40-byte bitmap header and a palette of 256 four-byte entries: 40 + 1024 = 1064.
    EXPECT_EQ(le32(avi, 176), 1064u);
    for (unsigned z = 0; z < 4; ++z) {
        // Each frame chunk is an 8-byte tag and size plus two rows of 3 bytes each padded to 4, 8
        // bytes in all. The chunks therefore lie 16 bytes apart from 1256.
        const std::size_t at = 1256 + 16 * z;
        EXPECT_EQ(avi.substr(at, 4), "00db");
        EXPECT_EQ(le32(avi, at + 4), 8u);
        // The bottom row first, rows padded to 4 bytes.
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 3; ++x)
                EXPECT_EQ(std::uint8_t(avi[at + 8 + 4 * y + x]),
                          iotest::byteAt(*volume, x, 1 - y, 0, z));
        // Index entries follow the idx1 tag and size at 1320, 16 bytes each. Each entry names
        // 00db, and its field at +8 gives the chunk's file position.
        EXPECT_EQ(avi.substr(1320 + 8 + 16 * z, 4), "00db");
        EXPECT_EQ(le32(avi, 1320 + 8 + 16 * z + 8), at);
    }
    EXPECT_EQ(avi.substr(1320, 4), "idx1");
    // Four entries of 16 bytes make 64, and 1320 + 8 + 64 = 1392, the file size.
    EXPECT_EQ(le32(avi, 1324), 64u);

    if (!testsupport::haveTool("ffprobe") || !testsupport::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // -count_frames makes ffprobe decode the stream to count its frames.
    const auto probe = testsupport::runProgram(iotest::toolPath("ffprobe"),
                                               {"-v", "error", "-count_frames", "-show_entries",
                                                "stream=width,height,r_frame_rate,nb_read_frames",
                                                "-of", "compact", (temp / "m.avi").string()});
    EXPECT_NE(probe.out.find("width=3|height=2|r_frame_rate=25/1|nb_read_frames=4"),
              std::string::npos)
        << probe.out << probe.err;
    const auto decode = testsupport::runProgram(
        iotest::toolPath("ffmpeg"), {"-v", "error", "-i", (temp / "m.avi").string(), "-f",
                                     "rawvideo", "-pix_fmt", "rgb24", (temp / "d.raw").string()});
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    // The gray palette gives red = green = blue = the voxel.
    std::string expected;
    // Each voxel byte appears three times, as red, green and blue.
    for (const char v : formats::voxels(*volume))
        expected += std::string(3, v);
    EXPECT_EQ(bytesOf(temp / "d.raw"), expected);
}

TEST(AviWriter, ColourFramesAndRates) {
    testsupport::TempDir temp;
    auto image = PvCreateImage(321);
    image->Allocate(2, 1, 1);
    // One row of two colour pixels: 01 02 03 and 04 05 06.
    std::memcpy(image->data, "\x01\x02\x03\x04\x05\x06", 6);
    // 1000000 / 25 = 40000, and 1000000 / 60 truncates to 33333. Rate 0 must give 100000, and -5
    // the same as 60.
    const struct {
        int rate;
        std::uint32_t micros;
    } rates[] = {{0, 100000}, {25, 40000}, {60, 33333}, {-5, 33333}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.rate);
        ASSERT_TRUE(WriteAVI((temp / "c.avi").string(), *image, r.rate));
        const std::string avi = bytesOf(temp / "c.avi");
        EXPECT_EQ(le32(avi, 32), r.micros);
        // A colour movie has a 40-byte strf with no palette.
        EXPECT_EQ(le32(avi, 176), 40u);
        const std::size_t frame = avi.find("00db");
        // Each pixel's three bytes are reversed, giving 03 02 01 and 06 05 04, and the 6 bytes are
        // padded to 8, the size in the chunk header.
        EXPECT_EQ(avi.substr(frame + 4, 12),
                  std::string("\x08\0\0\0\x03\x02\x01\x06\x05\x04\0\0", 12));
    }
    // A float volume becomes gray frames; 300 slices outgrow the first index block.
    auto floats = patterned(5, 2, 2, 300);
    ASSERT_TRUE(WriteAVI((temp / "f.avi").string(), *floats, 10));
    const std::string avi = bytesOf(temp / "f.avi");
    // rfind takes the last idx1 tag. It holds 300 entries of 16 bytes, 4800 in all, and the file
    // ends right after it.
    const std::size_t index = avi.rfind("idx1");
    EXPECT_EQ(le32(avi, index + 4), 300u * 16);
    EXPECT_EQ(avi.size(), index + 8 + 300 * 16);
}

TEST(AviWriter, ListExampleWritesAMovieBesideTheList) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "a.pgm", "P5\n2 2\n255\n\x01\x02\x03\x04");
    testsupport::writeFile(temp / "b.pgm", "P5\n2 2\n255\n\x05\x06\x07\x08");
    // Two 2 x 2 PGMs are listed, one per line.
    testsupport::writeFile(temp / "list.txt", "a.pgm\nb.pgm\n");
    auto run = iotest::runPixvat({"-avi", "-list", "list.txt"}, temp.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The movie takes the list's name with .avi and lands in the list's folder, and the list
    // itself stays unchanged.
    EXPECT_TRUE(std::filesystem::exists(temp / "list.avi"));
    EXPECT_EQ(bytesOf(temp / "list.txt"), "a.pgm\nb.pgm\n");
    // Output onto the list itself is refused, and the list survives.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-list", "-byte", "list.txt"},
          std::vector<std::string>{"-txt", "-list", "list.txt"}}) {
        // Each argument order must end with 255 and the list error, and list.txt must still hold
        // its two names.
        run = iotest::runPixvat(args, temp.path());
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_NE(run.err.find("is the image list itself"), std::string::npos) << run.err;
        EXPECT_EQ(bytesOf(temp / "list.txt"), "a.pgm\nb.pgm\n");
    }
}

// ------------------------------------------------------------------------- failed writes

TEST(TypedFormats, WritesOntoAFullDeviceFail) {
    // Every write to /dev/full fails for lack of space, so each format must notice the failed
    // write.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "in.pgm", "P5\n2 2\n255\n\x01\x02\x03\x04");
    for (const char* name : {"x.mit", "x.txt", "x.raw", "x.ps", "x.avi"}) {
        SCOPED_TRACE(name);
        // Each output name is a symbolic link to /dev/full, so the output opens but its writes
        // fail.
        std::filesystem::create_symlink("/dev/full", temp / name);
        const auto run = iotest::runPixvat({"-byte", "-output", name, "in.pgm"}, temp.path());
        EXPECT_EQ(run.exitCode, 255) << run.err;
        // The run must end with 255 and print no success message.
        EXPECT_EQ(run.err.find("written successfully"), std::string::npos) << run.err;
    }
}

} // namespace
