// The in-plane median filter and the outline of the nonzero voxels, slice by slice.

#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvVectorUnits.h"
#include "pixvat/ops/PvVoxel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace pixvat {

namespace detail {
// Ascending order with NaN after every number, so a float window always sorts consistently.
template <class C>
bool MedianLess(C a, C b) {
    if constexpr (std::is_floating_point_v<C>)
        return a < b || (b != b && a == a);
    else
        return a < b;
}

// A comparator network: compare-exchange pairs (lo, hi) applied in order, each leaving the
// smaller value in lane lo and the larger in lane hi.
using MedianPairs = std::vector<std::pair<unsigned, unsigned>>;

// Batcher's odd-even merge of two ascending runs of lanes, of any lengths: merge the even-
// and the odd-indexed lanes of both runs, interleave the two results and exchange each odd
// neighbour with the even one after it. Appends the pairs; returns the lanes in ascending
// order.
constexpr std::vector<unsigned> MergeRuns(const std::vector<unsigned>& x,
                                          const std::vector<unsigned>& y, MedianPairs& pairs) {
    if (x.empty())
        return y;
    if (y.empty())
        return x;
    if (x.size() == 1 && y.size() == 1) {
        pairs.emplace_back(x[0], y[0]);
        return {x[0], y[0]};
    }
    std::vector<unsigned> part[2][2]; // [run][odd]
    for (std::size_t i = 0; i < x.size(); ++i)
        part[0][i % 2].push_back(x[i]);
    for (std::size_t i = 0; i < y.size(); ++i)
        part[1][i % 2].push_back(y[i]);
    const std::vector<unsigned> even = MergeRuns(part[0][0], part[1][0], pairs);
    const std::vector<unsigned> odd = MergeRuns(part[0][1], part[1][1], pairs);
    std::vector<unsigned> merged;
    for (std::size_t i = 0; i < even.size(); ++i) {
        merged.push_back(even[i]);
        if (i < odd.size())
            merged.push_back(odd[i]);
    }
    for (std::size_t i = 1; i + 1 < merged.size(); i += 2)
        pairs.emplace_back(merged[i], merged[i + 1]);
    return merged;
}

// Sorts a run of lanes by merging its sorted halves.
constexpr std::vector<unsigned> SortRun(const std::vector<unsigned>& lanes, MedianPairs& pairs) {
    if (lanes.size() < 2)
        return lanes;
    const auto half = std::ptrdiff_t(lanes.size() / 2);
    const std::vector<unsigned> low = SortRun({lanes.begin(), lanes.begin() + half}, pairs);
    const std::vector<unsigned> high = SortRun({lanes.begin() + half, lanes.end()}, pairs);
    return MergeRuns(low, high, pairs);
}

// The median of side x side values in two stages. Each column of the window is sorted first
// (lanes 0 to side - 1): a column serves side windows of the row, so it is sorted once for all
// of them. The merge stage then works on the side sorted columns of one window (lane
// j * side + i holds rank i of column j), merging them pairwise, and keeps only the pairs that
// the middle rank depends on: 14 comparisons per window for 3 x 3 (besides 3 per column),
// 82 for 5 x 5 (9 per column) and 205 for 7 x 7 (16 per column), where one pruned network
// over each whole window needs 24, 113 and 319.
struct MedianNetworks {
    MedianPairs column, merge;
    // Per merge pair, the outputs that later pairs or the median read: 1 the smaller, 2 the
    // larger, 3 both. A pair whose other output nobody reads takes only a minimum or only a
    // maximum.
    std::vector<unsigned char> mergeOutputs;
    std::vector<unsigned> ranks; // the lane of each rank after the column stage
    unsigned middle = 0;         // the lane holding the median after the merge stage
};

constexpr MedianNetworks MakeMedianNetworks(unsigned side) {
    // Vectors grow by push_back only: clang's constant evaluation rejects the sized
    // constructors of libstdc++'s vectors, which fill storage before its objects begin.
    MedianNetworks net;
    std::vector<unsigned> lanes;
    for (unsigned i = 0; i < side; ++i)
        lanes.push_back(i);
    net.ranks = SortRun(lanes, net.column);
    std::vector<std::vector<unsigned>> runs;
    for (unsigned j = 0; j < side; ++j) {
        runs.emplace_back();
        for (unsigned i = 0; i < side; ++i)
            runs.back().push_back(j * side + i);
    }
    MedianPairs all;
    while (runs.size() > 1) {
        std::vector<std::vector<unsigned>> next;
        for (std::size_t k = 0; k + 1 < runs.size(); k += 2)
            next.push_back(MergeRuns(runs[k], runs[k + 1], all));
        if (runs.size() % 2)
            next.push_back(runs.back());
        runs.swap(next);
    }
    net.middle = runs[0][side * side / 2];
    std::vector<unsigned char> needed;
    for (unsigned i = 0; i < side * side; ++i)
        needed.push_back(i == net.middle ? 1 : 0);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (needed[it->first] || needed[it->second]) {
            net.mergeOutputs.push_back(static_cast<unsigned char>((needed[it->first] ? 1 : 0) |
                                                                  (needed[it->second] ? 2 : 0)));
            needed[it->first] = needed[it->second] = 1;
            net.merge.push_back(*it);
        }
    std::reverse(net.merge.begin(), net.merge.end());
    std::reverse(net.mergeOutputs.begin(), net.mergeOutputs.end());
    return net;
}

// One compare-exchange along two arrays of lanes, reading from sa and sb and writing to da and
// db (the same arrays but at a lane's first comparison, which reads the lane where its values
// lie); the compiler turns it into vector instructions. The larger value is taken as the one
// the minimum is not (x ^ y ^ min): one minimum and two exclusive ors, where a maximum beside
// the minimum is compiled as a compare and a blend.
template <class C>
[[gnu::always_inline]] inline void CompareExchange(const C* sa, const C* sb, C* da, C* db,
                                                   std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const C x = sa[k], y = sb[k];
        const C lo = std::min(x, y);
        da[k] = lo;
        db[k] = static_cast<C>(x ^ y ^ lo);
    }
}

