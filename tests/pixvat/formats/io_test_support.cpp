// Helpers of the pixvat format and driver tests.
#include "tests/pixvat/formats/io_test_support.h"

#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <zlib.h>

namespace iotest {

namespace {

// One list shared by every WarningCapture; each capture's constructor clears it, so a capture made
// while another lives wipes the messages the other has gathered so far.
std::vector<std::string> g_messages;
pixvat::PvReportHandler g_previous = nullptr;

// Installed as the warning hook: it formats the message into 1024 bytes, so longer messages are
// cut to 1023 characters, and a null context gives a message starting with ": ".
void Collect(const char* context, const char* format, std::va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    g_messages.push_back(std::string(context ? context : "") + ": " + buffer);
}

} // namespace

// The fixture's path under the shared test data folder, without checking that the file exists.
std::filesystem::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "pixvat" / name;
}

testsupport::RunResult runPixvat(const std::vector<std::string>& args,
                                 const std::filesystem::path& workingDir) {
    return testsupport::runProgram(testsupport::binDir() / "pixvat", args, workingDir);
}

// The hook in place is saved before Collect replaces it, so the destructor can put it back.
WarningCapture::WarningCapture() {
    g_messages.clear();
    g_previous = pixvat::PvWarningHook;
    pixvat::PvWarningHook = &Collect;
}

// The messages are kept after the capture ends, until the next capture's constructor clears them.
WarningCapture::~WarningCapture() {
    pixvat::PvWarningHook = g_previous;
}

const std::vector<std::string>& WarningCapture::messages() const {
    return g_messages;
}

// Each message ends with a line feed: no messages give "", and one gives "context: message\n", the
// form the tests compare whole.
std::string WarningCapture::text() const {
    std::string all;
    for (const auto& m : g_messages)
        all += m + "\n";
    return all;
}

// The reader is given only the path, so the format comes from its extension; the tests treat an
// empty pointer as a refused file.
std::unique_ptr<pixvat::PvImageBase> readImage(const std::filesystem::path& path) {
    pixvat::PvImageReader reader;
    reader.SetFile(path.string(), nullptr);
    return reader.ReadFile();
}

bool writeImage(pixvat::PvImageBase& image, const std::filesystem::path& path) {
    pixvat::PvImageReader reader;
    reader.SetFile(path.string(), nullptr);
    return reader.WriteFile(image, false);
}

// The offset adds slice, row, voxel and component in bytes: with bytesPerVoxel 3, component 1 of
// voxel x = 2 lies 7 bytes into row y. Nothing checks the coordinates against the image's size.
int byteAt(const pixvat::PvImageBase& image, unsigned x, unsigned y, unsigned c, unsigned z) {
    return image.data[z * image.sliceBytes + y * image.rowBytes + x * image.bytesPerVoxel + c];
}

// The value is copied with memcpy, so an odd address is not read as a 16-bit word. The bytes stay
// in the host's order, and only slice 0 is reached.
int wordAt(const pixvat::PvImageBase& image, unsigned x, unsigned y, unsigned c) {
    std::uint16_t v = 0;
    std::memcpy(&v, image.data + y * image.rowBytes + x * image.bytesPerVoxel + 2 * c, 2);
    return v;
}

// Pixel code 321 is what the tests expect of 8-bit colour and 65 of 8-bit gray.
std::unique_ptr<pixvat::PvImageBase> makeByteImage(bool colour, unsigned w, unsigned h,
                                                   unsigned d) {
    auto image = pixvat::PvCreateImage(colour ? 321 : 65);
    image->Allocate(w, h, d);
    // Byte i holds (37i + i/7) mod 256: 0, 37, 74, ..., and byte 7 holds 260 mod 256 = 4. The i/7
    // term keeps the bytes from repeating every 256.
    for (std::size_t i = 0; i < image->voxelCount * image->bytesPerVoxel; ++i)
        image->data[i] = static_cast<unsigned char>((i * 37 + i / 7) % 256);
    return image;
}

// Example: (1, 2) gives (50, 125, 255 - 30 - 40 = 185).
std::vector<int> fixtureRGB(unsigned x, unsigned y) {
    const int xi = int(x), yi = int(y);
    return {40 * xi + 10, 60 * yi + 5, 255 - 30 * xi - 20 * yi};
}

