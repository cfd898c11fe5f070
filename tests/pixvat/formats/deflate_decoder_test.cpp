// The Deflate decoder of TIFF strips: a stream is read to its end and its check value compared,
// whether it gives exactly the bytes wanted or more, and whatever follows it.
#include "pixvat/formats/PvDeflateDecoder.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

using namespace pixvat;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Compress(const Bytes& data) {
    Bytes out(compressBound(uLong(data.size())));
    uLongf n = uLongf(out.size());
    EXPECT_EQ(compress2(out.data(), &n, data.data(), uLong(data.size()), 6), Z_OK);
    out.resize(n);
    return out;
}

TEST(DeflateDecoder, WholeStreamsWithTheirCheckValue) {
    Bytes rows(3000);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<unsigned char>(i * 7 % 251 + i / 300);
    // More than the rows: a last strip holding a whole strip, past zlib's scratch buffer.
    Bytes longer = rows;
    longer.resize(rows.size() + 40000, 9);
    const Bytes stream = Compress(rows), longStream = Compress(longer);
    const auto damaged = [](Bytes s, std::size_t at) {
        s[at] ^= 0x5A;
        return s;
    };
    Bytes trailing = stream;
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    const struct {
        const char* name;
        Bytes in;
        std::size_t count;
        bool whole;
        bool more; // the stream gives more than the rows
    } cases[] = {
        {"exactly the rows", stream, rows.size(), true, false},
        {"bytes after the stream", trailing, rows.size(), true, false},
        {"more than the rows", longStream, rows.size(), true, true},
        {"one byte fewer than the stream", stream, rows.size() - 1, true, true},
        {"check value damaged", damaged(stream, stream.size() - 2), rows.size(), false, false},
        {"check value of a longer stream damaged", damaged(longStream, longStream.size() - 1),
         rows.size(), false, true},
        {"fewer than the rows", stream, rows.size() + 1, false, false},
        {"cut before its end", Bytes(stream.begin(), stream.end() - 6), rows.size(), false, false},
        {"cut in the rows", Bytes(stream.begin(), stream.begin() + 40), rows.size(), false, false},
        {"no stream", Bytes{0x78}, rows.size(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PvDeflateDecoder decoder;
        Bytes out(c.count);
        std::uint64_t given = 0;
        EXPECT_EQ(decoder.Decode(c.in.data(), c.in.size(), out.data(), out.size(), UINT64_MAX,
                                 &given),
                  c.whole);
        if (c.whole) {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), rows.begin()));
            EXPECT_EQ(given > c.count, c.more);
        }
    }
}

} // namespace
