// The TIFF writer: one slice in strips, a volume in tiles of one slice each, LZW data through
// our own encoder and stored as it is, other schemes through libtiff's.
#include "pixvat/formats/PvLZWEncoder.h"
#include "pixvat/formats/PvTIFFImage.h"
#include "pixvat/formats/PvTIFFLibrary.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <cstring>

namespace pixvat {

using namespace tiff;

namespace {

// LZW strips and tiles are compressed by our own encoder and stored as they are; libtiff still
// writes the tags, the offsets and the directory. Its encoder remains for other schemes and for
// a file in the other byte order (whose samples it would swap first). Ours writes its compact
// form, single bytes where strings would not pay (noise, the grain of photographs); one encoder
// serves the strips in turn and carries what they showed.
class StrileWriter {
public:
    StrileWriter(TIFF* tif, int compressionScheme)
        : m_tif(tif), m_ownLZW(compressionScheme == COMPRESSION_LZW && !TIFFIsByteSwapped(tif)) {}

    /// Our encoder only reads the data it is given; libtiff's may work on it in place.
    bool LeavesData() const { return m_ownLZW; }

    /// Compresses and writes the size bytes at data as strip or tile index; false on failure.
    bool Write(bool isTile, std::uint32_t index, unsigned char* data, std::size_t size) {
        if (!m_ownLZW)
            return (isTile ? TIFFWriteEncodedTile(m_tif, index, data, tmsize_t(size))
                           : TIFFWriteEncodedStrip(m_tif, index, data, tmsize_t(size))) >= 0;
        if (!m_encoder)
            m_encoder = std::make_unique<PvLZWEncoder>();
        if (PvLZWEncoder::MaxEncodedSize(size) > m_encodedCapacity) {
            m_encodedCapacity = PvLZWEncoder::MaxEncodedSize(size);
            m_encoded = PvMakeBuffer(m_encodedCapacity, PvBufferStart::Undefined);
        }
        const std::size_t n = m_encoder->EncodeCompact(data, size, m_encoded.get());
        return (isTile ? TIFFWriteRawTile(m_tif, index, m_encoded.get(), tmsize_t(n))
                       : TIFFWriteRawStrip(m_tif, index, m_encoded.get(), tmsize_t(n))) >= 0;
    }

private:
    TIFF* m_tif;
    bool m_ownLZW;
    std::unique_ptr<PvLZWEncoder> m_encoder;
    PvBuffer m_encoded;
    std::size_t m_encodedCapacity = 0;
};

// Writes the source's ROI as strips of libtiff's default size; false after a warning.
bool WriteStrips(TIFF* t, const PvImageBase& source, StrileWriter& writer,
                 const PvImageFile& file) {
    const char* name = file.FileName().c_str();
    const unsigned height = source.roiHeight;
    const std::size_t rowBytes = std::size_t(source.roiWidth) * source.bytesPerVoxel;
    const std::uint32_t rowsPerStrip = TIFFDefaultStripSize(t, std::uint32_t(-1));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // libtiff may work on the data in place, so strips are copied out of the image first;
    // our encoder only reads, so rows that lie together in the image are encoded there.
    const bool inPlace = writer.LeavesData() && rowBytes == source.rowBytes;
    const PvBuffer strip = PvMakeBuffer(inPlace ? 0 : rowBytes * std::min(rowsPerStrip, height),
                                        PvBufferStart::Undefined);
    PvSpentMemory spent(source);
    for (unsigned first = 0, k = 0; first < height; first += rowsPerStrip, ++k) {
        const unsigned rows = std::min(rowsPerStrip, height - first);
        unsigned char* data = source.roiBegin + first * source.rowBytes;
        if (!inPlace) {
            for (unsigned j = 0; j < rows; ++j)
                std::memcpy(strip.get() + j * rowBytes,
                            source.roiBegin + (first + j) * source.rowBytes, rowBytes);
            data = strip.get();
        }
        const bool written = writer.Write(false, k, data, rows * rowBytes);
        if (!written)
            file.WarnWriteFailed("TIFFWriter", "%s -- Error occurs when writing scanline %u!", name,
                                 first);
        // The rows of a spent image go once the file has taken them.
        spent.DoneUpTo(source.roiBegin + (first + rows) * source.rowBytes);
        if (!written)
            return false;
    }
    return true;
}

// Writes the source's ROI as a volume: one tile per slice, its sides rounded up to the multiple
// of 16 that TIFF tiles need; the part of a tile beyond the image stays zero. False after a
// warning.
bool WriteVolume(TIFF* t, const PvImageBase& source, StrileWriter& writer,
                 const PvImageFile& file) {
    const char* name = file.FileName().c_str();
    const unsigned width = source.roiWidth, height = source.roiHeight;
    const unsigned bpv = source.bytesPerVoxel;
    const std::size_t rowBytes = std::size_t(width) * bpv;
    const unsigned tileWidth = (width + 15) / 16 * 16, tileLength = (height + 15) / 16 * 16;
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tileWidth);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tileLength);
    TIFFSetField(t, TIFFTAG_TILEDEPTH, 1u);
    const std::size_t tileBytes = std::size_t(tileWidth) * tileLength * bpv;
    const PvBuffer tile = PvMakeBuffer(tileBytes, PvBufferStart::Zero);
    for (unsigned z = 0; z < source.roiDepth; ++z) {
        for (unsigned y = 0; y < height; ++y)
            std::memcpy(tile.get() + std::size_t(y) * tileWidth * bpv,
                        source.roiBegin + z * source.sliceBytes + y * source.rowBytes, rowBytes);
        if (!writer.Write(true, TIFFComputeTile(t, 0, 0, z, 0), tile.get(), tileBytes)) {
            file.WarnWriteFailed("TIFFWriter", "%s -- Error occurs when writing tile (%u, %u, %u)!",
                                 name, 0u, 0u, z);
            return false;
        }
    }
    return true;
}

