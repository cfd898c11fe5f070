// Histogram plot, k-means family and HMRF-EM segmentation.
#include "pixvat/analysis/PvSegmentation.h"

#include "pixvat/analysis/analysis_support.h"
#include "pixvat/ops/PvImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace pixvat {

namespace {

// TreeKMean caps the class count at this value, and TreeKMeanClassify and MRF_EM take min(c, 10)
// so that they read exactly the means TreeKMean wrote.
constexpr int kMaxTreeClasses = 10;

// The nearest of the c means to x: distances in single precision, the first minimum wins; the
// search starts at infinity so that values far from every mean still find one.
int Nearest(float x, const float* means, int c) {
    int best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int k = 0; k < c; ++k) {
        const float d = std::fabs(x - means[k]);
        // The strict comparison keeps the first of equal distances: for means {10, 30} and x = 20
        // both distances are 10, so class 0 is returned.
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

// The ROI as float samples: a float image as it is; every other type through its conversion
// into float (colour as intensity, values held to -32767 .. 65535).
std::vector<float> FloatSamples(const PvImageBase& image) {
    if (image.pixelCode == 5)
        return analysis::RoiIntensities(image, "KMean");
    PvImage<float> converted;
    image.SendPixelsTo(converted);
    const float* p = reinterpret_cast<const float*>(converted.data);
    return std::vector<float>(p, p + converted.voxelCount);
}

// KMean sends images of element kind 1 to the byte-histogram path and every other kind through
// FloatSamples.
bool IsByteKind(const PvImageBase& image) {
    return PvElementKind(int(image.pixelCode)) == 1;
}

// The class of a label byte, or -1 for none (the background when it is excluded, labels of c
// and above).
int ClassOfLabel(unsigned char label, int c, bool excludeBackground) {
    // Example with c = 3: excluding the background, labels 1, 2, 3 give classes 0, 1, 2, while
    // labels 0 and 4 give -1; with the background included, label 3 already gives -1.
    int k = label;
    if (excludeBackground)
        k = label == 0 ? -1 : label - 1;
    return k < c ? k : -1;
}

// The statistics of each class from counts(label, value) of an 8-bit gray image's voxels.
template <class Counts>
void StatisticsFromCounts(Counts&& counts, int c, bool excludeBackground, float* means, float* sds,
                          float* priors) {
    // Two passes are needed: the squared deviations are taken about the means of the first pass. A
    // class with no voxels keeps the caller's mean and gets deviation 0.
    std::uint64_t total = 0;
    std::vector<std::uint64_t> count(std::size_t(c), 0);
    std::vector<double> sum(std::size_t(c), 0.0);
    // The loops cover all 256 x 256 (label, value) pairs whatever the image size, so the cost does
    // not grow with the voxel count.
    for (int label = 0; label < 256; ++label) {
        const int k = ClassOfLabel(static_cast<unsigned char>(label), c, excludeBackground);
        if (k < 0)
            continue;
        for (int v = 0; v < 256; ++v) {
            const std::uint64_t n = counts(label, v);
            count[std::size_t(k)] += n;
            sum[std::size_t(k)] += double(v) * double(n);
        }
    }
    for (int k = 0; k < c; ++k) {
        total += count[std::size_t(k)];
        if (count[std::size_t(k)] > 0)
            means[k] = float(sum[std::size_t(k)] / double(count[std::size_t(k)]));
    }
    std::vector<double> sq(std::size_t(c), 0.0);
    for (int label = 0; label < 256; ++label) {
        const int k = ClassOfLabel(static_cast<unsigned char>(label), c, excludeBackground);
        if (k < 0)
            continue;
        for (int v = 0; v < 256; ++v) {
            const double d = v - means[k];
            sq[std::size_t(k)] += d * d * double(counts(label, v));
        }
    }
    for (int k = 0; k < c; ++k) {
        const auto n = count[std::size_t(k)];
        // Population deviation (divided by n, not n - 1); priors are shares of the voxels that
        // have a class, and are all 0 when none has.
        sds[k] = n > 0 ? float(std::sqrt(sq[std::size_t(k)] / double(n))) : 0.0f;
        priors[k] = total > 0 ? float(double(n) / double(total)) : 0.0f;
    }
}

// ClassStatistics of an 8-bit gray image from the histogram of each class.
void ByteClassStatistics(const PvImageBase& image, const PvImageBase& labels, int c,
                         bool excludeBackground, float* means, float* sds, float* priors) {
    // Row label, column value: counts[label * 256 + value] is the number of voxels with that pair,
    // read span by span from both images in step.
    std::vector<std::uint64_t> counts(256 * 256, 0);
    ForEachPairedSpan(image, labels, [&](unsigned char* v, unsigned char* l, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            ++counts[std::size_t(l[i]) * 256 + v[i]];
    });
    StatisticsFromCounts(
        [&](int label, int v) { return counts[std::size_t(label) * 256 + std::size_t(v)]; }, c,
        excludeBackground, means, sds, priors);
}

using ByteHistogram = std::array<std::uint64_t, 256>;

// Counts every byte of the ROI (a colour voxel gives three), in four interleaved tables so
// that a run of one value does not wait on its own increments.
ByteHistogram CountBytes(const PvImageBase& image) {
    std::vector<std::uint64_t> parts(4 * 256, 0);
    PvSpanCursor cursor(image);
    PvSpan span;
    while (cursor.Next(span)) {
        const unsigned char* p = span.begin;
        // A colour voxel spans several bytes, and every one of them is counted.
        const std::size_t bytes = span.voxels * image.bytesPerVoxel;
        std::size_t i = 0;
        for (; i + 4 <= bytes; i += 4) {
            ++parts[p[i]];
            ++parts[256 + p[i + 1]];
            ++parts[512 + p[i + 2]];
            ++parts[768 + p[i + 3]];
        }
        // The tail of fewer than four bytes goes into the first table; the four tables are summed
        // below, so where a byte is counted does not matter.
        for (; i < bytes; ++i)
            ++parts[p[i]];
    }
    ByteHistogram histogram{};
    for (std::size_t v = 0; v < 256; ++v)
        histogram[v] = parts[v] + parts[256 + v] + parts[512 + v] + parts[768 + v];
    return histogram;
}

// The k-means rounds of KMeanHistogram on a byte histogram.
int KMeanOnHistogram(ByteHistogram histogram, int c, int maxIter, bool excludeBackground,
                     float* means) {
    // The histogram is taken by value, so clearing the zero bin here leaves the caller's copy
    // whole; value 0 then neither joins a class nor moves a mean.
    if (excludeBackground)
        histogram[0] = 0;
    // Every value starts as class 0, so in round 0 only values nearest to another mean count as
    // changes; if all present values are nearest to class 0, the call returns 0 after one update
    // of the means.
    std::vector<int> assigned(256, 0);
    for (int o = 0; o < maxIter; ++o) {
        std::vector<std::uint64_t> counts(std::size_t(c), 0);
        std::vector<double> sums(std::size_t(c), 0.0);
        int changes = 0;
        for (int i = 0; i < 256; ++i) {
            if (histogram[std::size_t(i)] == 0)
                continue;
            const int k = Nearest(float(i), means, c);
            if (k != assigned[std::size_t(i)]) {
                ++changes;
                assigned[std::size_t(i)] = k;
            }
            counts[std::size_t(k)] += histogram[std::size_t(i)];
            sums[std::size_t(k)] += double(i) * double(histogram[std::size_t(i)]);
        }
        // An empty class keeps its mean, as in KMean.
        for (int k = 0; k < c; ++k)
            if (counts[std::size_t(k)] > 0)
                means[k] = float(sums[std::size_t(k)] / double(counts[std::size_t(k)]));
        // Returns the index of the first round in which no present value changed class; that
        // round's means come from the same split as the round before.
        if (changes == 0)
            return o;
    }
    // With maxIter <= 0 the loop never runs: the means are left alone and 0 is returned.
    return std::max(maxIter, 0);
}

// The label Classification gives each 8-bit gray value.
std::array<unsigned char, 256> ByteLabels(const float* means, int c, bool excludeBackground) {
    std::array<unsigned char, 256> table{};
    // With the background excluded, classes 0 .. c-1 are written as labels 1 .. c, and 0 stays the
    // background label.
    const int shift = excludeBackground ? 1 : 0;
    for (int v = 0; v < 256; ++v)
        table[std::size_t(v)] =
            excludeBackground && v == 0
                ? 0
                : static_cast<unsigned char>(Nearest(float(v), means, c) + shift);
    return table;
}

// ClassStatistics of an 8-bit gray image labelled by Classification with these means: every
// voxel of a value carries that value's label, so the image's histogram holds the counts.
void ClassifiedByteStatistics(const ByteHistogram& histogram, int c, bool excludeBackground,
                              float* means, float* sds, float* priors) {
    // The table is built from the incoming means before StatisticsFromCounts overwrites them, so
    // the statistics describe the split those means made.
    const auto table = ByteLabels(means, c, excludeBackground);
    StatisticsFromCounts(
        [&](int label, int v) {
            // Each value counts only under its own label, so each voxel is counted once; an
            // excluded value 0 has label 0, which ClassOfLabel drops.
            return table[std::size_t(v)] == label ? histogram[std::size_t(v)] : std::uint64_t(0);
        },
        c, excludeBackground, means, sds, priors);
}

} // namespace

// Draws a 256 x 100 bar chart: one column per bin on a fill of 200, with bars of 0 growing up from
// the bottom row 99.
void PlotHistogram(PvImageBase& image, const float counts[256], float scale) {
    if (!image.Allocate(256, 100, 1))
        return;
    std::fill(image.data, image.dataEnd, static_cast<unsigned char>(200));
    float max = 0;
    for (int i = 0; i < 256; ++i)
        max = std::max(max, counts[i]);
    // An all-zero (or NaN) histogram leaves the blank plot.
    if (!(max > 0))
        return;
    for (int i = 0; i < 256; ++i) {
        // Example: max 1000, count 500, scale 1 gives h = 49.5, so 49 rows (51 .. 99) are set;
        // bars under one row are skipped, and a scale above 1 can reach the 100-row cap.
        const double h = double(counts[i]) * double(scale) * 99.0 / double(max);
        if (!(h >= 1))
            continue;
        const int height = h >= 100 ? 100 : int(h);
        for (int row = 99; row >= 100 - height; --row)
            image.data[std::size_t(row) * 256 + std::size_t(i)] = 0;
    }
}

void PlotHistogram(PvImageBase& image, const unsigned counts[256], float scale) {
    // The unsigned counts go through float so that both overloads scale the bars the same way.
    float values[256];
    for (int i = 0; i < 256; ++i)
        values[i] = float(counts[i]);
    PlotHistogram(image, values, scale);
}

void Classification(const PvImageBase& image, PvImageBase& labels, int c, bool excludeBackground,
                    const float* means) {
    if (c < 2) {
        PvError("Classification", "The number of classes must be more than 1!");
        return;
    }
    // The label image takes the input's ROI size, and its data is written one byte per voxel in
    // ROI order.
    if (!labels.Allocate(image.roiWidth, image.roiHeight, image.roiDepth))
        return;
    labels.voxelSizeX = image.voxelSizeX;
    labels.voxelSizeY = image.voxelSizeY;
    labels.voxelSizeZ = image.voxelSizeZ;
    const int shift = excludeBackground ? 1 : 0;
    // 8-bit gray images use the ByteLabels table, so the excluded zeros come out as 0 there.
    if (image.pixelCode == 65) {
        // 8-bit gray: one lookup per value.
        const auto table = ByteLabels(means, c, excludeBackground);
        unsigned char* out = labels.data;
        ForEachVoxel<unsigned char>(image, [&](unsigned char v) { *out++ = table[v]; });
        return;
    }
    const std::vector<float> values = analysis::RoiIntensities(image, "Classification");
    for (std::size_t i = 0; i < values.size(); ++i) {
        // On this path an excluded zero is skipped, so its label byte keeps whatever Allocate left
        // in it.
        if (excludeBackground && values[i] == 0)
            continue;
        labels.data[i] = static_cast<unsigned char>(Nearest(values[i], means, c) + shift);
    }
}

void ClassStatistics(const PvImageBase& image, const PvImageBase& labels, int c,
                     bool excludeBackground, float* means, float* sds, float* priors) {
    // Returns without touching the outputs when the two ROIs differ in voxel count or there is no
    // class.
    if (image.roiVoxels != labels.roiVoxels || c <= 0)
        return;
    if (image.pixelCode == 65) {
        ByteClassStatistics(image, labels, c, excludeBackground, means, sds, priors);
        return;
    }
    const std::vector<float> values = analysis::RoiIntensities(image, "ClassStatistics");
    std::vector<int> classOf;
    classOf.reserve(values.size());
    // Each label byte is turned into its class once (-1 for none), and both passes below read the
    // result.
    ForEachVoxel<unsigned char>(
        labels, [&](unsigned char l) { classOf.push_back(ClassOfLabel(l, c, excludeBackground)); });
    std::vector<double> sum(std::size_t(c), 0.0), sq(std::size_t(c), 0.0);
    std::vector<std::size_t> count(std::size_t(c), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (classOf[i] < 0)
            continue;
        sum[std::size_t(classOf[i])] += values[i];
        ++count[std::size_t(classOf[i])];
    }
    std::size_t total = 0;
    for (int k = 0; k < c; ++k) {
        total += count[std::size_t(k)];
        if (count[std::size_t(k)] > 0)
            means[k] = float(sum[std::size_t(k)] / double(count[std::size_t(k)]));
    }
    // The second pass measures squared deviations about the new means; classes with no voxels keep
    // the caller's mean and get sd 0 and prior 0.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (classOf[i] < 0)
            continue;
        const double d = values[i] - means[classOf[i]];
        sq[std::size_t(classOf[i])] += d * d;
    }
    for (int k = 0; k < c; ++k) {
        const auto n = count[std::size_t(k)];
        sds[k] = n > 0 ? float(std::sqrt(sq[std::size_t(k)] / double(n))) : 0.0f;
        priors[k] = total > 0 ? float(double(n) / double(total)) : 0.0f;
    }
}

