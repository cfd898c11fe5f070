// The TIFF LZW encoder against libtiff: the same bytes as libtiff's own encoder, and decoded by
// libtiff's reader back to the input, for flat, patterned, random and mixed strips of every
// length up to past the first table reset.
#include "pixvat/formats/PvLZWEncoder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tiffio.h>
#include <vector>

using namespace pixvat;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Encode(const Bytes& data) {
    PvLZWEncoder encoder;
    Bytes out(PvLZWEncoder::MaxEncodedSize(data.size()));
    out.resize(encoder.Encode(data.data(), data.size(), out.data()));
    return out;
}

// A TIFF file in memory, for libtiff's client I/O.
struct MemoryFile {
    Bytes bytes;
    toff_t at = 0;

    static tmsize_t Read(thandle_t h, void* buf, tmsize_t size) {
        auto* f = static_cast<MemoryFile*>(h);
        const toff_t n = std::min<toff_t>(
            toff_t(size), f->bytes.size() - std::min<toff_t>(f->at, f->bytes.size()));
        std::memcpy(buf, f->bytes.data() + f->at, n);
        f->at += n;
        return tmsize_t(n);
    }
    static tmsize_t Write(thandle_t h, void* buf, tmsize_t size) {
        auto* f = static_cast<MemoryFile*>(h);
        if (f->at + toff_t(size) > f->bytes.size())
            f->bytes.resize(f->at + toff_t(size));
        std::memcpy(f->bytes.data() + f->at, buf, std::size_t(size));
        f->at += toff_t(size);
        return size;
    }
    static toff_t Seek(thandle_t h, toff_t off, int whence) {
        auto* f = static_cast<MemoryFile*>(h);
        f->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->at + off : f->bytes.size() + off;
        return f->at;
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}

    TIFF* Open(const char* mode) {
        at = 0;
        return TIFFClientOpen("memory", mode, this, Read, Write, Seek, Close, Size, Map, Unmap);
    }
};

// One row of `data.size()` 8-bit gray samples in one LZW strip: written through libtiff's
// encoder, or stored as the given compressed bytes.
MemoryFile WriteStrip(const Bytes& data, const Bytes* raw) {
    MemoryFile file;
    TIFF* tif = file.Open("w");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return file;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(data.size()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    auto* in = const_cast<unsigned char*>(raw ? raw->data() : data.data());
    const tmsize_t written = raw ? TIFFWriteRawStrip(tif, 0, in, tmsize_t(raw->size()))
                                 : TIFFWriteEncodedStrip(tif, 0, in, tmsize_t(data.size()));
    EXPECT_GE(written, 0);
    TIFFClose(tif);
    return file;
}

// The strip's stored bytes, or its samples as libtiff decodes them.
Bytes ReadStrip(MemoryFile& file, bool decoded, std::size_t samples) {
    TIFF* tif = file.Open("r");
    if (!tif)
        return {};
    Bytes out(decoded ? samples : std::size_t(TIFFRawStripSize(tif, 0)));
    const tmsize_t n = decoded ? TIFFReadEncodedStrip(tif, 0, out.data(), tmsize_t(out.size()))
                               : TIFFReadRawStrip(tif, 0, out.data(), tmsize_t(out.size()));
    TIFFClose(tif);
    out.resize(n < 0 ? 0 : std::size_t(n));
    return out;
}

void Check(const Bytes& data) {
    SCOPED_TRACE(testing::Message() << data.size() << " bytes");
    const Bytes encoded = Encode(data);
    MemoryFile theirs = WriteStrip(data, nullptr);
    ASSERT_EQ(encoded, ReadStrip(theirs, false, 0)) << "not the bytes libtiff writes";
    MemoryFile ours = WriteStrip(data, &encoded);
    ASSERT_EQ(ReadStrip(ours, true, data.size()), data) << "not decoded back by libtiff";
}

Bytes Random(std::size_t n, unsigned alphabet, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<unsigned char>(rng() % alphabet);
    return out;
}

TEST(LZWEncoder, EveryLengthOfNoiseUpToPastTheFirstReset) {
    // Noise adds a table entry for almost every byte, so these lengths end the strip at every
    // code width and on both sides of the resets (table full at entry 4093), including a last
    // code that itself fills the table.
    const Bytes noise = Random(9000, 256, 1);
    for (std::size_t n = 1; n <= noise.size(); n += n < 4800 ? 1 : 7)
        Check(Bytes(noise.begin(), noise.begin() + std::ptrdiff_t(n)));
}

TEST(LZWEncoder, FlatPatternedAndMixedStrips) {
    Bytes gradient(40000);
    for (std::size_t i = 0; i < gradient.size(); ++i)
        gradient[i] = static_cast<unsigned char>((i / 7 + (i % 3) * 40) & 0xff);
    // Long repeats for the first 20000 bytes, then noise: the ratio checked every 10000 bytes
    // drops and the table starts afresh before it is full.
    Bytes mixed(20000, 'a');
    const Bytes tail = Random(60000, 256, 2);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    const Bytes cases[] = {
        Bytes(1, 0),          Bytes(2, 255),          Bytes(100000, 0), Random(50000, 2, 3),
        Random(50000, 16, 4), Random(200000, 256, 5), gradient,         mixed,
    };
    for (const Bytes& data : cases)
        Check(data);
}

} // namespace
