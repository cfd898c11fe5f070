// RAW reader and writer.
//
// A RAW file is width x height x depth elements, x fastest, with nothing else: a file of three
// times that many elements is colour, red-green-blue per voxel or, planar, the red plane, the
// green plane and then the blue plane. Element types: 0 uChar, 1 short, 2 ushort, 3 int,
// 5 float, 6 double (4 names no element of ours).
#include "pixvat/formats/PvRAWImage.h"

#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <cstring>

namespace pixvat {

namespace {

struct RawType {
    unsigned bytes;
    int grayCode;   ///< 0: refused
    int colourCode; ///< 0: refused
};

constexpr RawType kRawTypes[] = {
    {1, 65, 321}, {2, 2, 258}, {2, 66, 322}, {4, 3, 0}, {4, 0, 0}, {4, 5, 261}, {8, 8, 0},
};

} // namespace

void PvRAWImage::SetOptions(const PvImageReader& reader, bool forWriting) {
    if (forWriting)
        return;
    width = reader.rawWidth;
    height = reader.rawHeight;
    depth = reader.rawDepth;
    pixelType = reader.rawPixelType;
    littleEndian = reader.rawLittleEndian;
    planar = reader.rawPlanar;
}

std::unique_ptr<PvImageBase> PvRAWImage::Read() {
    const char* name = fileName.c_str();
    if (!IsOpen()) {
        PvWarning("RAWReader", "%s -- File is not opened!", name);
        return nullptr;
    }
    if (pixelType < 0 || pixelType > 6) {
        PvWarning("RAWReader", "%s -- Unsupported pixel type %d!", name, pixelType);
        return nullptr;
    }
    const RawType& type = kRawTypes[pixelType];
    std::size_t n = 0, grayBytes = 0, colourBytes = 0;
    const bool counted = width > 0 && height > 0 && depth > 0 &&
                         PvCheckedMul(std::size_t(width), std::size_t(height), n) &&
                         PvCheckedMul(n, std::size_t(depth), n) &&
                         PvCheckedMul(n, type.bytes, grayBytes) &&
                         PvCheckedMul(grayBytes, 3, colourBytes);
    // The file is the voxels, nothing more: the read takes its size (twice for planar colour),
    // far within the read budget of the compressed formats (PvReadBudget).
    const std::uint64_t size = FileSize();
    const bool colour = counted && size == colourBytes;
    if (!counted || (size != grayBytes && !colour)) {
        PvWarning("RAWReader", "%s -- File size error!", name);
        return nullptr;
    }
    const int code = colour ? type.colourCode : type.grayCode;
    if (code == 0) {
        PvWarning("RAWReader", "%s -- Unsupported pixel type %d!", name, pixelType);
        return nullptr;
    }

    const std::size_t bytes = colour ? colourBytes : grayBytes;
    auto buffer = PvMakeBuffer(bytes, PvBufferStart::Undefined);
    if (!Seek(0, 0) || ReadBytes(buffer.get(), bytes) != bytes) {
        PvWarning("RAWReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    const std::int64_t elements = static_cast<std::int64_t>(colour ? 3 * n : n);
    if (type.bytes > 1 && littleEndian != hostLittleEndian) {
        if (type.bytes == 2)
            SwapByteOrder16(buffer.get(), elements);
        else if (type.bytes == 4)
            SwapByteOrder32(buffer.get(), elements);
        else
            SwapByteOrder64(buffer.get(), elements);
    }
    if (colour && planar) {
        // Interleave the three planes element by element.
        auto interleaved = PvMakeBuffer(bytes, PvBufferStart::Undefined);
        const std::size_t e = type.bytes;
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned char* plane = buffer.get() + c * n * e;
            unsigned char* out = interleaved.get() + c * e;
            for (std::size_t i = 0; i < n; ++i, out += 3 * e)
                std::memcpy(out, plane + i * e, e);
        }
        buffer = std::move(interleaved);
    }
    auto image = PvCreateImage(code);
    image->Allocate(unsigned(width), unsigned(height), unsigned(depth), buffer.release());
    return image;
}

bool PvRAWImage::Write(PvImageBase& image, bool) {
    const char* name = fileName.c_str();
    if (!ReadyToWrite(image, "RAWWriter"))
        return false;
    WriteRawPixels(image, *this, false);
    if (Failed()) {
        WarnWriteFailed("RAWWriter", "%s -- Error occurs when writing!", name);
        return false;
    }
    return true;
}

} // namespace pixvat
