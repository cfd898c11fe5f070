// Multispectral classification: one feature vector per voxel of several channel images, classes
// found by splitting the most populous class along its principal axes with a k-means after every
// split, and a label image of the nearest class means.
#pragma once

#include "pixvat/analysis/PvMatrix.h"
#include "pixvat/image/PvImageBase.h"

#include <vector>

namespace pixvat {

/// One row per voxel of the first image's ROI (raster order), one element per image: the values
/// by GetIntensity, or all zero where any of them is 0. Fatal ("Reform") for no image ("Images
/// is empty!") or ROIs of another width, height or depth ("Images have different sizes!").
void Reform(const std::vector<const PvImageBase*>& images, PvMatrix<float>& features);

/// k-means of the object rows (noback: rows whose first element is not 0; else every row) from
/// the first k rows of means, at most maxIterations rounds; a class that loses every member
/// keeps its mean. Returns the round in which no mean changed, or maxIterations. Fatal ("KMean")
/// for k < 2.
int MultiKMean(const PvMatrix<float>& features, int k, int maxIterations, bool noback,
               PvMatrix<float>& means);

/// Splits classes from one up to k (at most 10, with a warning "TreeKMean") along the principal
/// axes of the most populous one, a k-means after each split. Returns the k-means rounds in all;
/// means receives the class means (fewer than k when a class to split has a single member).
int TreeEM(const PvMatrix<float>& features, int k, bool noback, PvMatrix<float>& means);

/// Writes the nearest mean's index (+ 1 with noback) into the result's ROI voxel of every object
/// row. Fatal ("Classification") for k <= 1 or a ROI of another voxel count than the rows.
void Classification(const PvMatrix<float>& features, PvImageBase& result, int k, bool noback,
                    const PvMatrix<float>& means);

/// TreeEM, then Classification with the means it produced; returns TreeEM's rounds.
int TreeEMClassify(const PvMatrix<float>& features, PvImageBase& result, int k, bool noback);

/// The label image (8-bit gray, the first image's ROI size and voxel size) of the channel images.
/// An empty list leaves the result alone and returns 0.
int MultiSpectralKMean(const std::vector<const PvImageBase*>& images, PvImageBase& result, int k,
                       bool noback);

} // namespace pixvat