// The smaller or the larger of two arrays of lanes alone, for a pair with one output read.
template <class C>
[[gnu::always_inline]] inline void LowerOf(const C* sa, const C* sb, C* d, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        d[k] = std::min(sa[k], sb[k]);
}
template <class C>
[[gnu::always_inline]] inline void HigherOf(const C* sa, const C* sb, C* d, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        d[k] = std::max(sa[k], sb[k]);
}

// Runs a network over count values of each lane. Lane L reads its values from source[L] until
// its first comparison, which writes them to buffer + L * stride; afterwards source[L] points
// there. Saves copying the lanes in first.
template <class C>
[[gnu::always_inline]] inline void RunNetwork(const MedianPairs& pairs, const C** source, C* buffer,
                                              std::size_t stride, std::size_t count) {
    for (const auto& [a, b] : pairs) {
        C* da = buffer + a * stride;
        C* db = buffer + b * stride;
        CompareExchange(source[a], source[b], da, db, count);
        source[a] = da;
        source[b] = db;
    }
}

// RunNetwork with the outputs each pair must give (MedianNetworks::mergeOutputs); a lane
// whose value nobody reads again keeps its source.
template <class C>
[[gnu::always_inline]] inline void
RunNetwork(const MedianPairs& pairs, const std::vector<unsigned char>& outputs, const C** source,
           C* buffer, std::size_t stride, std::size_t count) {
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const auto [a, b] = pairs[p];
        C* da = buffer + a * stride;
        C* db = buffer + b * stride;
        switch (outputs[p]) {
        case 1:
            LowerOf(source[a], source[b], da, count);
            source[a] = da;
            break;
        case 2:
            HigherOf(source[a], source[b], db, count);
            source[b] = db;
            break;
        default:
            CompareExchange(source[a], source[b], da, db, count);
            source[a] = da;
            source[b] = db;
            break;
        }
    }
}

