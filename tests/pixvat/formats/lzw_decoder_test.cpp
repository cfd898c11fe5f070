// The TIFF LZW decoder: the streams of libtiff's encoder (which ours writes byte for byte) and
// of the compact form decoded back to their data, also into fewer bytes; faulty streams (cut
// anywhere, EOI early, a code beyond the table, a table past its end, old-style, no Clear
// first) refused, and flipped bits never read or write out of bounds (AddressSanitizer build).
#include "pixvat/formats/PvLZWDecoder.h"
#include "pixvat/formats/PvLZWEncoder.h"
#include "tests/pixvat/formats/lzw_test_support.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace pixvat;

namespace {

using lzwtest::Bytes;
using lzwtest::MemoryFile;
using lzwtest::Pack;
using lzwtest::Random;
using lzwtest::ReadStrip;
using lzwtest::WriteStrip;

Bytes Encode(const Bytes& data, bool compact, PvLZWEncoder& encoder) {
    Bytes out(PvLZWEncoder::MaxEncodedSize(data.size()));
    out.resize(compact ? encoder.EncodeCompact(data.data(), data.size(), out.data())
                       : encoder.Encode(data.data(), data.size(), out.data()));
    return out;
}

// Decodes into exactly `count` bytes, in a vector of that size so that AddressSanitizer sees
// any write past it; empty when refused.
Bytes Decode(const Bytes& stream, std::size_t count) {
    PvLZWDecoder decoder;
    Bytes out(count);
    const Bytes in(stream); // a copy of its own size, for reads past the end
    if (!decoder.Decode(in.data(), in.size(), out.data(), out.size()))
        return {};
    return out;
}

TEST(LZWDecoder, StreamsOfBothFormsComeBack) {
    Bytes pattern(30000);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<unsigned char>((i % 37) * 5 + (i / 900) % 3);
    Bytes mixed(20000, 'a');
    const Bytes tail = Random(30000, 256, 2);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"one byte", Bytes(1, 7)},
        {"two bytes", Bytes(2, 255)},
        {"flat (each string its own last one and a byte)", Bytes(100000, 0)},
        {"two values", Random(50000, 2, 3)},
        {"pattern", pattern},
        {"noise past several table resets", Random(30000, 256, 5)},
        {"flat, then noise", mixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PvLZWEncoder encoder;
        for (const bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "libtiff's");
            const Bytes stream = Encode(c.data, compact, encoder);
            EXPECT_EQ(Decode(stream, c.data.size()), c.data);
            // Fewer bytes than the stream holds: the first ones, strings cut where the room ends.
            for (const std::size_t n : {std::size_t(1), c.data.size() / 2 + 1, c.data.size() - 1}) {
                if (n > 0 && n < c.data.size()) {
                    EXPECT_EQ(Decode(stream, n), Bytes(c.data.begin(), c.data.begin() + long(n)));
                }
            }
        }
    }
    // Noise after noise: the compact form sends single bytes throughout.
    PvLZWEncoder encoder;
    const Bytes noise = Random(70000, 256, 6);
    Encode(noise, true, encoder);
    EXPECT_EQ(Decode(Encode(noise, true, encoder), noise.size()), noise);
}

