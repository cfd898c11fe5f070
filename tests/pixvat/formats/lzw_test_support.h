// Helpers of the TIFF LZW coder tests: one strip in a TIFF file in memory, written and read
// through libtiff, and streams of codes packed by hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <tiffio.h>
#include <vector>

namespace lzwtest {

using Bytes = std::vector<unsigned char>;

// n bytes drawn from the first `alphabet` values.
inline Bytes Random(std::size_t n, unsigned alphabet, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<unsigned char>(rng() % alphabet);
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
inline MemoryFile WriteStrip(const Bytes& data, const Bytes* raw) {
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
inline Bytes ReadStrip(MemoryFile& file, bool decoded, std::size_t samples) {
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

// Codes packed from the most significant bit, each at the width a decoder reads it: 9 bits
// after a Clear, one more once the entries it has added (one per code after the first) reach
// 2^width - 1, at most 12.
inline Bytes Pack(const std::vector<unsigned>& codes) {
    Bytes out;
    std::uint64_t acc = 0;
    unsigned bits = 0, width = 9, entries = 258;
    bool first = true;
    for (const unsigned code : codes) {
        acc = (acc << width) | code;
        bits += width;
        while (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(acc >> bits));
        }
        if (code == 256) {
            width = 9;
            entries = 258;
            first = true;
        } else if (first) {
            first = false;
        } else if (++entries >= (1u << width) - 1 && width < 12) {
            ++width;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<unsigned char>(acc << (8 - bits)));
    return out;
}

} // namespace lzwtest