// The merge stage of a window side known when compiling: the pairs as constants, so that a
// block of windows keeps its lanes in vector registers through the whole stage instead of
// passing each pair's lanes through memory. The same pairs, so the same medians.
template <unsigned Side>
struct FixedMerge {
    static constexpr std::size_t kPairs = MakeMedianNetworks(Side).merge.size();
    struct Pair {
        unsigned a, b;
        unsigned char outputs;
    };
    static constexpr auto kNetwork = [] {
        const MedianNetworks net = MakeMedianNetworks(Side);
        std::array<Pair, kPairs> pairs{};
        for (std::size_t p = 0; p < kPairs; ++p)
            pairs[p] = {net.merge[p].first, net.merge[p].second, net.mergeOutputs[p]};
        return pairs;
    }();
    static constexpr unsigned kMiddle = MakeMedianNetworks(Side).middle;
};

// One pair on lanes held by value: W is a vector of the compiler's extension or a plain value.
template <class W, unsigned Side, std::size_t P>
[[gnu::always_inline]] inline void FixedPair(W* v) {
    constexpr auto pair = FixedMerge<Side>::kNetwork[P];
    const W x = v[pair.a], y = v[pair.b];
    if constexpr (pair.outputs & 1)
        v[pair.a] = x < y ? x : y;
    if constexpr (pair.outputs & 2)
        v[pair.b] = x < y ? y : x;
}
template <class W, unsigned Side, std::size_t... P>
[[gnu::always_inline]] inline void FixedPairs(W* v, std::index_sequence<P...>) {
    (FixedPair<W, Side, P>(v), ...);
}

// The merge stage for count windows whose lane L starts at source[L], Bytes of them at a time
// in vectors, the rest one by one.
template <class C, std::size_t Bytes, unsigned Side>
[[gnu::always_inline]] inline void FixedMergeRun(const C* const* source, C* out,
                                                 std::size_t count) {
    typedef C V __attribute__((vector_size(Bytes)));
    constexpr std::size_t lanes = Side * Side, step = Bytes / sizeof(C);
    constexpr auto order = std::make_index_sequence<FixedMerge<Side>::kPairs>();
    std::size_t x = 0;
    for (; x + step <= count; x += step) {
        V v[lanes];
        for (std::size_t i = 0; i < lanes; ++i)
            std::memcpy(&v[i], source[i] + x, sizeof(V));
        FixedPairs<V, Side>(v, order);
        std::memcpy(out + x, &v[FixedMerge<Side>::kMiddle], sizeof(V));
    }
    for (; x < count; ++x) {
        C v[lanes];
        for (std::size_t i = 0; i < lanes; ++i)
            v[i] = source[i][x];
        FixedPairs<C, Side>(v, order);
        out[x] = v[FixedMerge<Side>::kMiddle];
    }
}

// The medians of one output row of integer values by the two networks, in chunks of columns
// small enough for the lanes to stay in the first-level cache. rows holds the side padded
// input rows (width + side - 1 values each).
template <class C, std::size_t Bytes>
[[gnu::always_inline]] inline void
MedianRowNetworksBody(const MedianNetworks& net, const C* const* rows, std::size_t side,
                      std::size_t width, std::vector<C>& scratch, C* out) {
    const std::size_t n = side * side;
    // A multiple of the widest vector's 64 bytes, so that only a row's last chunk has windows
    // left over for the scalar loop.
    const std::size_t chunk = std::max<std::size_t>(64, 16384 / (n * sizeof(C))) / 64 * 64;
    const std::size_t span = chunk + side - 1;
    scratch.resize(side * span + n * chunk);
    C* columns = scratch.data(); // lane i of the column stage at columns + i * span
    C* lanes = columns + side * span;
    // Room for the windows this runs on, up to 7 x 7 (MedianFilter picks the networks for
    // radius 3 at most).
    const C* columnSource[8];
    const C* laneSource[64];
    for (std::size_t x0 = 0; x0 < width; x0 += chunk) {
        const std::size_t count = std::min(chunk, width - x0), cols = count + side - 1;
        for (std::size_t i = 0; i < side; ++i)
            columnSource[i] = rows[i] + x0;
        RunNetwork(net.column, columnSource, columns, span, cols);
        // Lane j * side + i of a window: rank i of its column j.
        for (std::size_t j = 0; j < side; ++j)
            for (std::size_t i = 0; i < side; ++i)
                laneSource[j * side + i] = columnSource[net.ranks[i]] + j;
        if (side == 3 && UseVectorLoops()) {
            FixedMergeRun<C, Bytes, 3>(laneSource, out + x0, count);
            continue;
        }
        if (side == 5 && UseVectorLoops()) {
            FixedMergeRun<C, Bytes, 5>(laneSource, out + x0, count);
            continue;
        }
        RunNetwork(net.merge, net.mergeOutputs, laneSource, lanes, chunk, count);
        std::copy(laneSource[net.middle], laneSource[net.middle] + count, out + x0);
    }
}

