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

// The bytes a stream gives are told, and a stream that would give more than the decoding may
// spend fails where it passes that; the start of a stream found whole is decoded alone.
TEST(DeflateDecoder, BytesGivenAndTheStartOfACheckedStream) {
    Bytes rows(50000);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<unsigned char>(i % 253);
    const Bytes stream = Compress(rows);
    const struct {
        const char* name;
        std::size_t count;
        std::uint64_t most;
        bool whole;
    } cases[] = {
        {"all the stream", rows.size(), UINT64_MAX, true},
        {"its first rows", 1000, UINT64_MAX, true},
        {"its first rows, as much as it gives to spend", 1000, rows.size(), true},
        {"its first rows, less than it gives to spend", 1000, rows.size() - 1, false},
        {"more rows than there is to spend", 1000, 999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PvDeflateDecoder decoder;
        Bytes out(c.count);
        std::uint64_t given = 0;
        EXPECT_EQ(
            decoder.Decode(stream.data(), stream.size(), out.data(), out.size(), c.most, &given),
            c.whole);
        if (c.whole) {
            EXPECT_EQ(given, rows.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), rows.begin()));
        }
    }
    // The start of the stream with its end damaged: nothing past the bytes asked for is read.
    Bytes damaged = stream;
    damaged[damaged.size() - 2] ^= 0x5A;
    PvDeflateDecoder decoder;
    Bytes start(2000);
    EXPECT_FALSE(decoder.Decode(damaged.data(), damaged.size(), start.data(), start.size()));
    EXPECT_TRUE(decoder.DecodeStart(damaged.data(), damaged.size(), start.data(), start.size()));
    EXPECT_TRUE(std::equal(start.begin(), start.end(), rows.begin()));
    EXPECT_FALSE(decoder.DecodeStart(stream.data(), 40, start.data(), start.size()));
}

} // namespace