// Only these folders are searched, in this order, so the first executable match wins. PATH is not
// consulted, and nothing found gives "".
std::string toolPath(const std::string& name) {
    // Prefer the real ImageMagick binary over a wrapper that may stand in front of it.
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

std::string decodeWithImageMagick(const std::filesystem::path& path) {
    const std::string convert = toolPath("convert");
    if (convert.empty())
        return {};
    testsupport::TempDir temp;
    const auto out = temp / "pixels.rgb";
    // The rgb: prefix asks for headerless, packed 8-bit red, green and blue samples.
    const auto result =
        testsupport::runProgram(convert, {path.string(), "-depth", "8", "rgb:" + out.string()});
    if (result.exitCode != 0)
        return {};
    // An empty string means either a missing tool or a failed run.
    return testsupport::readFile(out);
}

Rgba16 decodeRGBA16WithImageMagick(const std::filesystem::path& path) {
    const std::string convert = toolPath("convert");
    const std::string identify = toolPath("identify");
    if (convert.empty() || identify.empty())
        return {};
    // The size comes from identify first, so the converted bytes can be checked against it.
    const auto size = testsupport::runProgram(identify, {"-format", "%w %h", path.string()});
    Rgba16 result;
    if (size.exitCode != 0 ||
        std::sscanf(size.out.c_str(), "%u %u", &result.width, &result.height) != 2)
        return {};
    testsupport::TempDir temp;
    const auto out = temp / "pixels.rgba";
    const auto run = testsupport::runProgram(
        convert, {path.string(), "-depth", "16", "-endian", "MSB", "rgba:" + out.string()});
    const std::string bytes = testsupport::readFile(out);
    // Four 16-bit samples a pixel make 8 bytes: a 3 x 2 picture needs 48 bytes and gives 24
    // samples. Any other count returns a result with width 0.
    if (run.exitCode != 0 || bytes.size() != std::size_t(result.width) * result.height * 8)
        return {};
    // ImageMagick writes the samples most significant byte first.
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        result.samples.push_back(static_cast<std::uint16_t>(
            static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1])));
    return result;
}

// Every call writes the same file in temp, replacing what an earlier call wrote.
std::unique_ptr<pixvat::PvImageBase> readBytesAs(const testsupport::TempDir& temp,
                                                 const std::string& extension,
                                                 const std::string& bytes, bool& warned) {
    const auto path = temp / ("case" + extension);
    testsupport::writeFile(path, bytes);
    // The capture covers only this read, so warned reports this read alone.
    WarningCapture warnings;
    auto image = readImage(path);
    warned = !warnings.messages().empty();
    return image;
}

// memcmp covers a's voxelCount * bytesPerVoxel bytes; the size and pixel code checks before it
// keep b at least that large.
bool sameImage(const pixvat::PvImageBase& a, const pixvat::PvImageBase& b) {
    return a.pixelCode == b.pixelCode && a.width == b.width && a.height == b.height &&
           a.depth == b.depth && std::memcmp(a.data, b.data, a.voxelCount * a.bytesPerVoxel) == 0;
}

void expectTruncationsSafe(const std::filesystem::path& file) {
    SCOPED_TRACE(file.filename().string());
    testsupport::TempDir temp;
    const std::string extension = file.extension().string();
    const std::string bytes = testsupport::readFile(file);
    bool warned = false;
    const auto whole = readBytesAs(temp, extension, bytes, warned);
    ASSERT_TRUE(whole);
    // Prefixes run byte by byte from 0 to 2047, then every 7th (2048, 2055, ...). The whole file
    // is never among them.
    for (std::size_t size = 0; size < bytes.size(); size += size < 2048 ? 1 : 7) {
        const auto image = readBytesAs(temp, extension, bytes.substr(0, size), warned);
        if (image)
            EXPECT_TRUE(sameImage(*image, *whole)) << "prefix of " << size << " bytes";
        else
            EXPECT_TRUE(warned) << "prefix of " << size << " bytes failed silently";
    }
}