TEST(LZWDecoder, FaultyStreamsAreRefused) {
    const Bytes data = Random(6000, 16, 7);
    PvLZWEncoder encoder;
    const Bytes stream = Encode(data, false, encoder);
    // Cut anywhere: refused, unless every code of the data is there (only EOI is missing,
    // which libtiff accepts as well).
    for (std::size_t n = 0; n < stream.size(); ++n) {
        const Bytes got = Decode(Bytes(stream.begin(), stream.begin() + long(n)), data.size());
        if (!got.empty()) {
            EXPECT_EQ(got, data) << n;
        }
        if (n + 3 < stream.size()) {
            EXPECT_TRUE(got.empty()) << n;
        }
    }
    std::vector<unsigned> full = {256};
    for (unsigned i = 0; i < 3900; ++i)
        full.push_back(i % 251);
    const struct {
        const char* name;
        Bytes stream;
        std::size_t count;
        bool ok;
    } cases[] = {
        {"EOI before the strip is full", stream, data.size() + 1, false},
        {"a byte, EOI", Pack({256, 'a', 257}), 1, true},
        {"Clears one after the other", Pack({256, 256, 'a', 'b', 256, 256, 'c', 257}), 3, true},
        {"the string being made", Pack({256, 'a', 258, 259, 257}), 6, true},
        {"a code beyond the table", Pack({256, 'a', 'b', 300, 257}), 4, false},
        {"a code past the one being made", Pack({256, 'a', 259, 257}), 4, false},
        {"no Clear first", Pack({'a', 'b', 257}), 2, false},
        {"EOI right after a Clear", Pack({256, 'a', 256, 257}), 2, false},
        {"a table past its end", Pack(full), 3900, false},
        {"old-style stream", Bytes{0x00, 0x01, 0x02, 0x03}, 2, false},
        {"nothing", Bytes{}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!Decode(c.stream, c.count).empty(), c.ok);
    }
    // Clear and 3839 single bytes fill the table up to entry 4095: sound; one more byte
    // would add entry 4096.
    for (const unsigned bytes : {3839u, 3840u}) {
        std::vector<unsigned> codes(full.begin(), full.begin() + 1 + bytes);
        codes.push_back(257);
        EXPECT_EQ(Decode(Pack(codes), bytes).size(), bytes == 3839 ? 3839u : 0u);
    }
}

TEST(LZWDecoder, FlippedBitsStayInBounds) {
    std::mt19937 rng(8);
    PvLZWEncoder encoder;
    for (const bool compact : {false, true}) {
        const Bytes data = compact ? Random(20000, 256, 9) : Random(20000, 8, 10);
        const Bytes stream = Encode(data, compact, encoder);
        for (int round = 0; round < 300; ++round) {
            Bytes bad = stream;
            for (int k = 0; k < 1 + round % 4; ++k)
                bad[rng() % bad.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
            Decode(bad, data.size());
        }
    }
}

// Whatever our decoder takes, libtiff decodes to the same bytes without a fault (what it
// refuses, the TIFF reader leaves to libtiff): crafted streams, every cut of a real one, and
// flipped bits.
TEST(LZWDecoder, WhatItTakesLibtiffDecodesTheSame) {
    const TIFFErrorHandler errors = TIFFSetErrorHandler(nullptr);
    const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
    std::vector<std::pair<Bytes, std::size_t>> streams = {
        {Pack({256, 'a', 257}), 1},
        {Pack({256, 256, 'a', 'b', 256, 256, 'c', 257}), 3},
        {Pack({256, 'a', 258, 259, 257}), 6},
        {Pack({256, 'a', 'b', 258, 260, 259, 257}), 9},
    };
    PvLZWEncoder encoder;
    const Bytes data = Random(3000, 6, 11);
    const Bytes stream = Encode(data, false, encoder);
    for (std::size_t n = 1; n <= stream.size(); ++n)
        streams.push_back({Bytes(stream.begin(), stream.begin() + long(n)), data.size()});
    std::mt19937 rng(12);
    for (int round = 0; round < 400; ++round) {
        Bytes bad = stream;
        bad[rng() % bad.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
        streams.push_back({bad, data.size()});
    }
    int taken = 0;
    for (const auto& [bytes, count] : streams) {
        const Bytes ours = Decode(bytes, count);
        if (ours.empty())
            continue;
        ++taken;
        MemoryFile file = WriteStrip(Bytes(count), &bytes);
        EXPECT_EQ(ReadStrip(file, true, count), ours);
    }
    EXPECT_GT(taken, 10);
    TIFFSetErrorHandler(errors);
    TIFFSetWarningHandler(warnings);
}

} // namespace
