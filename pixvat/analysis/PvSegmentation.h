// Gray-level analysis: the histogram plot, nearest-mean classification, k-means (plain, on a
// byte histogram, and divisive tree k-means) and the HMRF-EM segmentation.
#pragma once

#include "pixvat/image/PvImageBase.h"

#include <cstdint>
#include <vector>

namespace pixvat {

/// Makes image (unsigned char) a 256 x 100 plot of value 200 with a black bar per bin from the
/// bottom row up, count x scale x 99 / largest count high (truncated, at most 100). No bars
/// when every count is 0.
void PlotHistogram(PvImageBase& image, const float counts[256], float scale);
void PlotHistogram(PvImageBase& image, const unsigned counts[256], float scale);

/// Gives labels (unsigned char) the image's ROI size and voxel size and the index of each
/// voxel's nearest mean (ties to the lower index); with excludeBackground the index + 1, and 0
/// for voxels of value 0. Fatal ("Classification") for c < 2.
void Classification(const PvImageBase& image, PvImageBase& labels, int c, bool excludeBackground,
                    const float* means);
/// Mean, population deviation and share of the voxels of every class of the label image; a
/// class without voxels keeps its mean and gets deviation and prior 0. Does nothing when the
/// two ROIs hold different voxel counts.
void ClassStatistics(const PvImageBase& image, const PvImageBase& labels, int c,
                     bool excludeBackground, float* means, float* sds, float* priors);
/// k-means of the ROI's values from the given start means, at most maxIter rounds; 8-bit images
/// go to KMeanHistogram. A class that receives nothing keeps its mean. Returns the round in
/// which nothing changed, or maxIter. Fatal ("KMean") for c < 2.
int KMean(const PvImageBase& image, int c, int maxIter, bool excludeBackground, float* means);
/// k-means on the 256-bin histogram of the ROI's bytes.
int KMeanHistogram(const PvImageBase& image, int c, int maxIter, bool excludeBackground,
                   float* means);
/// KMean, Classification, ClassStatistics; returns KMean's rounds.
int KMeanClassify(const PvImageBase& image, PvImageBase& labels, int c, int maxIter,
                  bool excludeBackground, float* means, float* sds, float* priors);
/// Starts from one class and splits the widest class until there are c (at most 10, with the
/// warning "TreeKMean": "The number of classes should be less than 10!"), a k-means after each
/// split; the means end in ascending order in outMeans (may be null). Returns the k-means
/// rounds in all. Fatal ("TreeKMean") for c < 2.
int TreeKMean(const PvImageBase& image, int c, bool excludeBackground, float* outMeans);
/// TreeKMean, then Classification and ClassStatistics with at most 10 classes.
int TreeKMeanClassify(const PvImageBase& image, PvImageBase& labels, int c, bool excludeBackground,
                      float* means, float* sds, float* priors);

/// HMRF-EM segmentation into c classes (at most 10) from the tree k-means start: labelling
/// sweeps by iterated conditional modes with a neighbour prior of strength beta (0: ramp from
/// 0.1 to 1; above 0: fixed; below 0: ramp from 0.1 to -beta), each followed by re-estimating
/// the classes from the posteriors. Returns the sweep that changed nothing, or 100. Fatal
/// ("MRF_EM") for c < 2.
int MRF_EM(const PvImageBase& image, PvImageBase& labels, int c, bool excludeBackground,
           float beta);
/// Sets every element to the value.
void FillInts(std::vector<std::int32_t>& values, int value);

} // namespace pixvat