// The tags of the source's ROI, stored as its pixel type.
void SetImageTags(TIFF* t, const PvImageBase& source) {
    const int code = int(source.pixelCode);
    const bool colour = PvIsColourCode(code);
    const int kind = PvElementKind(code);
    const std::uint16_t samples = colour ? 3 : 1;
    const std::uint16_t format = kind == 5 || kind == 8 ? SAMPLEFORMAT_IEEEFP
                                 : (code & 64)          ? SAMPLEFORMAT_UINT
                                                        : SAMPLEFORMAT_INT;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, source.roiWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, source.roiHeight);
    if (source.roiDepth > 1)
        TIFFSetField(t, TIFFTAG_IMAGEDEPTH, source.roiDepth);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(source.bytesPerVoxel / samples * 8));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
}

} // namespace

bool PvTIFFImage::Write(PvImageBase& image, bool convert) {
    return WriteTIFF(image, compression, convert);
}

bool PvTIFFImage::WriteTIFF(PvImageBase& image, int compressionScheme, bool convert) {
    const char* name = FileName().c_str();
    if (!image.IsValid()) {
        PvWarning("TIFFWriter", "%s -- Image buffer not available!", name);
        return false;
    }
    TiffReport report{"TIFFWriter", name};
    ClientFile client{*this};
    const TiffPtr tif = OpenTiff(client, name, "w", report);
    if (!tif) {
        WarnWriteFailed("TIFFWriter", "Can not open %s to write!", name);
        return false;
    }

    // With convert, the values are stretched over the type's range first.
    std::unique_ptr<PvImageBase> converted;
    const PvImageBase* source = &image;
    if (convert) {
        converted = TypeCopyFrom(image);
        image.CopyPixelsTo(*converted, 0, float(image.TypeMax()));
        converted->spentOnWrite = true; // made for this write alone
        source = converted.get();
    }
    TIFF* t = tif.get();
    SetImageTags(t, *source);
    bool ok = TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(compressionScheme)) != 0;
    if (!ok)
        WarnWriteFailed("TIFFWriter", "%s -- Error occurs when writing!", name);
    StrileWriter writer(t, compressionScheme);
    if (ok && source->roiDepth == 1) {
        ok = WriteStrips(t, *source, writer, *this);
    } else if (ok) {
        ok = WriteVolume(t, *source, writer, *this);
        image.ResetROI();
    }
    // The directory is written here; a failure shows only in the result of the flush.
    if (ok && !TIFFFlush(t)) {
        WarnWriteFailed("TIFFWriter", "%s -- Error occurs when writing!", name);
        ok = false;
    }
    return ok;
}

} // namespace pixvat
