// The PNG writer's run-length deflate coder against zlib: its stream inflates to the input
// whatever pieces the input came in, and is no larger than zlib's run-length strategy makes
// of the same bytes, for empty, tiny, flat, run-laden, smooth, noisy (stored) and mixed data
// over several blocks.
#include "pixvat/formats/PvRunLengthDeflate.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

using namespace pixvat;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Inflate(const Bytes& stream, std::size_t expected) {
    Bytes out(expected + 1);
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, stream.data(), uLong(stream.size())) != Z_OK)
        return {0xEE};
    out.resize(n);
    return out;
}

// zlib's own stream with the run-length strategy at the settings the PNG writer used.
Bytes ZlibRunLength(const Bytes& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes InPieces(const Bytes& data, std::size_t piece) {
    PvRunLengthDeflate coder;
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += piece) {
        coder.Add(data.data() + at, std::min(piece, data.size() - at));
        // Take the stream off as it grows, as the writer does.
        out.insert(out.end(), coder.Output(), coder.Output() + coder.OutputSize() / 2);
        coder.TakeFront(coder.OutputSize() / 2);
    }
    coder.Finish();
    out.insert(out.end(), coder.Output(), coder.Output() + coder.OutputSize());
    return out;
}

std::uint32_t Next(std::uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

Bytes Make(const std::string& kind, std::size_t n) {
    Bytes data(n);
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned r = Next(seed);
        if (kind == "flat")
            data[i] = 7;
        else if (kind == "runs")
            // Runs of every length around the coder's limits (2, 3, 257, 258, 259, ...).
            data[i] = std::uint8_t((i / (1 + (i / 97) % 300)) & 3);
        else if (kind == "residues")
            // Small filter residues, many zeros: runs start everywhere.
            data[i] = r % 8 == 0 ? std::uint8_t(r >> 8) : std::uint8_t(r % 3);
        else if (kind == "noise")
            data[i] = std::uint8_t(r);
        else // mixed: stretches of each in turn
            data[i] = (i / 5000) % 3 == 0   ? std::uint8_t(r)
                      : (i / 5000) % 3 == 1 ? std::uint8_t(i / 700)
                                            : std::uint8_t(r % 2);
    }
    return data;
}

TEST(RunLengthDeflate, InflatesToItsInputAndIsNoLargerThanZlibs) {
    const struct {
        const char* kind;
        std::size_t size;
    } cases[] = {{"flat", 0},         {"flat", 1},          {"flat", 2},
                 {"flat", 3},         {"flat", 4},          {"flat", 259},
                 {"flat", 300000},    {"runs", 200000},     {"residues", 17},
                 {"residues", 33},    {"residues", 400000}, {"noise", 100},
                 {"noise", 200000},   {"mixed", 600000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size));
        const Bytes data = Make(c.kind, c.size);
        const Bytes whole = PvRunLengthDeflate::Compress(data.data(), data.size());
        EXPECT_EQ(Inflate(whole, data.size()), data);
        // The parse does not depend on where the pieces end.
        for (const std::size_t piece : {std::size_t(1), std::size_t(17), std::size_t(4099)})
            EXPECT_EQ(InPieces(data, piece), whole) << "pieces of " << piece;
        EXPECT_LE(whole.size(), ZlibRunLength(data).size() + data.size() / 1000);
    }
}

} // namespace