// The row of medians compiled three times: for the processor the program is built for (SSE2
// on x86-64), and on x86-64 once more for AVX2, whose vectors hold twice the lanes, and for
// AVX-512, whose 32 registers hold all 25 lanes of a 5 x 5 merge where AVX2's 16 spill them;
// the first call asks the processor which one it can run.
template <class C>
void MedianRowNetworksBase(const MedianNetworks& net, const C* const* rows, std::size_t side,
                           std::size_t width, std::vector<C>& scratch, C* out) {
    MedianRowNetworksBody<C, 16>(net, rows, side, width, scratch, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <class C>
[[gnu::target("avx2")]] void MedianRowNetworksAvx2(const MedianNetworks& net, const C* const* rows,
                                                   std::size_t side, std::size_t width,
                                                   std::vector<C>& scratch, C* out) {
    MedianRowNetworksBody<C, 32>(net, rows, side, width, scratch, out);
}

template <class C>
[[gnu::target("avx512f,avx512bw")]] void
MedianRowNetworksAvx512(const MedianNetworks& net, const C* const* rows, std::size_t side,
                        std::size_t width, std::vector<C>& scratch, C* out) {
    MedianRowNetworksBody<C, 64>(net, rows, side, width, scratch, out);
}
#endif

template <class C>
void MedianRowNetworks(const MedianNetworks& net, const C* const* rows, std::size_t side,
                       std::size_t width, std::vector<C>& scratch, C* out) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (UseAvx512Bw()) {
        MedianRowNetworksAvx512(net, rows, side, width, scratch, out);
        return;
    }
    if (UseAvx2()) {
        MedianRowNetworksAvx2(net, rows, side, width, scratch, out);
        return;
    }
#endif
    MedianRowNetworksBase(net, rows, side, width, scratch, out);
}

// A histogram for the median of large windows of 8- and 16-bit values: a window moving one
// column adds and removes 2 x side values. The bin of the last median and the count of values
// below it are kept, and the new median is reached by walking from there, which is short on
// ordinary images. 8-bit values have one bin each; 16-bit values are counted in two levels,
// 256 coarse bins of 256 fine ones, so that a walk passes at most all coarse bins and then
// the fine bins of one.
template <unsigned Bits>
class MedianHistogram {
public:
    static constexpr unsigned kFineBits = Bits > 8 ? Bits / 2 : 0;
    static constexpr unsigned kCoarse = 1u << (Bits - kFineBits);

    MedianHistogram() {
        std::fill(std::begin(m_coarse), std::end(m_coarse), 0u);
        std::fill(std::begin(m_fine), std::end(m_fine), 0u);
    }
    // For a new row, with every value removed.
    void Restart() {
        m_bin = 0;
        m_below = 0;
    }
    void Add(unsigned v) {
        ++m_coarse[v >> kFineBits];
        if constexpr (kFineBits > 0)
            ++m_fine[v];
        m_below += (v >> kFineBits) < m_bin;
    }
    void Remove(unsigned v) {
        --m_coarse[v >> kFineBits];
        if constexpr (kFineBits > 0)
            --m_fine[v];
        m_below -= (v >> kFineBits) < m_bin;
    }
    // The value of the given rank (0 = the smallest).
    unsigned Find(std::size_t rank) {
        while (m_below > rank)
            m_below -= m_coarse[--m_bin];
        while (m_below + m_coarse[m_bin] <= rank)
            m_below += m_coarse[m_bin++];
        unsigned v = m_bin << kFineBits;
        if constexpr (kFineBits > 0)
            for (std::size_t count = m_below; count + m_fine[v] <= rank;)
                count += m_fine[v++];
        return v;
    }

private:
    unsigned m_coarse[kCoarse];
    unsigned m_fine[kFineBits > 0 ? 1u << Bits : 1];
    unsigned m_bin = 0;      // bin of the last median
    std::size_t m_below = 0; // values in the bins below it
};

// The medians of one output row of 8- or 16-bit values by a histogram sliding along the row;
// key maps a value onto 0 .. 2^Bits - 1 in the same order.
template <unsigned Bits, class C, class Key>
void MedianRowHistogram(MedianHistogram<Bits>& hist, const C* const* rows, std::size_t side,
                        std::size_t width, Key key, C* out) {
    hist.Restart();
    const std::size_t middle = side * side / 2;
    for (std::size_t j = 0; j < side; ++j)
        for (std::size_t i = 0; i + 1 < side; ++i)
            hist.Add(key(rows[j][i]));
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t j = 0; j < side; ++j)
            hist.Add(key(rows[j][x + side - 1]));
        const unsigned v = hist.Find(middle);
        out[x] = static_cast<C>(v);
        if constexpr (std::is_signed_v<C>)
            out[x] = static_cast<C>(int(v) - 32768);
        for (std::size_t j = 0; j < side; ++j)
            hist.Remove(key(rows[j][x]));
    }
    // Emptied value by value: cheaper than clearing 65,536 bins for every row.
    for (std::size_t j = 0; j < side; ++j)
        for (std::size_t i = width; i + 1 < width + side; ++i)
            hist.Remove(key(rows[j][i]));
}

} // namespace detail

