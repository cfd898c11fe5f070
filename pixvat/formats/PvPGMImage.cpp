// PGM and PPM reader and writer.
//
// Layout: the magic "P5" (gray) or "P6" (colour), then width, height and the maximum sample
// value as decimal numbers separated by white space, with comments from '#' to the end of a
// line allowed between them; exactly one white-space character after the maximum value; then
// the samples, rows from the top, red-green-blue for P6, one byte each when the maximum value
// is below 256, else two bytes, most significant first.
#include "pixvat/formats/PvPGMImage.h"

#include "pixvat/formats/PvImageFormat.h"
#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace pixvat {

namespace {

// Held to 49 characters: the comment line the writer puts after the magic number.
constexpr const char* kCredit = "Created by PIXVAT 3.3 of the Pitchwright toolset.";

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the header one token at a time from the file's current position.
class HeaderScanner {
public:
    explicit HeaderScanner(PvImageFile& file) : m_file(file) {}

    int Get() {
        unsigned char c;
        return m_file.ReadBytes(&c, 1) == 1 ? c : EOF;
    }

    // An unsigned decimal number after white space and comments; false when none is there or
    // it does not fit 32 bits. The character after it is consumed and returned in next.
    bool Number(std::uint64_t& value, int& next) {
        int c = Get();
        for (;;) {
            if (c == '#') {
                while (c != EOF && c != '\n' && c != '\r')
                    c = Get();
            } else if (IsSpace(c)) {
                c = Get();
            } else {
                break;
            }
        }
        if (c < '0' || c > '9')
            return false;
        value = 0;
        while (c >= '0' && c <= '9') {
            value = value * 10 + unsigned(c - '0');
            if (value > UINT32_MAX)
                return false;
            c = Get();
        }
        next = c;
        return true;
    }

private:
    PvImageFile& m_file;
};

} // namespace

void PvPGMImage::SetOptions(const PvImageReader& reader, bool forWriting) {
    grayOutput = reader.format == kFormatPGM;
    mapSamples = !forWriting && reader.onlyRead;
}

std::unique_ptr<PvImageBase> PvPGMImage::Read() {
    const char* name = fileName.c_str();
    if (!IsOpen()) {
        PvWarning("PGMReader", "%s -- File is not opened!", name);
        return nullptr;
    }
    char magic[3] = {0, 0, 0};
    ReadBytes(magic, 2);
    if (magic[0] == 'P' && (magic[1] == '2' || magic[1] == '3')) {
        PvWarning("PGMReader", "%s -- ASCII Encoded PGM is not supported!", name);
        return nullptr;
    }

    HeaderScanner scan(*this);
    std::uint64_t width = 0, height = 0, maxValue = 0;
    int next = EOF;
    if (!(scan.Number(width, next) && IsSpace(next) && scan.Number(height, next) && IsSpace(next)))
        width = height = 0; // a header that cannot be parsed shows as 0 x 0
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        PvWarning("PGMReader", "%s -- Not a valid PGM File! (image size %lld x %lld)", name,
                  static_cast<long long>(width), static_cast<long long>(height));
        return nullptr;
    }
    const bool colour = magic[0] == 'P' && magic[1] == '6';
    if (!(magic[0] == 'P' && (magic[1] == '5' || colour))) {
        PvWarning("PGMReader", "%s -- Not a valid PGM File! (Magic number %s)", name, magic);
        return nullptr;
    }
    if (!(scan.Number(maxValue, next) && IsSpace(next)) || maxValue == 0 || maxValue > 65535) {
        PvWarning("PGMReader", "%s -- Not a valid PGM File! (maximum value %llu)", name,
                  static_cast<unsigned long long>(maxValue));
        return nullptr;
    }

    const bool wide = maxValue > 255;
    const int code = (colour ? 321 : 65) + (wide ? 1 : 0);
    // The samples must all be in the file before anything is allocated for them; a size too
    // large to count cannot be in it either. The image is then no larger than the file, far
    // within the read budget of the compressed formats (PvReadBudget): this is the bound here.
    std::size_t samples = 0, bytes = 0;
    if (!PvCheckedMul(width, height, samples) || !PvCheckedMul(samples, colour ? 3 : 1, samples) ||
        !PvCheckedMul(samples, wide ? 2 : 1, bytes) || bytes > BytesLeft()) {
        PvWarning("PGMReader", "%s -- Error occurs when reading", name);
        return nullptr;
    }
    // 8-bit samples the run only reads are the file's own cached pages; otherwise they are
    // read into a buffer of our own, handed to the image, so they are not first zeroed and
    // then overwritten.
    PvBuffer buffer;
    if (mapSamples && !wide && bytes >= kPvLargeBuffer)
        buffer.reset(MapBytes(bytes));
    if (!buffer) {
        buffer = PvMakeBuffer(bytes, PvBufferStart::Undefined);
        if (ReadBytes(buffer.get(), bytes) != bytes) {
            PvWarning("PGMReader", "%s -- Error occurs when reading", name);
            return nullptr;
        }
    }
    if (wide && std::endian::native == std::endian::little)
        SwapByteOrder16(buffer.get(), static_cast<std::int64_t>(samples));
    auto image = PvCreateImage(code);
    image->Allocate(static_cast<unsigned>(width), static_cast<unsigned>(height), 1,
                    buffer.release());
    return image;
}

bool PvPGMImage::Write(PvImageBase& image, bool convert) {
    const char* name = fileName.c_str();
    if (!IsOpen()) {
        PvWarning("PGMWriter", "%s -- File is not opened!", name);
        return false;
    }
    if (!image.IsValid()) {
        PvWarning("PGMWriter", "%s -- Image buffer not available!", name);
        return false;
    }
    if (image.roiDepth >= 2)
        image.SetROI(image.roiX1, image.roiX2, image.roiY1, image.roiY2, 0, 0);

    const float outHigh = PvElementKind(int(image.pixelCode)) == 1 && !convert ? 0.0f : 255.0f;
    std::unique_ptr<PvImageBase> converted;
    const PvImageBase* source = &image;
    if (grayOutput ? image.bytesPerVoxel > 1 : image.bytesPerVoxel != 3) {
        converted = PvCreateImage(grayOutput ? 65 : 321);
        image.CopyPixelsTo(*converted, 0, outHigh);
        converted->spentOnWrite = true; // made for this write alone
        source = converted.get();
    }

    const std::string header = std::string(grayOutput ? "P5\n" : "P6\n") + "# " + kCredit + "\n" +
                               std::to_string(source->roiWidth) + " " +
                               std::to_string(source->roiHeight) + "\n255\n";
    WriteBytes(header.data(), header.size());
    WriteRawPixels(*source, *this, false);
    if (Failed()) {
        WarnWriteFailed("PGMWriter", "%s -- Error occurs when writing!", name);
        return false;
    }
    return true;
}

} // namespace pixvat
