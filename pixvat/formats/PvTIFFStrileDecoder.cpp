// Our own decoding of a TIFF picture's LZW and Deflate strips and tiles, with what libtiff does
// after its decoding (bit order, byte order, the horizontal predictor), libtiff's decoding of
// the others, and the check of the Deflate streams and arithmetic-coded JPEG scans libtiff
// decodes itself.
#include "pixvat/formats/PvTIFFStrileDecoder.h"

#include "pixvat/formats/PvImageFile.h"
#include "pixvat/formats/PvJPEGSource.h"

#include <algorithm>

namespace pixvat::tiff {

namespace {

unsigned char ReverseBits(unsigned char b) {
    b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Adds up the horizontal predictor's differences along a row of n samples of T, each from the
// one Stride samples before it (0: `stride`, known only now), as libtiff does. With the stride
// known to the compiler, the running sums stay in registers.
template <typename T, unsigned Stride>
void AddUpRow(T* row, std::size_t n, unsigned stride) {
    const unsigned step = Stride ? Stride : stride;
    if (Stride == 0 || n < step) {
        for (std::size_t i = step; i < n; ++i)
            row[i] = static_cast<T>(row[i] + row[i - step]);
        return;
    }
    T sum[Stride ? Stride : 1];
    for (unsigned c = 0; c < Stride; ++c)
        sum[c] = row[c];
    for (std::size_t i = Stride; i + Stride <= n; i += Stride)
        for (unsigned c = 0; c < Stride; ++c)
            row[i + c] = sum[c] = static_cast<T>(sum[c] + row[i + c]);
}

// The rows of rowSamples samples of T in the size bytes at data, added up.
template <typename T>
void AddUpRows(unsigned char* data, std::size_t size, std::size_t rowSamples, unsigned stride) {
    const auto addUp = stride == 1   ? AddUpRow<T, 1>
                       : stride == 3 ? AddUpRow<T, 3>
                       : stride == 4 ? AddUpRow<T, 4>
                                     : AddUpRow<T, 0>;
    const std::size_t rowBytes = rowSamples * sizeof(T);
    for (std::size_t at = 0; rowBytes > 0 && at + rowBytes <= size; at += rowBytes)
        addUp(reinterpret_cast<T*>(data + at), rowSamples, stride);
}

} // namespace

StrileDecoder::StrileDecoder(TIFF* tif, const Layout& l, unsigned sampleBytes,
                             const ReadContext& file)
    : m_tif(tif), m_file(file), m_budget(file.budget), m_tiled(l.tiled),
      m_deflate(IsDeflate(l.compression)), m_jpeg(l.compression == COMPRESSION_JPEG),
      m_sampleBytes(sampleBytes), m_fillOrder(l.fillOrder) {
    m_swap = sampleBytes > 1 && TIFFIsByteSwapped(tif);
    const bool ourBits = m_fillOrder == FILLORDER_MSB2LSB;
    m_ownLZW = ourBits && l.predictor == PREDICTOR_NONE && !m_swap &&
               l.compression == COMPRESSION_LZW && !m_tiled;
    m_addUp = l.predictor == PREDICTOR_HORIZONTAL;
    const bool sampleSize =
        sampleBytes == 1 || sampleBytes == 2 || sampleBytes == 4 || sampleBytes == 8;
    m_ownDeflate = m_deflate && sampleSize && (l.predictor == PREDICTOR_NONE || m_addUp);
    // Uncompressed contiguous samples in our byte and bit order are read as they are stored.
    m_asStored = l.compression == COMPRESSION_NONE && !SeparatePlanes(l) &&
                 !TIFFIsByteSwapped(tif) && ourBits;
    m_stride = SeparatePlanes(l) ? 1 : l.samples;
    m_rowSamples = std::size_t(m_tiled ? l.tileWidth : l.width) * m_stride;
}

bool StrileDecoder::Read(std::uint32_t index, unsigned char* into, std::size_t size) {
    if (m_ownLZW || m_ownDeflate) {
        std::size_t stored = 0;
        if (unsigned char* raw = Stored(index, stored)) {
            if (m_ownDeflate) {
                ReverseBitsIfNeeded(raw, stored);
                std::uint64_t given = 0;
                if (!Inflate(index, raw, stored, into, size, size, given))
                    return false;
                AfterDecoding(into, size);
                return !m_file.report.failed;
            }
            if (!m_lzw)
                m_lzw = std::make_unique<PvLZWDecoder>();
            if (m_lzw->Decode(raw, stored, into, size))
                return !m_file.report.failed;
        }
    }
    // A decoder that reported lost data has filled the rows in itself.
    return ReadWithLibtiff(index, into, size) && Check(index, size, true) && !m_file.report.failed;
}

bool StrileDecoder::ReadWithLibtiff(std::uint32_t index, unsigned char* into, std::size_t size) {
    const auto n = tmsize_t(size);
    if (m_asStored && TIFFGetStrileByteCount(m_tif, index) == std::uint64_t(size))
        return (m_tiled ? TIFFReadRawTile(m_tif, index, into, n)
                        : TIFFReadRawStrip(m_tif, index, into, n)) == n;
    return (m_tiled ? TIFFReadEncodedTile(m_tif, index, into, n)
                    : TIFFReadEncodedStrip(m_tif, index, into, n)) == n;
}

bool StrileDecoder::Check(std::uint32_t index, std::size_t size, bool byLibtiff,
                          unsigned char* scratch, std::size_t scratchBytes, std::size_t* used) {
    if (m_deflate)
        return CheckDeflate(index, size, byLibtiff, scratch, scratchBytes, used);
    return !m_jpeg || CheckJPEG(index);
}

bool StrileDecoder::CheckDeflate(std::uint32_t index, std::size_t size, bool byLibtiff,
                                 unsigned char* scratch, std::size_t scratchBytes,
                                 std::size_t* used) {
    // A stream found whole at the same place has nothing more to tell.
    const std::uint64_t offset = TIFFGetStrileOffset(m_tif, index);
    const std::uint64_t count = TIFFGetStrileByteCount(m_tif, index);
    const std::uint64_t checked = m_budget.Checked(offset, count);
    if (size > 0 && checked >= size)
        return !(byLibtiff && checked > size);
    if (size > scratchBytes)
        scratch = nullptr;
    // Read and decoded once more: both passes are taken from the budget.
    if (!m_budget.Take(std::min(count, m_file.fileSize)))
        return false;
    std::size_t stored = 0;
    unsigned char* raw =
        Stored(index, stored, scratch ? scratch + size : nullptr, scratchBytes - size);
    // A stream gives at most so many times its own bytes: one that would have to give more
    // is no whole strile, and no room is made for it (a tile can claim gigabytes).
    if (!raw || size / ExpansionLimit(COMPRESSION_DEFLATE) > stored)
        return false;
    if (used && scratch)
        *used = std::max(*used, size + (raw == scratch + size ? stored : 0));
    ReverseBitsIfNeeded(raw, stored);
    if (!scratch && size > m_decodedCapacity) {
        if (!m_budget.Take(size))
            return false;
        m_decoded = PvMakeBuffer(size, PvBufferStart::Undefined);
        m_decodedCapacity = size;
    }
    std::uint64_t given = 0;
    return Inflate(index, raw, stored, scratch ? scratch : m_decoded.get(), size, 0, given) &&
           !(byLibtiff && given > size);
}

bool StrileDecoder::CheckJPEG(std::uint32_t index) {
    // The start of the data tells its coding (its frame marker comes before its first scan):
    // only arithmetic-coded data is read whole and decoded once more.
    unsigned char start[4096];
    const std::uint64_t count = TIFFGetStrileByteCount(m_tif, index);
    const auto head = tmsize_t(std::min<std::uint64_t>(count, sizeof start));
    if (head > 0 &&
        (m_tiled ? TIFFReadRawTile(m_tif, index, start, head)
                 : TIFFReadRawStrip(m_tif, index, start, head)) == head &&
        PvArithmeticCoded(start, std::size_t(head)) == false)
        return true;
    if (!m_budget.Take(std::min(count, m_file.fileSize)))
        return false;
    std::size_t stored = 0;
    const unsigned char* raw = Stored(index, stored);
    if (!raw)
        return false;
    std::uint32_t tableBytes = 0;
    const void* tables = nullptr;
    if (!TIFFGetField(m_tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables))
        tableBytes = 0;
    return CheckArithmeticScans(static_cast<const unsigned char*>(tables), tableBytes, raw, stored,
                                m_budget.Budget()) != PvArithmeticScans::CutShort;
}

void StrileDecoder::ReverseBitsIfNeeded(unsigned char* raw, std::size_t stored) const {
    if (m_fillOrder == FILLORDER_LSB2MSB)
        for (std::size_t i = 0; i < stored; ++i)
            raw[i] = ReverseBits(raw[i]);
}

bool StrileDecoder::Inflate(std::uint32_t index, const unsigned char* raw, std::size_t stored,
                            unsigned char* into, std::size_t size, std::uint64_t prepaid,
                            std::uint64_t& given) {
    const std::uint64_t offset = TIFFGetStrileOffset(m_tif, index);
    given = m_budget.Checked(offset, stored);
    if (size > 0 && given >= size)
        return m_inflate.DecodeStart(raw, stored, into, size) &&
               m_budget.Take(size - std::min<std::uint64_t>(size, prepaid));
    const std::uint64_t left = m_budget.Left();
    const std::uint64_t most = prepaid > UINT64_MAX - left ? UINT64_MAX : prepaid + left;
    const bool whole = m_inflate.Decode(raw, stored, into, size, most, &given);
    if (!whole || !m_budget.Take(given - std::min(given, prepaid)))
        return false;
    m_budget.MarkChecked(offset, stored, given);
    return true;
}

void StrileDecoder::AfterDecoding(unsigned char* data, std::size_t size) const {
    const std::int64_t samples = std::int64_t(size / m_sampleBytes);
    if (m_swap && m_sampleBytes == 2)
        SwapByteOrder16(data, samples);
    else if (m_swap && m_sampleBytes == 4)
        SwapByteOrder32(data, samples);
    else if (m_swap && m_sampleBytes == 8)
        SwapByteOrder64(data, samples);
    if (!m_addUp)
        return;
    switch (m_sampleBytes) {
    case 1:
        AddUpRows<std::uint8_t>(data, size, m_rowSamples, m_stride);
        break;
    case 2:
        AddUpRows<std::uint16_t>(data, size, m_rowSamples, m_stride);
        break;
    case 4:
        AddUpRows<std::uint32_t>(data, size, m_rowSamples, m_stride);
        break;
    default:
        AddUpRows<std::uint64_t>(data, size, m_rowSamples, m_stride);
        break;
    }
}

unsigned char* StrileDecoder::Stored(std::uint32_t index, std::size_t& bytes, unsigned char* into,
                                     std::size_t room) {
    const std::uint64_t offset = TIFFGetStrileOffset(m_tif, index);
    const std::uint64_t stored = TIFFGetStrileByteCount(m_tif, index);
    if (stored == 0 || offset > m_file.fileSize || stored > m_file.fileSize - offset)
        return nullptr;
    if (into && stored <= room) {
        bytes = std::size_t(stored);
        return ReadRaw(index, into, stored) ? into : nullptr;
    }
    // Grown by half again at least: strips of a file differ in size a little each, and
    // every new buffer is fresh memory to be mapped in.
    if (stored > m_rawCapacity) {
        const std::uint64_t capacity = std::max(stored, m_rawCapacity + m_rawCapacity / 2);
        if (!m_budget.Take(capacity))
            return nullptr;
        m_rawCapacity = capacity;
        m_raw = PvMakeBuffer(std::size_t(m_rawCapacity), PvBufferStart::Undefined);
    }
    bytes = std::size_t(stored);
    return ReadRaw(index, m_raw.get(), stored) ? m_raw.get() : nullptr;
}

bool StrileDecoder::ReadRaw(std::uint32_t index, unsigned char* into, std::uint64_t stored) {
    const tmsize_t n = m_tiled ? TIFFReadRawTile(m_tif, index, into, tmsize_t(stored))
                               : TIFFReadRawStrip(m_tif, index, into, tmsize_t(stored));
    return n == tmsize_t(stored);
}

} // namespace pixvat::tiff