template <class T>
void PvImage<T>::MedianFilter(int radius) {
    if (radius <= 0 || !data || roiVoxels == 0)
        return;
    using C = typename Traits::Channel;
    constexpr int channels = Traits::isColour ? 3 : 1;
    const std::size_t w0 = roiWidth, h0 = roiHeight;
    // A window of more than twice the ROI's voxels is mostly padding: fewer than half of its
    // values can be below or above 0, so every median is 0. That also covers any radius
    // beyond the larger ROI side.
    const double sideValue = 2.0 * radius + 1;
    if (sideValue * sideValue > 2.0 * double(w0) * double(h0)) {
        ForEachVoxelMutable<T>(*this, [](T& v) { v = T{}; });
        return;
    }
    const std::size_t r = std::size_t(radius), side = 2 * r + 1, n = side * side;
    const std::size_t paddedWidth = w0 + 2 * r;

    // The input rows a window needs, each padded with radius zeros on both sides and kept per
    // channel, in a ring of side rows: output row y needs padded rows y to y + 2 radius (input
    // rows y - radius to y + radius, zeros beyond the ROI). Row y + radius is copied in before
    // row y is written, so the filter works in place with no copy of the image.
    std::vector<C> ring(std::size_t(channels) * side * paddedWidth);
    const auto ringRow = [&](int c, std::size_t padded) {
        return ring.data() + (std::size_t(c) * side + padded % side) * paddedWidth;
    };
    const auto roiRow = [&](std::size_t y, unsigned z) {
        return reinterpret_cast<T*>(VoxelAddress(int(roiX1), int(roiY1 + y), int(roiZ1 + z)));
    };
    const auto load = [&](std::size_t padded, unsigned z) {
        const bool inside = padded >= r && padded - r < h0;
        const T* src = inside ? roiRow(padded - r, z) : nullptr;
        for (int c = 0; c < channels; ++c) {
            C* dst = ringRow(c, padded);
            std::fill(dst, dst + paddedWidth, C(0));
            if (!inside)
                continue;
            for (std::size_t x = 0; x < w0; ++x) {
                if constexpr (Traits::isColour)
                    dst[r + x] = src[x].Channel(c + 1);
                else
                    dst[r + x] = src[x];
            }
        }
    };

    // What suits the type and the window: integer channels with windows up to 7 x 7 run the
    // two sorting networks across the row; 8- and 16-bit channels with larger windows slide a
    // histogram; everything else (larger windows of int, float and double) selects the middle
    // value of each window (nth_element), NaN counting above every number.
    constexpr bool isInteger = std::is_integral_v<C>;
    constexpr bool hasHistogram = sizeof(C) <= 2;
    constexpr unsigned histogramBits = hasHistogram ? unsigned(8 * sizeof(C)) : 8;
    const bool byNetworks = isInteger && radius <= 3;
    detail::MedianNetworks networks;
    if (byNetworks)
        networks = detail::MakeMedianNetworks(unsigned(side));
    std::unique_ptr<detail::MedianHistogram<histogramBits>> histogram;
    if constexpr (hasHistogram)
        if (!byNetworks)
            histogram = std::make_unique<detail::MedianHistogram<histogramBits>>();
    std::vector<C> scratch(n), result(w0);
    std::vector<const C*> rows(side);

    for (unsigned z = 0; z < roiDepth; ++z) {
        for (std::size_t p = 0; p < 2 * r; ++p)
            load(p, z);
        for (std::size_t y = 0; y < h0; ++y) {
            load(y + 2 * r, z);
            T* outRow = roiRow(y, z);
            for (int c = 0; c < channels; ++c) {
                for (std::size_t j = 0; j < side; ++j)
                    rows[j] = ringRow(c, y + j);
                if (byNetworks) {
                    if constexpr (isInteger)
                        detail::MedianRowNetworks(networks, rows.data(), side, w0, scratch,
                                                  result.data());
                } else if constexpr (hasHistogram) {
                    const auto key = [](C v) {
                        if constexpr (std::is_signed_v<C>)
                            return unsigned(int(v) + 32768);
                        else
                            return unsigned(v);
                    };
                    detail::MedianRowHistogram(*histogram, rows.data(), side, w0, key,
                                               result.data());
                } else {
                    for (std::size_t x = 0; x < w0; ++x) {
                        C* o = scratch.data();
                        for (std::size_t j = 0; j < side; ++j)
                            o = std::copy(rows[j] + x, rows[j] + x + side, o);
                        std::nth_element(scratch.begin(), scratch.begin() + std::ptrdiff_t(n / 2),
                                         scratch.end(), detail::MedianLess<C>);
                        result[x] = scratch[n / 2];
                    }
                }
                for (std::size_t x = 0; x < w0; ++x) {
                    if constexpr (Traits::isColour)
                        outRow[x].Channel(c + 1) = result[x];
                    else
                        outRow[x] = result[x];
                }
            }
        }
    }
}