// Each flip starts from a fresh copy, so exactly one byte differs from the file. A corrupt file
// that still reads need only give a valid, non-empty image, not the original one.
void expectCorruptionsSafe(const std::filesystem::path& file) {
    SCOPED_TRACE(file.filename().string());
    testsupport::TempDir temp;
    const std::string extension = file.extension().string();
    const std::string bytes = testsupport::readFile(file);
    // Bytes 0 to 159 are all tried, then every 13th (160, 173, ...).
    for (std::size_t at = 0; at < bytes.size(); at += at < 160 ? 1 : 13) {
        // Every bit, the top bit or the low bit of the byte is inverted.
        for (const unsigned char flip : {0xFFu, 0x80u, 0x01u}) {
            std::string bad = bytes;
            bad[at] = static_cast<char>(bad[at] ^ flip);
            bool warned = false;
            const auto image = readBytesAs(temp, extension, bad, warned);
            if (!image) {
                EXPECT_TRUE(warned) << "byte " << at << " failed silently";
                continue;
            }
            EXPECT_TRUE(image->IsValid());
            EXPECT_GT(image->voxelCount, 0u);
        }
    }
}

namespace {

// Big-endian, as PNG stores integers: 0x0102 becomes 00 00 01 02.
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(v >> shift);
}

// The length counts only the data, while the CRC covers the type and the data, as PNG defines
// them.
void pngChunk(std::string& out, const char* type, const std::string& data) {
    put32(out, std::uint32_t(data.size()));
    const std::string body = type + data;
    out += body;
    put32(out,
          std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

} // namespace

std::string blankPng(unsigned width, unsigned height, int depth, int colourType, bool interlaced) {
    // The rows' bytes, filter bytes included, pass by pass for Adam7.
    std::uint64_t rawBytes = 0;
    // Each row is one filter byte plus ceil(w * depth / 8) bytes: 10 pixels of depth 1 take 1 + 2
    // = 3 bytes. A pass with no columns or no rows adds nothing.
    const auto addRows = [&](std::uint64_t w, std::uint64_t h) {
        if (w > 0 && h > 0)
            rawBytes += h * (1 + (w * unsigned(depth) + 7) / 8);
    };
    if (interlaced) {
        // Each pass holds {first column, first row, column step, row step}. For width 5, pass 2
        // has (5 - 4 + 7) / 8 = 1 column.
        static constexpr unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                 {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                 {0, 1, 1, 2}};
        for (const auto& p : kPass)
            addRows(width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0,
                    height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0);
    } else {
        addRows(width, height);
    }
    z_stream z{};
    deflateInit(&z, 9);
    // The zeros are fed in pieces of at most 1 MiB. This keeps each avail_in within uInt while
    // rawBytes, a 64-bit count, may exceed it.
    const std::vector<Bytef> zeros(1 << 20, 0);
    std::vector<Bytef> out(1 << 16);
    std::string stream;
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH;) {
        const std::uint64_t piece = std::min<std::uint64_t>(rawBytes, zeros.size());
        rawBytes -= piece;
        // Only the last piece asks Z_FINISH, which also ends the outer loop. With no rows at all,
        // the first piece is empty and finishes at once.
        flush = rawBytes == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(piece);
        // Output is drained in 64 KiB blocks until deflate leaves room in one, so none of the
        // stream stays inside zlib.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            stream.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, width);
    put32(header, height);
    // The five bytes give the depth, the colour type, compression 0, filter 0 and the interlace
    // method.
    header += {char(depth), char(colourType), 0, 0, char(interlaced ? 1 : 0)};
    pngChunk(png, "IHDR", header);
    if (colourType == 3)
        pngChunk(png, "PLTE", std::string("\xff\0\0\0\0\xff", 6));
    pngChunk(png, "IDAT", stream);
    pngChunk(png, "IEND", "");
    return png;
}

void expectBadFileRefused(const std::filesystem::path& file, const std::string& context) {
    SCOPED_TRACE(file.filename().string());
    testsupport::TempDir temp;
    // An output format other than the input's, so that the input is read.
    const auto out = temp / (file.extension() == ".bmp" ? "out.ppm" : "out.bmp");
    // The test needs exit status 255, the reader's warning on stderr, and no output file.
    const auto r = runPixvat({"-output", out.string(), file.string()});
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.err.find(context + ": Warning, "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace iotest
