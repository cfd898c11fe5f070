// MIT reader and writer.
//
// Layout (all little-endian):
//   0  2  type: 1 unsigned gray, 2 colour, 5 signed gray, 6 floating-point gray
//   2  2  bits per voxel (for colour, of the three components together)
//   4  2  width
//   6  2  height
//   8     voxels, rows from the top, colour as red, green, blue
// A file is valid only when it is exactly 8 + bytes per voxel x width x height bytes long.
// Multi-byte voxels are little-endian both ways, so every file pixvat writes reads back
// unchanged.
#include "pixvat/formats/PvMITImage.h"

#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

namespace pixvat {

namespace {

// The pixel code of a header's type and bits; 0 after a warning.
int CodeForHeader(int type, int bits, const char* name) {
    switch (type) {
    case 2:
        return bits == 48 ? 258 : bits == 96 ? 261 : 321;
    case 5:
        return bits == 16 ? 2 : bits == 32 ? 3 : 65;
    case 6:
        if (bits == 32)
            return 5;
        if (bits == 64)
            return 8;
        PvWarning("MITReader", "%s -- Not a valia MIT file! (Float pixel size %d)", name, bits);
        return 0;
    default:
        if (bits <= 8)
            return 65;
        if (bits <= 16)
            return 66;
        PvWarning("MITReader", "%s -- Pixel format not supported! (bits_per_pixel %d)", name, bits);
        return 0;
    }
}

} // namespace

std::unique_ptr<PvImageBase> PvMITImage::Read() {
    const char* name = fileName.c_str();
    if (!IsOpen()) {
        PvWarning("MITReader", "%s -- File is not opened!", name);
        return nullptr;
    }
    std::uint16_t header[4] = {0, 0, 0, 0};
    for (auto& field : header)
        if (!ReadLE16(field)) {
            PvWarning("MITReader", "%s -- Error occurs when reading", name);
            return nullptr;
        }
    const int code = CodeForHeader(header[0], header[1], name);
    if (code == 0)
        return nullptr;
    const unsigned width = header[2], height = header[3];
    const unsigned bytesPerVoxel = PvBytesPerVoxel(code);
    const std::uint64_t expected = 8 + std::uint64_t(bytesPerVoxel) * width * height;
    if (FileSize() != expected) {
        PvWarning("MITReader", "%s -- Not a valia MIT file! (File Size != %llu)", name,
                  static_cast<unsigned long long>(expected));
        return nullptr;
    }
    if (width == 0 || height == 0) {
        PvWarning("MITReader", "%s -- Not a valia MIT file! (image size %u x %u)", name, width,
                  height);
        return nullptr;
    }
    const std::size_t elementBytes = bytesPerVoxel % 3 == 0 ? bytesPerVoxel / 3 : bytesPerVoxel;
    if (elementBytes == 8) {
        PvWarning("MITReader", "%s -- Unknown pixel format!", name);
        return nullptr;
    }
    const std::size_t bytes = expected - 8;
    auto buffer = PvMakeBuffer(bytes, PvBufferStart::Undefined);
    if (ReadBytes(buffer.get(), bytes) != bytes) {
        PvWarning("MITReader", "%s -- Error occurs when reading", name);
        return nullptr;
    }
    if (!hostLittleEndian && elementBytes == 2)
        SwapByteOrder16(buffer.get(), std::int64_t(bytes / 2));
    else if (!hostLittleEndian && elementBytes == 4)
        SwapByteOrder32(buffer.get(), std::int64_t(bytes / 4));
    auto image = PvCreateImage(code);
    image->Allocate(width, height, 1, buffer.release());
    return image;
}

bool PvMITImage::Write(PvImageBase& image, bool convert) {
    const char* name = fileName.c_str();
    if (!ReadyToWrite(image, "MITWriter"))
        return false;
    // The header holds the size in 16 bits.
    if (image.roiWidth > 65535 || image.roiHeight > 65535) {
        PvWarning("MITWriter", "%s -- Image too large for the MIT format! (%u x %u)", name,
                  image.roiWidth, image.roiHeight);
        return false;
    }
    const int code = int(image.pixelCode);
    const int kind = PvElementKind(code);
    const std::uint16_t type = PvIsColourCode(code)           ? 2
                               : (code & kPvUnsignedBit) != 0 ? 1
                               : (kind == 5 || kind == 8)     ? 6
                                                              : 5;

    std::unique_ptr<PvImageBase> copy;
    const PvImageBase* source = &TypedSource(image, convert, copy);
    // Multi-byte voxels go out little-endian whatever the machine.
    swapBytes = !hostLittleEndian;
    WriteLE16(type);
    WriteLE16(static_cast<std::uint16_t>(image.bytesPerVoxel * 8));
    WriteLE16(static_cast<std::uint16_t>(image.roiWidth));
    WriteLE16(static_cast<std::uint16_t>(image.roiHeight));
    WriteRawPixels(*source, *this, swapBytes);
    if (Failed()) {
        WarnWriteFailed("MITWriter", "%s -- Error occurs when writing!", name);
        return false;
    }
    return true;
}

} // namespace pixvat