template <class T>
void PvImage<T>::GetOutline(PvImageBase& out) const {
    if (!data || roiVoxels == 0)
        return;
    const unsigned w0 = roiWidth, h0 = roiHeight, d0 = roiDepth;
    PvImage<unsigned char> result(w0, h0, d0);
    // The voxel counts as nonzero by any channel; a neighbour of a colour voxel by its
    // intensity. A ROI narrower or lower than 3 has no inner voxels and stays all 0.
    const auto neighbourZero = [](const T& v) {
        if constexpr (Traits::isColour)
            return v.Intensity() == 0;
        else
            return v == 0;
    };
    const std::size_t stride = width;
    for (unsigned z = 0; z < d0 && w0 >= 3 && h0 >= 3; ++z)
        for (unsigned y = 1; y + 1 < h0; ++y) {
            const T* row = reinterpret_cast<const T*>(
                VoxelAddress(int(roiX1), int(roiY1 + y), int(roiZ1 + z)));
            unsigned char* mark = result.data + (std::size_t(z) * h0 + y) * w0;
            for (unsigned x = 1; x + 1 < w0; ++x) {
                const T* v = row + x;
                if (detail::IsZeroVoxel(*v))
                    continue;
                if (neighbourZero(v[-1]) || neighbourZero(v[1]) || neighbourZero(*(v - stride)) ||
                    neighbourZero(*(v + stride)))
                    mark[x] = 255;
            }
        }
    // The output keeps its own voxel size, background and display range.
    const float sizeX = out.voxelSizeX, sizeY = out.voxelSizeY, sizeZ = out.voxelSizeZ;
    const float background0 = out.background, low = out.displayLow, high = out.displayHigh;
    result.SendPixelsTo(out);
    out.voxelSizeX = sizeX;
    out.voxelSizeY = sizeY;
    out.voxelSizeZ = sizeZ;
    out.background = background0;
    out.displayLow = low;
    out.displayHigh = high;
}

} // namespace pixvat
