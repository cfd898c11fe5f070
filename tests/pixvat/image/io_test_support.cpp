// Helpers of the pixvat format and driver tests.
#include "tests/pixvat/image/io_test_support.h"

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/image/PvImageReader.h"
#include "pixvat/ops/PvImageFactory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace iotest {

namespace {

// Messages collected by the active WarningCapture. All captures share this one list, so a capture
// made while another is alive clears what the first has gathered.
std::vector<std::string> g_messages;
// The warning hook that was installed when the latest capture began; the destructor puts it back.
pixvat::PvReportHandler g_previous = nullptr;

// Stands in for the warning hook. It formats the report and stores it as "context: message". A
// null context becomes an empty one, so the stored text still starts with ": ".
void Collect(const char* context, const char* format, std::va_list args) {
    char buffer[1024];
    // vsnprintf cuts a longer report to 1023 characters plus the terminator rather than writing
    // past the buffer.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    g_messages.push_back(std::string(context ? context : "") + ": " + buffer);
}

} // namespace

std::filesystem::path fixture(const std::string& name) {
    return testsupport::testDataDir() / "pixvat" / name;
}

testsupport::RunResult runPixvat(const std::vector<std::string>& args,
                                 const std::filesystem::path& workingDir) {
    return testsupport::runProgram(testsupport::binDir() / "pixvat", args, workingDir);
}

// Clears earlier messages first, so messages() and text() show only what was reported while this
// capture was alive.
WarningCapture::WarningCapture() {
    g_messages.clear();
    g_previous = pixvat::PvWarningHook;
    pixvat::PvWarningHook = &Collect;
}

WarningCapture::~WarningCapture() {
    pixvat::PvWarningHook = g_previous;
}

// The list outlives the capture: it can still be read after destruction, until the next capture
// clears it.
const std::vector<std::string>& WarningCapture::messages() const {
    return g_messages;
}

// Each message is followed by a line feed, so two messages give "a: x\nb: y\n".
std::string WarningCapture::text() const {
    std::string all;
    for (const auto& m : g_messages)
        all += m + "\n";
    return all;
}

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

// The byte offset adds slice, row, voxel and then channel byte. For example, with rowBytes 12 and
// 3 bytes a voxel, x 2, y 1, c 1 and z 0 read byte 12 + 6 + 1 = 19.
int byteAt(const pixvat::PvImageBase& image, unsigned x, unsigned y, unsigned c, unsigned z) {
    return image.data[z * image.sliceBytes + y * image.rowBytes + x * image.bytesPerVoxel + c];
}

// Reads the c-th 16-bit channel of a voxel in the first slice only. memcpy means the address need
// not be 2-byte aligned, and the value comes in host byte order.
int wordAt(const pixvat::PvImageBase& image, unsigned x, unsigned y, unsigned c) {
    std::uint16_t v = 0;
    std::memcpy(&v, image.data + y * image.rowBytes + x * image.bytesPerVoxel + 2 * c, 2);
    return v;
}

// Codes 321 and 65 are the ones the pixel type test names uRGBChar and uChar, with 3 and 1 bytes a
// voxel.
std::unique_ptr<pixvat::PvImageBase> makeByteImage(bool colour, unsigned w, unsigned h,
                                                   unsigned d) {
    auto image = pixvat::PvCreateImage(colour ? 321 : 65);
    image->Allocate(w, h, d);
    // Fills the first voxelCount * bytesPerVoxel bytes with (i*37 + i/7) mod 256. For i 7 that is
    // (259 + 1) mod 256 = 4. The i/7 term keeps the pattern from repeating every 256 bytes: i 256
    // gives 36 where i 0 gives 0.
    for (std::size_t i = 0; i < image->voxelCount * image->bytesPerVoxel; ++i)
        image->data[i] = static_cast<unsigned char>((i * 37 + i / 7) % 256);
    return image;
}

// Gives the expected colour at (x, y). Int arithmetic lets blue go below zero instead of wrapping;
// (1, 2) gives 50, 125, 185.
std::vector<int> fixtureRGB(unsigned x, unsigned y) {
    const int xi = int(x), yi = int(y);
    return {40 * xi + 10, 60 * yi + 5, 255 - 30 * xi - 20 * yi};
}

// Returns an empty string when none of the directories holds an executable of that name.
std::string toolPath(const std::string& name) {
    // Prefer the real ImageMagick binary over a wrapper that may stand in front of it.
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// Returns raw 8-bit RGB, three bytes a pixel, or an empty string when convert is missing or exits
// with a nonzero status.
std::string decodeWithImageMagick(const std::filesystem::path& path) {
    const std::string convert = toolPath("convert");
    if (convert.empty())
        return {};
    testsupport::TempDir temp;
    const auto out = temp / "pixels.rgb";
    const auto result =
        testsupport::runProgram(convert, {path.string(), "-depth", "8", "rgb:" + out.string()});
    if (result.exitCode != 0)
        return {};
    // Read while temp is still in scope, because the output file lives inside it.
    return testsupport::readFile(out);
}

} // namespace iotest
