// Connected regions of equal value in an 8-bit gray image: labelling, sizes, contacts between
// regions, and the removal of small regions into their largest neighbour.
#pragma once

#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImage.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace pixvat {

/// Region analysis of one unsigned-char image's ROI. Labels are 32-bit, numbered 1, 2, ... by
/// each region's first voxel in ROI order; label 0 is the background unless it is labelled too.
class PvRegion {
public:
    PvRegion() = default;
    virtual ~PvRegion() = default;
    PvRegion(const PvRegion&) = delete;
    PvRegion& operator=(const PvRegion&) = delete;

    /// Empties the size, intensity and contact tables.
    virtual void Reset();

    /// Labels the regions of equal value of the image's ROI (code 65; any other code is fatal:
    /// "PvRegion::Find", "Input is not a uchar image!"). fullConnectivity joins objects through
    /// diagonals (the background then through faces only, and the other way round);
    /// includeBackground labels the 0 voxels too. Fills the tables.
    void Find(PvImageBase& image, bool fullConnectivity, bool includeBackground);
    /// Every region of fewer than n voxels takes the label and value of the neighbour of at
    /// least n voxels it touches most, or becomes 0; the source image's ROI receives the
    /// values. Then Compact.
    void RemoveSmall(int n);
    /// Renumbers the labels 0, 1, ... by first appearance in ROI order and rebuilds the tables
    /// over every voxel; returns the number of labels.
    int Compact();

    std::vector<int> sizes;                 ///< voxels per label
    std::vector<unsigned char> intensities; ///< source value per label
    /// Per label: (neighbour label, number of face contacts), ascending by count.
    std::vector<std::vector<std::pair<std::int32_t, int>>> adjacency;
    int width = 0, height = 0, depth = 0, slice = 0;
    bool verbose = false;
    bool fullConnectivity = false;
    bool includeBackground = false;
    PvImage<int> labelMap; ///< one label per ROI voxel, ROI order

private:
    void Label();
    void CollectAdjacency(std::size_t index);
    void SortAdjacency();
    std::int32_t* Labels() { return reinterpret_cast<std::int32_t*>(labelMap.data); }
    std::size_t Voxels() const { return std::size_t(slice) * std::size_t(depth); }

    PvImageBase* m_source = nullptr;
    std::vector<unsigned char> m_values; // the source ROI, contiguous
};

} // namespace pixvat
