// Reading a TIFF picture straight into an image of its own pixel type: strips into the image's
// rows, tiles and separate planes through a buffer of one strip or tile.
#include "pixvat/formats/PvTIFFDirectRead.h"

#include "pixvat/formats/PvTIFFStrileDecoder.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>
#include <cstring>

namespace pixvat::tiff {

namespace {

// Rows of a tile or strip that go into the image at (x, y, z): whole voxels (the first samples
// of each stored pixel, where it holds extra ones the image does not keep), or the one sample s
// of each voxel for a plane of a planar file.
struct Region {
    const unsigned char* from;
    std::size_t fromRowBytes;   // bytes from one row of the region to the next
    std::size_t fromPixelBytes; // bytes from one pixel of the region to the next
    unsigned x, y, z;
    unsigned columns, rows;
    int sample; // -1: whole voxels
};

// Copies count pixels of `bytes` bytes each, a fixed number where the compiler can then move
// them in one instruction.
template <std::size_t Bytes>
void CopyPixels(unsigned char* dst, const unsigned char* src, unsigned count, std::size_t dstStep,
                std::size_t srcStep, std::size_t bytes) {
    for (unsigned i = 0; i < count; ++i, dst += dstStep, src += srcStep)
        std::memcpy(dst, src, Bytes ? Bytes : bytes);
}

void CopyRegion(const Region& r, PvImageBase& image, unsigned sampleBytes) {
    const unsigned bpv = image.bytesPerVoxel;
    const std::size_t take = r.sample < 0 ? bpv : sampleBytes;
    const auto copy = take == 1   ? CopyPixels<1>
                      : take == 2 ? CopyPixels<2>
                      : take == 4 ? CopyPixels<4>
                      : take == 8 ? CopyPixels<8>
                                  : CopyPixels<0>;
    for (unsigned j = 0; j < r.rows; ++j) {
        const unsigned char* src = r.from + std::size_t(j) * r.fromRowBytes;
        unsigned char* dst = image.data + VoxelOffset(image, r.x, r.y + j, r.z);
        if (r.sample < 0 && r.fromPixelBytes == bpv) {
            std::memcpy(dst, src, std::size_t(r.columns) * bpv);
            continue;
        }
        if (r.sample > 0)
            dst += std::size_t(r.sample) * sampleBytes;
        copy(dst, src, r.columns, bpv, r.fromPixelBytes, take);
    }
}

} // namespace

bool ReadTiles(TIFF* tif, const Layout& l, PvImageBase& image, const ReadContext& file) {
    const bool planar = SeparatePlanes(l);
    const unsigned sampleBytes = l.bits / 8;
    const std::uint64_t tileBytes = TIFFTileSize64(tif);
    const std::uint64_t tileVoxelBytes =
        planar ? sampleBytes : std::uint64_t(sampleBytes) * l.samples;
    // libtiff delivers one slice of a tile: deeper tiles cannot be read whole.
    if (l.tileDepth != 1) {
        PvWarning("TIFFReader", "%s -- Tiles of %u slices are not supported!", file.name,
                  l.tileDepth);
        return false;
    }
    if (l.tileWidth == 0 || l.tileLength == 0 ||
        tileBytes != SaturatingMul(SaturatingMul(l.tileWidth, l.tileLength), tileVoxelBytes) ||
        !file.budget.Take(tileBytes)) {
        PvWarning("TIFFReader", "%s -- Invalid tiles of %u x %u!", file.name, l.tileWidth,
                  l.tileLength);
        return false;
    }
    // Written whole by every read; a large tile is mapped in as the rows arrive.
    const PvBuffer tile = PvMakeBuffer(tileBytes, PvBufferStart::Undefined, PvBufferMap::AsTouched);
    const int planes = planar ? l.samples : 1;
    StrileDecoder decoder(tif, l, sampleBytes, file);
    // Tiles counted, not their corners: a corner past the last could pass 32 bits.
    const std::uint32_t across = TilesAcross(l), down = TilesDown(l);
    for (std::uint32_t z = 0; z < l.depth; ++z)
        for (std::uint32_t ty = 0, y = 0; ty < down; ++ty, y = ty * l.tileLength)
            for (std::uint32_t tx = 0, x = 0; tx < across; ++tx, x = tx * l.tileWidth)
                for (int s = 0; s < planes; ++s) {
                    const std::uint32_t index = TIFFComputeTile(tif, x, y, z, std::uint16_t(s));
                    if (!decoder.Read(index, tile.get(), tileBytes)) {
                        PvWarning("TIFFReader",
                                  "%s -- Error occurs when reading tile (%u, %u, %u)!", file.name,
                                  x, y, z);
                        return false;
                    }
                    const std::size_t rowBytes = l.tileWidth * tileVoxelBytes;
                    CopyRegion({tile.get(), rowBytes, tileVoxelBytes, x, y, z,
                                std::min(l.tileWidth, l.width - x),
                                std::min(l.tileLength, l.height - y), planar ? s : -1},
                               image, sampleBytes);
                }
    return true;
}

bool ReadStrips(TIFF* tif, const Layout& l, PvImageBase& image, const ReadContext& file) {
    const bool planar = SeparatePlanes(l);
    const unsigned sampleBytes = l.bits / 8;
    const std::size_t rowBytes =
        std::size_t(l.width) * (planar ? sampleBytes : image.bytesPerVoxel);
    if (std::uint64_t(TIFFScanlineSize64(tif)) != rowBytes) {
        PvWarning("TIFFReader", "%s -- Unexpected scanline size!", file.name);
        return false;
    }
    // libtiff's own strips, which may be parts of the file's one strip.
    const Striles strips = StrilesOf(tif, l, 1, std::nullopt);
    const std::uint32_t rowsPerStrip = strips.rowsPerStrip;
    const std::size_t bufferBytes = planar ? rowBytes * rowsPerStrip : 0;
    if (!file.budget.Take(bufferBytes)) {
        PvWarning("TIFFReader", "%s -- Error occurs when reading scanline 0!", file.name);
        return false;
    }
    const PvBuffer buffer = PvMakeBuffer(bufferBytes, PvBufferStart::Undefined);
    StrileDecoder decoder(tif, l, sampleBytes, file);
    for (int s = 0; s < strips.planes; ++s)
        for (std::uint32_t k = 0; k < strips.perPlane; ++k) {
            const std::uint32_t first = k * rowsPerStrip;
            const std::uint32_t rows = std::min(rowsPerStrip, l.height - first);
            // Contiguous strips are the image's own rows; planar ones are spread out after.
            unsigned char* into =
                planar ? buffer.get() : image.data + std::size_t(first) * image.rowBytes;
            const std::uint32_t strip = std::uint32_t(s * strips.perPlane + k);
            if (!decoder.Read(strip, into, rows * rowBytes)) {
                PvWarning("TIFFReader", "%s -- Error occurs when reading scanline %u!", file.name,
                          first);
                return false;
            }
            if (planar)
                CopyRegion({into, rowBytes, sampleBytes, 0, first, 0, l.width, rows, s}, image,
                           sampleBytes);
        }
    return true;
}

std::size_t VoxelOffset(const PvImageBase& image, std::uint32_t x, std::uint32_t y,
                        std::uint32_t z) {
    return std::size_t(z) * image.sliceBytes + std::size_t(y) * image.rowBytes +
           std::size_t(x) * image.bytesPerVoxel;
}

void InvertMinIsWhite(PvImageBase& image) {
    if (image.pixelCode == 65) {
        for (unsigned char* p = image.data; p != image.dataEnd; ++p)
            *p = static_cast<unsigned char>(255 - *p);
    } else if (image.pixelCode == 66) {
        auto* p = reinterpret_cast<std::uint16_t*>(image.data);
        for (std::size_t i = 0; i < image.voxelCount; ++i)
            p[i] = static_cast<std::uint16_t>(65535 - p[i]);
    }
}

} // namespace pixvat::tiff
