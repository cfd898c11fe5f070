// The PNG row filters: the vector path picks the same filter as the plain one and writes the
// same bytes, for every pixel size of the PNG colour types and bit depths and for rows of
// every length around the 16-byte groups; and libpng unfilters the rows of either path back
// to the pixels.
#include "pixvat/formats/PvPNGFilter.h"

#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

using namespace pixvat;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows of a picture: noise, a smooth ramp with a little noise, flat areas, and values near
// 0 and 255 (where the Paeth predictor and the average wrap).
Bytes MakeRows(const std::string& kind, std::size_t rowBytes, std::size_t rows) {
    Bytes data(rowBytes * rows);
    std::uint32_t seed = 4711;
    for (std::size_t i = 0; i < data.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = seed >> 16, x = unsigned(i % rowBytes), y = unsigned(i / rowBytes);
        data[i] = kind == "noise"    ? std::uint8_t(r)
                  : kind == "smooth" ? std::uint8_t(x * 3 + y * 5 + r % 4)
                  : kind == "flat"   ? std::uint8_t((x / 7 + y / 3) % 2 ? 200 : 13)
                                     : std::uint8_t(r % 2 ? r % 6 : 255 - r % 6);
    }
    return data;
}

// Filtered rows, each led by its filter type byte, as the writer makes them on path.
Bytes FilterAll(const Bytes& data, std::size_t rowBytes, unsigned bpp, PvPNGFilterPath path) {
    const Bytes zeros(rowBytes);
    const std::size_t rows = data.size() / rowBytes;
    Bytes out(rows * (rowBytes + 1));
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = data.data() + y * rowBytes;
        const std::uint8_t* prev = y ? row - rowBytes : zeros.data();
        std::uint8_t* to = out.data() + y * (rowBytes + 1);
        to[0] = std::uint8_t(PvPNGChooseFilter(row, prev, rowBytes, bpp, path));
        PvPNGApplyFilter(to[0], row, prev, rowBytes, bpp, to + 1, path);
    }
    return out;
}

void PutChunk(Bytes& file, const char* type, const Bytes& data) {
    const auto put32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            file.push_back(std::uint8_t(v >> s));
    };
    put32(std::uint32_t(data.size()));
    const std::size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    put32(std::uint32_t(crc32(0, file.data() + start, uInt(file.size() - start))));
}

struct Reading {
    const Bytes* file;
    std::size_t at;
};

// Reads the rows of the file into out; false after libpng's error. Holds nothing with a
// destructor, which the jump out of libpng would skip.
bool ReadRows(png_structp png, png_infop info, Reading* reading, std::uint8_t* out,
              std::size_t rowBytes, std::size_t rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, reading, [](png_structp p, png_bytep data, png_size_t n) {
        auto* r = static_cast<Reading*>(png_get_io_ptr(p));
        if (r->at + n > r->file->size())
            png_error(p, "past the end");
        std::memcpy(data, r->file->data() + r->at, n);
        r->at += n;
    });
    png_read_info(png, info);
    for (std::size_t y = 0; y < rows; ++y)
        png_read_row(png, out + y * rowBytes, nullptr);
    png_read_end(png, nullptr);
    return true;
}

// The rows libpng reads from a PNG file in memory; empty after its error.
Bytes DecodeWithLibpng(const Bytes& file, std::size_t rowBytes, std::size_t rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reading reading{&file, 0};
    Bytes out(rowBytes * rows);
    const bool ok = ReadRows(png, info, &reading, out.data(), rowBytes, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok ? out : Bytes{};
}

TEST(PngFilter, VectorPathEqualsPlainPathAndLibpngUnfiltersIt) {
    const struct {
        unsigned bpp;
        int colourType, depth;
    } layouts[] = {{1, PNG_COLOR_TYPE_GRAY, 8},       {2, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
                   {3, PNG_COLOR_TYPE_RGB, 8},        {4, PNG_COLOR_TYPE_RGB_ALPHA, 8},
                   {4, PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {6, PNG_COLOR_TYPE_RGB, 16},
                   {8, PNG_COLOR_TYPE_RGB_ALPHA, 16}};
    for (const auto& layout : layouts)
        for (const unsigned width : {1u, 2u, 5u, 6u, 17u, 22u, 40u, 333u})
            for (const std::string kind : {"noise", "smooth", "flat", "edges"}) {
                SCOPED_TRACE(std::to_string(layout.bpp) + " bytes a pixel, " +
                             std::to_string(width) + " wide, " + kind);
                const std::size_t rowBytes = std::size_t(width) * layout.bpp, rows = 9;
                const Bytes data = MakeRows(kind, rowBytes, rows);
                const Bytes plain = FilterAll(data, rowBytes, layout.bpp, PvPNGFilterPath::Plain);
                const Bytes vector =
                    FilterAll(data, rowBytes, layout.bpp, PvPNGFilterPath::Vector);
                ASSERT_EQ(vector, plain);
                // Every filter, not only the chosen one, writes the same bytes both ways.
                const Bytes zeros(rowBytes);
                for (int f = 0; f < 5; ++f)
                    for (std::size_t y = 0; y < rows; ++y) {
                        const std::uint8_t* row = data.data() + y * rowBytes;
                        const std::uint8_t* prev = y ? row - rowBytes : zeros.data();
                        Bytes a(rowBytes), b(rowBytes);
                        PvPNGApplyFilter(f, row, prev, rowBytes, layout.bpp, a.data(),
                                         PvPNGFilterPath::Plain);
                        PvPNGApplyFilter(f, row, prev, rowBytes, layout.bpp, b.data(),
                                         PvPNGFilterPath::Vector);
                        ASSERT_EQ(a, b) << "filter " << f << ", row " << y;
                    }

                Bytes file = {137, 80, 78, 71, 13, 10, 26, 10};
                const Bytes ihdr = {0, 0, std::uint8_t(width >> 8), std::uint8_t(width),
                                    0, 0, 0, std::uint8_t(rows), std::uint8_t(layout.depth),
                                    std::uint8_t(layout.colourType), 0, 0, 0};
                PutChunk(file, "IHDR", ihdr);
                Bytes idat(compressBound(uLong(vector.size())));
                uLongf n = uLongf(idat.size());
                ASSERT_EQ(compress(idat.data(), &n, vector.data(), uLong(vector.size())), Z_OK);
                idat.resize(n);
                PutChunk(file, "IDAT", idat);
                PutChunk(file, "IEND", {});
                EXPECT_EQ(DecodeWithLibpng(file, rowBytes, rows), data);
            }
}

} // namespace
