// Feature matrix, multispectral k-means, tree splitting along eigen-axes and the labelling.
#include "pixvat/analysis/PvMultiSpectral.h"

#include "pixvat/analysis/PvEigen.h"
#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>
#include <limits>

namespace pixvat {

namespace {

// With noback, a row counts only when its first feature is not 0. Reform zeroes a whole row as
// soon as any channel reads 0, so this keeps the voxels where every channel is non-zero. Without
// noback every row counts.
bool IsObject(const PvVector<float>& row, bool noback) {
    return !noback || (!row.empty() && row.front() != 0);
}

// The nearest of the first k means, ties to the lower index, distances compared in Real. The
// search starts at infinity so that rows far from every mean (16-bit features reach 1e10)
// still find one.
template <class Real>
std::size_t Nearest(const PvVector<float>& row, const PvMatrix<float>& means, std::size_t k) {
    // best starts at 0, so when no mean competes (k of 0 or an empty means) every row goes to
    // class 0.
    std::size_t best = 0;
    Real bestDistance = std::numeric_limits<Real>::infinity();
    // The search is bounded by both k and the rows of means: a k larger than means lets only the
    // existing rows compete.
    for (std::size_t c = 0; c < k && c < means.size(); ++c) {
        const auto distance = Real(SquaredDistance(row, means[c]));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

} // namespace

void Reform(const std::vector<const PvImageBase*>& images, PvMatrix<float>& features) {
    // Both failures report and return with features left as it was.
    if (images.empty() || !images.front()) {
        PvError("Reform", "Images is empty!");
        return;
    }
    const PvImageBase& first = *images.front();
    // Every channel is read at the first one's ROI coordinates: its ROI must have that shape.
    for (const PvImageBase* image : images) {
        if (!image || image->roiWidth != first.roiWidth || image->roiHeight != first.roiHeight ||
            image->roiDepth != first.roiDepth) {
            PvError("Reform", "Images have different sizes!");
            return;
        }
    }
    // One row per ROI voxel and one column per image, all starting at 0.
    features = MakeMatrix<float>(first.roiVoxels, images.size());
    std::size_t row = 0;
    for (unsigned z = 0; z < first.roiDepth; ++z) {
        for (unsigned y = 0; y < first.roiHeight; ++y) {
            // row advances with x innermost, so feature row (z * H + y) * W + x belongs to ROI
            // voxel (x, y, z); for example, with W 4 and H 3, voxel (1, 2, 0) is row 9.
            for (unsigned x = 0; x < first.roiWidth; ++x, ++row) {
                PvVector<float>& out = features[row];
                for (std::size_t i = 0; i < images.size(); ++i) {
                    const double value = images[i]->GetIntensity(int(x), int(y), int(z));
                    // A 0 in any channel clears the row, including the channels already written,
                    // and skips the rest, so the voxel reads as background under noback.
                    if (value == 0) {
                        std::fill(out.begin(), out.end(), 0.0f);
                        break;
                    }
                    out[i] = float(value);
                }
            }
        }
    }
}

int MultiKMean(const PvMatrix<float>& features, int k, int maxIterations, bool noback,
               PvMatrix<float>& means) {
    if (k < 2) {
        PvError("KMean", "The number of classes must be more than 1!");
        return 0;
    }
    const std::size_t classes = std::size_t(k);
    const std::size_t d = features.Columns();
    // Returns the pass in which no mean moved (0 when the seeds were already stable), or
    // maxIterations when the passes ran out first.
    for (int g = 0; g < maxIterations; ++g) {
        std::vector<std::size_t> counts(classes, 0);
        PvMatrix<float> sums = MakeMatrix<float>(classes, d);
        for (const auto& row : features) {
            if (!IsObject(row, noback))
                continue;
            const std::size_t c = Nearest<float>(row, means, classes);
            ++counts[c];
            sums[c] = sums[c] + row;
        }
        bool changed = false;
        for (std::size_t c = 0; c < classes && c < means.size(); ++c) {
            // A class that drew no rows keeps its previous mean.
            if (counts[c] == 0)
                continue;
            const float count = float(counts[c]);
            PvVector<float> mean = sums[c];
            for (float& x : mean)
                x /= count;
            // The comparison is exact, so convergence means one pass reproduced every mean bit for
            // bit.
            if (mean != means[c]) {
                means[c] = mean;
                changed = true;
            }
        }
        if (!changed)
            return g;
    }
    return maxIterations;
}

int TreeEM(const PvMatrix<float>& features, int k, bool noback, PvMatrix<float>& means) {
    if (k < 2) {
        PvError("TreeKMean", "The number of classes must be more than 1!");
        return 0;
    }
    // Above 10 classes, k is cut to 10 with a warning.
    if (k > 10) {
        PvWarning("TreeKMean", "The number of classes should be less than 10!");
        k = 10;
    }
    const std::size_t classes = std::size_t(k);
    const std::size_t d = features.Columns();
    PvMatrix<float> working = MakeMatrix<float>(classes, d);
    std::vector<PvMatrix<float>> members(classes);
    // All object rows start out in class 0.
    for (const auto& row : features)
        if (IsObject(row, noback))
            members[0].push_back(row);

    // split is the class to be divided next and current is the number of classes made so far.
    // total sums the k-means passes of every round.
    std::size_t split = 0, current = 1;
    int total = 0;
    while (current < classes) {
        // A class of a single member has no spread to split along: the classes made so far
        // stand. (One without members cannot be split either: that is the failure below.)
        if (members[split].size() == 1)
            break;
        PvVector<float> mean, values;
        PvMatrix<float> vectors;
        if (!EigenSystem(members[split], mean, vectors, values)) {
            PvError("TreeEM", "Fail to compute eigen system!");
            return total;
        }
        // c is the mean projected with the transposed vectors. The two seeds are c moved one
        // standard deviation down and up on every axis, then mapped back through vectors.
        const PvVector<float> c = Transpose(vectors) * mean;
        // Rounding can leave a tiny negative eigenvalue; its deviation is 0.
        for (float& v : values)
            v = std::max(v, 0.0f);
        const PvVector<double> deviation = SqrtElements(values);
        PvVector<float> sigma(deviation.size());
        std::transform(deviation.begin(), deviation.end(), sigma.begin(),
                       [](double v) { return float(v); });
        // Means after split move up one place, so the two new seeds sit at split and split + 1;
        // for example, with current 3 and split 0, working[2] moves to 3 and working[1] to 2.
        for (std::size_t i = current - 1; i > split; --i)
            working[i + 1] = working[i];
        working[split] = vectors * (c - sigma);
        working[split + 1] = vectors * (c + sigma);
        ++current;
        // The k-means refines all current means together, seeded with the earlier ones and the two
        // new ones.
        total += MultiKMean(features, int(current), 100, noback, working);

        for (auto& list : members)
            list.clear();
        std::vector<std::size_t> counts(classes, 0);
        for (const auto& row : features) {
            if (!IsObject(row, noback))
                continue;
            // Members are regrouped with the refined means, with distances now compared in double.
            const std::size_t nearest = Nearest<double>(row, working, current);
            members[nearest].push_back(row);
            ++counts[nearest];
        }
        // The next class to split is the most populous one, with ties going to the lower index.
        split = std::size_t(std::max_element(counts.begin(), counts.begin() + long(current)) -
                            counts.begin());
    }
    // Only the classes actually made are kept; an early break leaves fewer than k.
    working.resize(current);
    means = working;
    return total;
}

void Classification(const PvMatrix<float>& features, PvImageBase& result, int k, bool noback,
                    const PvMatrix<float>& means) {
    if (k <= 1) {
        PvError("Classification", "The number of classes must be more than 1!");
        return;
    }
    // result must hold one byte per voxel and exactly one voxel per feature row.
    if (result.roiVoxels != features.size() || result.bytesPerVoxel != 1) {
        PvError("Classification", "The size of the seg is different from that of images!");
        return;
    }
    std::size_t row = 0;
    PvSpanCursor cursor(result);
    PvSpan span;
    // row advances with every voxel of every span, so the spans' voxels are matched to feature
    // rows one by one, in the order the cursor yields them.
    while (cursor.Next(span)) {
        for (std::size_t i = 0; i < span.voxels; ++i, ++row) {
            if (!IsObject(features[row], noback))
                continue;
            const std::size_t c = Nearest<float>(features[row], means, std::size_t(k));
            // With noback, classes are stored from 1, leaving 0 for background; background voxels
            // are skipped and keep whatever result held.
            span.begin[i] = static_cast<unsigned char>(c + (noback ? 1 : 0));
        }
    }
}

int TreeEMClassify(const PvMatrix<float>& features, PvImageBase& result, int k, bool noback) {
    PvMatrix<float> means;
    const int rounds = TreeEM(features, k, noback, means);
    // With fewer than two classes there is nothing to tell apart: every object is class 0.
    Classification(features, result, std::max<int>(int(means.size()), 2), noback, means);
    return rounds;
}

int MultiSpectralKMean(const std::vector<const PvImageBase*>& images, PvImageBase& result, int k,
                       bool noback) {
    if (images.empty())
        return 0;
    PvMatrix<float> features;
    Reform(images, features);
    const PvImageBase& first = *images.front();
    if (features.size() != first.roiVoxels)
        return 0; // a fatal report that returned
    // The result takes the first image's ROI shape and its voxel sizes.
    result.Allocate(first.roiWidth, first.roiHeight, first.roiDepth);
    result.voxelSizeX = first.voxelSizeX;
    result.voxelSizeY = first.voxelSizeY;
    result.voxelSizeZ = first.voxelSizeZ;
    return TreeEMClassify(features, result, k, noback);
}

} // namespace pixvat
