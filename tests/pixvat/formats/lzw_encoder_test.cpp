// The TIFF LZW encoder against libtiff: the same bytes as libtiff's own encoder, and decoded by
// libtiff's reader back to the input, for flat, patterned, random and mixed strips of every
// length up to past the first table reset; the compact form decoded back too, and never more
// than 1 % larger than libtiff's bytes.
#include "pixvat/formats/PvLZWEncoder.h"
#include "tests/pixvat/formats/lzw_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace pixvat;

namespace {

using lzwtest::Bytes;
using lzwtest::MemoryFile;
using lzwtest::Random;
using lzwtest::ReadStrip;
using lzwtest::WriteStrip;

Bytes Encode(const Bytes& data) {
    PvLZWEncoder encoder;
    Bytes out(PvLZWEncoder::MaxEncodedSize(data.size()));
    out.resize(encoder.Encode(data.data(), data.size(), out.data()));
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

// The compact form of each strip, by one encoder in turn as the TIFF writer uses it: decoded
// by libtiff back to the data; its size against libtiff's own bytes for the same strip.
struct CompactRun {
    PvLZWEncoder encoder;
    std::size_t ours = 0, theirs = 0;

    void Strip(const Bytes& data) {
        SCOPED_TRACE(testing::Message() << data.size() << " bytes");
        Bytes encoded(PvLZWEncoder::MaxEncodedSize(data.size()));
        encoded.resize(encoder.EncodeCompact(data.data(), data.size(), encoded.data()));
        MemoryFile ours_ = WriteStrip(data, &encoded);
        ASSERT_EQ(ReadStrip(ours_, true, data.size()), data) << "not decoded back by libtiff";
        MemoryFile libtiff = WriteStrip(data, nullptr);
        ours += encoded.size();
        theirs += ReadStrip(libtiff, false, 0).size();
    }
};

Bytes Smooth(std::size_t n, unsigned noise, unsigned seed) {
    // A photograph's samples: a slow wave with a little grain.
    std::mt19937 rng(seed);
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(128 + 90 * std::sin(double(i) / 700.0) +
                                            (noise ? rng() % noise : 0));
    return out;
}

TEST(LZWEncoder, CompactStripsOfNoiseAtEveryLengthAndPlace) {
    // Single bytes go out seven to a store, with a Clear after every 253: every length up to
    // past four Clears, from a fresh encoder (strings first, then taken back) and from one
    // already sending single bytes, starting at every place of the bit writer.
    const Bytes noise = Random(1100, 256, 7);
    CompactRun run;
    for (std::size_t n = 1; n <= noise.size(); n += n < 300 ? 1 : 3) {
        CompactRun fresh;
        fresh.Strip(Bytes(noise.begin(), noise.begin() + std::ptrdiff_t(n)));
        run.Strip(Bytes(noise.begin(), noise.begin() + std::ptrdiff_t(n)));
    }
    EXPECT_LT(run.ours, run.theirs);
}

TEST(LZWEncoder, CompactStripsAreNeverMuchLargerThanLibtiffs) {
    Bytes pattern(30000);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<unsigned char>((i % 37) * 5 + (i / 900) % 3);
    Bytes noiseThenFlat = Random(20000, 256, 8);
    noiseThenFlat.insert(noiseThenFlat.end(), 20000, 77);
    const struct {
        const char* name;
        std::vector<Bytes> strips; // in turn, through one encoder
        bool smaller;              // strings do not pay: the compact form is smaller
    } cases[] = {
        {"flat", {Bytes(30000, 0), Bytes(12, 5)}, false},
        {"pattern", {pattern, pattern}, false},
        {"photograph", {Smooth(40000, 0, 9), Smooth(40000, 0, 10)}, false},
        {"grainy photograph", {Smooth(40000, 24, 11), Smooth(40000, 24, 12)}, false},
        {"noise", {Random(40000, 256, 13), Random(9000, 256, 14)}, true},
        {"noise, then flat strips",
         {Random(40000, 256, 15), Random(12000, 256, 16), Bytes(12000, 3), Bytes(12000, 3),
          pattern},
         false},
        {"noise, then flat in one strip", {noiseThenFlat, noiseThenFlat}, false},
        {"tiny strips after noise", {Random(70000, 256, 17), Bytes(1, 9), Bytes(300, 9)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompactRun run;
        for (const Bytes& strip : c.strips)
            run.Strip(strip);
        EXPECT_LE(run.ours, run.theirs + run.theirs / 100);
        if (c.smaller) {
            EXPECT_LT(run.ours, run.theirs);
        }
    }
}

} // namespace