// Every byte of the ROI is a sample, so rounds cost 256 bins per round whatever the image size.
int KMeanHistogram(const PvImageBase& image, int c, int maxIter, bool excludeBackground,
                   float* means) {
    if (c < 2) {
        PvError("KMean", "The number of classes must be more than 1!");
        return 0;
    }
    // Every byte of the ROI counts, so a colour voxel gives three samples.
    return KMeanOnHistogram(CountBytes(image), c, maxIter, excludeBackground, means);
}

int KMean(const PvImageBase& image, int c, int maxIter, bool excludeBackground, float* means) {
    if (c < 2) {
        PvError("KMean", "The number of classes must be more than 1!");
        return 0;
    }
    if (IsByteKind(image))
        return KMeanHistogram(image, c, maxIter, excludeBackground, means);
    // Float path: maxIter <= 0 returns 0 with the means untouched, as the histogram path does.
    if (maxIter <= 0)
        return 0;
    const std::vector<float> samples = FloatSamples(image);
    // Unlike the histogram path, this loop stops when no mean changes its value, and returns that
    // round's index; maxIter means it never settled.
    for (int l = 0; l < maxIter; ++l) {
        std::vector<std::uint64_t> counts(std::size_t(c), 0);
        std::vector<double> sums(std::size_t(c), 0.0);
        for (const float x : samples) {
            if (excludeBackground && x == 0)
                continue;
            const int k = Nearest(x, means, c);
            ++counts[std::size_t(k)];
            sums[std::size_t(k)] += x;
        }
        bool changed = false;
        for (int k = 0; k < c; ++k) {
            if (counts[std::size_t(k)] == 0)
                continue; // an empty class keeps its mean
            const float mean = float(sums[std::size_t(k)] / double(counts[std::size_t(k)]));
            if (mean != means[k]) {
                means[k] = mean;
                changed = true;
            }
        }
        if (!changed)
            return l;
    }
    return maxIter;
}

int KMeanClassify(const PvImageBase& image, PvImageBase& labels, int c, int maxIter,
                  bool excludeBackground, float* means, float* sds, float* priors) {
    // 8-bit gray with at least two classes: one histogram serves the k-means rounds and the
    // statistics. The statistics are skipped if Classification did not give labels the image's
    // voxel count.
    if (image.pixelCode == 65 && c >= 2) {
        // 8-bit gray: one histogram serves the rounds and the statistics.
        const ByteHistogram histogram = CountBytes(image);
        const int rounds = KMeanOnHistogram(histogram, c, maxIter, excludeBackground, means);
        Classification(image, labels, c, excludeBackground, means);
        if (image.roiVoxels == labels.roiVoxels)
            ClassifiedByteStatistics(histogram, c, excludeBackground, means, sds, priors);
        return rounds;
    }
    // Any other case, including c < 2, which KMean and Classification each report, takes the
    // general three-step path.
    const int rounds = KMean(image, c, maxIter, excludeBackground, means);
    Classification(image, labels, c, excludeBackground, means);
    ClassStatistics(image, labels, c, excludeBackground, means, sds, priors);
    return rounds;
}

// Grows classes from one: each step splits the class with the largest deviation into two means,
// one deviation below and one above it, then runs k-means (up to 500 rounds) with one class more
// and refreshes the deviations.
int TreeKMean(const PvImageBase& image, int c, bool excludeBackground, float* outMeans) {
    if (c < 2) {
        PvError("TreeKMean", "The number of classes must be more than 1!");
        return 0;
    }
    if (c > kMaxTreeClasses) {
        PvWarning("TreeKMean", "The number of classes should be less than 10!");
        c = kMaxTreeClasses;
    }
    std::vector<float> means(std::size_t(c), 0.0f), sds(std::size_t(c), 0.0f),
        priors(std::size_t(c), 0.0f);
    float min = 0, max = 256;
    image.GetMinMax(&min, &max, false, 0);
    // means[0] and sds[0] are seeded by GetMeanStdDev, and they form the single starting class.
    image.GetMeanStdDev(&means[0], &sds[0], excludeBackground, 0);
    PvImage<unsigned char> labels;
    // 8-bit gray: the rounds need no labels, only the histogram.
    const bool gray8 = image.pixelCode == 65;
    const ByteHistogram histogram = gray8 ? CountBytes(image) : ByteHistogram{};
    int total = 0;
    // q is the current number of classes; the last step runs with q = c - 1, so c classes come
    // out.
    for (int q = 1; q + 1 <= c; ++q) {
        int o = 0;
        // o is the class of largest deviation; on a tie the lowest index wins.
        for (int k = 1; k < q; ++k)
            if (sds[std::size_t(k)] > sds[std::size_t(o)])
                o = k;
        // The means above o move up one place, so the two halves of class o fit at o and o + 1.
        for (int k = q - 1; k > o; --k)
            means[std::size_t(k) + 1] = means[std::size_t(k)];
        const float u = means[std::size_t(o)], v = sds[std::size_t(o)];
        float lower = u - v;
        // Each bound is kept on its side of the neighbouring mean (at most the midpoint), so the
        // means stay in order.
        if (o > 0 && lower < means[std::size_t(o) - 1])
            lower = (means[std::size_t(o) - 1] + u) * 0.5f;
        if (o == 0 && lower < min)
            lower = min + 5;
        float upper = u + v;
        // The old upper neighbour now sits at o + 2, because of the shift above.
        if (o < q - 1 && upper > means[std::size_t(o) + 2])
            upper = (means[std::size_t(o) + 2] + u) * 0.5f;
        if (upper > max)
            upper = max - 5;
        means[std::size_t(o)] = lower;
        means[std::size_t(o) + 1] = upper;
        // For 8-bit gray no label image is needed; the statistics from the histogram give the
        // deviations for the next split.
        if (gray8) {
            total += KMeanOnHistogram(histogram, q + 1, 500, excludeBackground, means.data());
            ClassifiedByteStatistics(histogram, q + 1, excludeBackground, means.data(), sds.data(),
                                     priors.data());
        } else {
            // Other types classify into a local label image, which exists only to feed
            // ClassStatistics.
            total += KMeanClassify(image, labels, q + 1, 500, excludeBackground, means.data(),
                                   sds.data(), priors.data());
        }
    }
    // outMeans receives min(c, 10) values, so the caller's buffer needs that room.
    if (outMeans)
        std::copy(means.begin(), means.end(), outMeans);
    return total;
}

int TreeKMeanClassify(const PvImageBase& image, PvImageBase& labels, int c, bool excludeBackground,
                      float* means, float* sds, float* priors) {
    const int rounds = TreeKMean(image, c, excludeBackground, means);
    // Matches TreeKMean's clamp, so Classification reads exactly the means that were written.
    const int classes = std::min(c, kMaxTreeClasses);
    Classification(image, labels, classes, excludeBackground, means);
    // The 8-bit gray statistics count the histogram again instead of scanning the label image.
    if (image.pixelCode == 65 && classes >= 2 && image.roiVoxels == labels.roiVoxels)
        ClassifiedByteStatistics(CountBytes(image), classes, excludeBackground, means, sds, priors);
    else
        ClassStatistics(image, labels, classes, excludeBackground, means, sds, priors);
    return rounds;
}

void FillInts(std::vector<std::int32_t>& values, int value) {
    std::fill(values.begin(), values.end(), value);
}

namespace {

// One position of the neighbour window and its weight.
struct WindowTap {
    int dx, dy, dz;
    float weight;
};

std::vector<WindowTap> MakeWindow(bool volume) {
    std::vector<WindowTap> taps;
    for (int dz = volume ? -1 : 0; dz <= (volume ? 1 : 0); ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // moved counts in-plane steps: 1 for a face, 2 for a diagonal.
                const int moved = (dx != 0) + (dy != 0);
                float w = 0;
                // In-plane: faces weigh 1 and diagonals 0.8, and the centre is left out. In the
                // slices above and below: the voxel straight across weighs 1, its four face
                // neighbours 0.6, and corners are left out.
                if (dz == 0)
                    w = moved == 1 ? 1.0f : moved == 2 ? 0.8f : 0.0f;
                else
                    w = moved == 0 ? 1.0f : moved == 1 ? 0.6f : 0.0f;
                if (w > 0)
                    taps.push_back({dx, dy, dz, w});
            }
    // The weights add up to 4 + 3.2 = 7.2 in 2D and 7.2 + 2 x 3.4 = 14.0 in 3D, which are the
    // windowWeight values MRF_EM uses.
    return taps;
}

} // namespace

int MRF_EM(const PvImageBase& image, PvImageBase& labels, int c, bool excludeBackground,
           float beta) {
    if (c < 2) {
        PvError("MRF_EM", "The number of classes must be more than 1!");
        return 0;
    }
    std::vector<float> m(std::size_t(c), 0.0f), sd(std::size_t(c), 0.0f),
        priors(std::size_t(c), 0.0f);
    // The starting labels and the class means and deviations come from the tree k-means.
    TreeKMeanClassify(image, labels, c, excludeBackground, m.data(), sd.data(), priors.data());
    if (!labels.IsValid())
        return 0;
    // K matches the classes TreeKMeanClassify actually produced.
    const int K = std::min(c, kMaxTreeClasses);
    const std::vector<float> x = FloatSamples(image);
    const std::size_t n = x.size();
    unsigned char* label = labels.data;
    std::vector<unsigned char> mask(n, 0), background(n, 0);
    // Zero voxels are masked out of the sweeps and remembered, so that the final loop can leave
    // them alone.
    if (excludeBackground) {
        for (std::size_t i = 0; i < n; ++i)
            if (x[i] == 0)
                mask[i] = background[i] = 1;
        // Class labels move from 1 .. K down to 0 .. K-1 so that they index classes directly; the
        // final loop adds the 1 back.
        labels -= 1.0f;
    }

    // Deviations are held above a small share of the value range, so that a class of one value
    // (or none) still has a finite energy.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (std::size_t i = 0; i < n; ++i)
        if (!mask[i] && std::isfinite(x[i])) {
            lo = std::min(lo, x[i]);
            hi = std::max(hi, x[i]);
        }
    // Example: values 0 .. 255 give a floor of 0.255; a constant image gives 1e-6.
    const float floorSd = std::max(hi > lo ? 1e-3f * (hi - lo) : 0.0f, 1e-6f);
    std::vector<double> var(static_cast<std::size_t>(K)), logSd(static_cast<std::size_t>(K));
    // var and logSd are taken from the floored deviations after each M step, so the energies never
    // divide by zero.
    const auto refresh = [&] {
        for (int k = 0; k < K; ++k) {
            const double s = std::max(double(sd[std::size_t(k)]), double(floorSd));
            var[std::size_t(k)] = s * s;
            logSd[std::size_t(k)] = std::log(s);
        }
    };
    refresh();

    const int W = int(labels.width), H = int(labels.height), D = int(labels.depth);
    // Only stacks of more than 10 slices use the 3D window; thinner stacks are smoothed within
    // each slice.
    const bool volume = D > 10;
    const std::vector<WindowTap> window = MakeWindow(volume);
    // The taps as steps through the label buffer, for voxels whose window lies inside.
    std::vector<std::ptrdiff_t> tapOffset;
    for (const WindowTap& t : window)
        tapOffset.push_back((std::ptrdiff_t(t.dz) * H + t.dy) * W + t.dx);
    // The total window weight, as summed in MakeWindow: 7.2 in 2D, 14.0 in 3D.
    const float windowWeight = volume ? 14.0f : 7.2f;
    // beta > 0 is a fixed weight. beta <= 0 starts at 0.1 and rises by 0.05 after each sweep that
    // changed labels, toward |beta|, or toward 1 for beta == 0.
    float betaNow = beta > 0 ? beta : 0.1f;
    const float betaTarget = beta == 0 ? 1.0f : beta < 0 ? -beta : beta;

    // K energies per voxel, class-major (k * n + v); after each sweep the same buffer holds the
    // posteriors.
    std::vector<float> E(std::size_t(K) * n, 0.0f);
    std::vector<float> weightOf(static_cast<std::size_t>(K));
    std::vector<double> weight(static_cast<std::size_t>(K));
    int sweep = 0;
    // Labels are updated in place, so voxels later in a sweep already see the new labels of
    // earlier ones; at most 100 sweeps.
    for (; sweep < 100; ++sweep) {
        int changes = 0;
        std::size_t i = 0;
        for (int z = 0; z < D; ++z)
            for (int y = 0; y < H; ++y)
                for (int xx = 0; xx < W; ++xx, ++i) {
                    if (mask[i])
                        continue;
                    std::fill(weightOf.begin(), weightOf.end(), 0.0f);
                    // Inner voxels use the precomputed buffer offsets; border voxels check each
                    // tap against the bounds.
                    const bool inner = xx > 0 && xx + 1 < W && y > 0 && y + 1 < H &&
                                       (!volume || (z > 0 && z + 1 < D));
                    if (inner) {
                        for (std::size_t t = 0; t < window.size(); ++t) {
                            const unsigned char l = label[std::ptrdiff_t(i) + tapOffset[t]];
                            // Label bytes of K or more belong to no class and add no weight.
                            if (l < K)
                                weightOf[l] += window[t].weight;
                        }
                    } else {
                        for (const WindowTap& t : window) {
                            const int nx = xx + t.dx, ny = y + t.dy, nz = z + t.dz;
                            if (nx < 0 || nx >= W || ny < 0 || ny >= H || nz < 0 || nz >= D)
                                continue;
                            const unsigned char l =
                                label[(std::size_t(nz) * H + std::size_t(ny)) * W +
                                      std::size_t(nx)];
                            if (l < K)
                                weightOf[l] += t.weight;
                        }
                    }
                    int best = 0;
                    float bestEnergy = std::numeric_limits<float>::infinity();
                    for (int k = 0; k < K; ++k) {
                        const double d = double(x[i]) - m[std::size_t(k)];
                        const double data =
                            logSd[std::size_t(k)] + d * d * 0.5 / var[std::size_t(k)];
                        // nj is the weight of neighbours in other classes; a class absent from the
                        // window costs windowWeight + 6. Example in 2D: all eight neighbours in k
                        // give 0, none in k gives 13.2.
                        const float nj = weightOf[std::size_t(k)] == 0
                                             ? windowWeight + 6
                                             : windowWeight - weightOf[std::size_t(k)];
                        // Energy is the Gaussian negative log-likelihood (log sd + d^2 / 2 var)
                        // plus beta times that disagreement.
                        const float e = float(betaNow * nj + data);
                        E[std::size_t(k) * n + i] = e;
                        if (e < bestEnergy) {
                            bestEnergy = e;
                            best = k;
                        }
                    }
                    if (best != label[i]) {
                        label[i] = static_cast<unsigned char>(best);
                        ++changes;
                    }
                }
        // Converged: the returned count is this sweep's index.
        if (changes == 0)
            break;
        if (betaTarget > betaNow && beta <= 0)
            betaNow += 0.05f;

        // Posteriors exp(-(E_k - E_min)) / sum: the same weights as exp(-E_k) / sum without
        // underflow. A voxel whose energies are not finite is frozen with its label.
        std::vector<double> mass(std::size_t(K), 0.0), sum(std::size_t(K), 0.0),
            sq(std::size_t(K), 0.0);
        for (std::size_t v = 0; v < n; ++v) {
            if (mask[v])
                continue;
            float emin = std::numeric_limits<float>::infinity();
            for (int k = 0; k < K; ++k)
                emin = std::min(emin, E[std::size_t(k) * n + v]);
            double total = 0;
            for (int k = 0; k < K; ++k) {
                weight[std::size_t(k)] = std::exp(-(double(E[std::size_t(k) * n + v]) - emin));
                total += weight[std::size_t(k)];
            }
            // A voxel with no finite posterior is masked, and keeps its label in every later
            // sweep.
            if (!std::isfinite(emin) || !std::isfinite(total) || !(total > 0)) {
                mask[v] = 1;
                continue;
            }
            // Posteriors overwrite this voxel's energies; the next sweep rewrites them as
            // energies.
            for (int k = 0; k < K; ++k) {
                float& p = E[std::size_t(k) * n + v];
                p = float(weight[std::size_t(k)] / total);
                mass[std::size_t(k)] += p;
                sum[std::size_t(k)] += double(x[v]) * p;
            }
        }
        // The means are weighted by posterior mass; a class of mass 1 or less keeps its mean.
        for (int k = 0; k < K; ++k)
            if (mass[std::size_t(k)] > 1)
                m[std::size_t(k)] = float(sum[std::size_t(k)] / mass[std::size_t(k)]);
        // The deviations are measured about the means just updated, so this pass follows the mean
        // update.
        for (std::size_t v = 0; v < n; ++v) {
            if (mask[v])
                continue;
            for (int k = 0; k < K; ++k) {
                const double d = double(x[v]) - m[std::size_t(k)];
                sq[std::size_t(k)] += E[std::size_t(k) * n + v] * d * d;
            }
        }
        // A class of too little mass keeps its previous parameters.
        for (int k = 0; k < K; ++k)
            if (mass[std::size_t(k)] > 1)
                sd[std::size_t(k)] = float(std::sqrt(sq[std::size_t(k)] / mass[std::size_t(k)]));
        refresh();
    }
    // Class labels 0 .. K-1 of the non-background voxels return to 1 .. K; background voxels are
    // not touched.
    if (excludeBackground)
        for (std::size_t v = 0; v < n; ++v)
            if (!background[v])
                ++label[v];
    // Index of the sweep with no change, or 100 if every sweep changed some label.
    return sweep;
}

} // namespace pixvat
