// Region labelling by flood fill, contact tables and small-region removal.
#include "pixvat/analysis/PvRegion.h"

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvWalk.h"

#include <algorithm>
#include <iostream>

namespace pixvat {

void PvRegion::Reset() {
    sizes.clear();
    intensities.clear();
    adjacency.clear();
}

void PvRegion::Find(PvImageBase& image, bool full, bool withBackground) {
    if (image.pixelCode != 65 || !image.IsValid()) {
        PvError("PvRegion::Find", "Input is not a uchar image!");
        return;
    }
    m_source = &image;
    fullConnectivity = full;
    includeBackground = withBackground;
    width = int(image.roiWidth);
    height = int(image.roiHeight);
    depth = int(image.roiDepth);
    slice = width * height;
    if (verbose)
        std::cerr << "Finding connected components...\n";
    Label();
    if (verbose)
        std::cerr << "A total of " << int(sizes.size()) - 1 << " regions have been found!\n";
}

void PvRegion::Label() {
    Reset();
    m_values.clear();
    m_values.reserve(m_source->roiVoxels);
    ForEachVoxel<unsigned char>(*m_source, [&](unsigned char v) { m_values.push_back(v); });
    if (!labelMap.Allocate(unsigned(width), unsigned(height), unsigned(depth)))
        return;
    std::int32_t* labels = Labels();
    const std::size_t n = Voxels();

    // A flood fill from each unlabelled voxel in ROI order gives every region exactly one
    // label, numbered by its first voxel. Objects and background use opposite connectivities:
    // the diagonal neighbours (in-slice, and x +- 1 in the next and previous slice) join the
    // one the diagonal switch selects.
    std::vector<std::size_t> stack;
    std::int32_t next = 0;
    for (std::size_t start = 0; start < n; ++start) {
        const unsigned char u = m_values[start];
        if (labels[start] != 0 || (u == 0 && !includeBackground))
            continue;
        const bool diagonals = (u != 0) == fullConnectivity;
        labels[start] = ++next;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const int x = int(i % std::size_t(width));
            const int y = int((i / std::size_t(width)) % std::size_t(height));
            const int z = int(i / std::size_t(slice));
            const auto visit = [&](int dx, int dy, int dz) {
                const int nx = x + dx, ny = y + dy, nz = z + dz;
                if (nx < 0 || nx >= width || ny < 0 || ny >= height || nz < 0 || nz >= depth)
                    return;
                const std::size_t j = std::size_t(nz) * std::size_t(slice) +
                                      std::size_t(ny) * std::size_t(width) + std::size_t(nx);
                if (labels[j] == 0 && m_values[j] == u) {
                    labels[j] = next;
                    stack.push_back(j);
                }
            };
            visit(-1, 0, 0);
            visit(1, 0, 0);
            visit(0, -1, 0);
            visit(0, 1, 0);
            visit(0, 0, -1);
            visit(0, 0, 1);
            if (diagonals) {
                visit(-1, -1, 0);
                visit(1, -1, 0);
                visit(-1, 1, 0);
                visit(1, 1, 0);
                visit(-1, 0, -1);
                visit(1, 0, -1);
                visit(-1, 0, 1);
                visit(1, 0, 1);
            }
        }
    }

    const std::size_t tableSize = std::size_t(next) + 1;
    sizes.assign(tableSize, 0);
    intensities.assign(tableSize, 0);
    adjacency.assign(tableSize, {});
    for (std::size_t i = 0; i < n; ++i) {
        if (m_values[i] == 0 && !includeBackground)
            continue;
        ++sizes[std::size_t(labels[i])];
        intensities[std::size_t(labels[i])] = m_values[i];
        CollectAdjacency(i);
    }
    SortAdjacency();
}

// The six face neighbours (slice before and after, voxel before and after, row before and
// after) inside the label map whose label differs count as one contact each.
void PvRegion::CollectAdjacency(std::size_t index) {
    const std::int32_t* labels = Labels();
    const std::int32_t a = labels[index];
    const int x = int(index % std::size_t(width));
    const int y = int((index / std::size_t(width)) % std::size_t(height));
    const int z = int(index / std::size_t(slice));
    const auto count = [&](bool inside, std::ptrdiff_t offset) {
        if (!inside)
            return;
        const std::int32_t b = labels[std::ptrdiff_t(index) + offset];
        if (b == a)
            return;
        auto& list = adjacency[std::size_t(a)];
        for (auto& entry : list) {
            if (entry.first == b) {
                ++entry.second;
                return;
            }
        }
        list.emplace_back(b, 1);
    };
    count(z > 0, -std::ptrdiff_t(slice));
    count(z + 1 < depth, slice);
    count(x > 0, -1);
    count(x + 1 < width, 1);
    count(y > 0, -std::ptrdiff_t(width));
    count(y + 1 < height, width);
}

// Ascending by count; equal counts keep their order of first contact.
void PvRegion::SortAdjacency() {
    for (auto& list : adjacency)
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& p, const auto& q) { return p.second < q.second; });
}

void PvRegion::RemoveSmall(int n) {
    if (!m_source || !labelMap.data)
        return;
    if (verbose)
        std::cerr << "Removing regions smaller than " << n << "...\n";
    // Each small label goes one way for all its voxels: the neighbour of at least n voxels
    // with the most contacts (the list's end is the largest count), or 0.
    std::vector<std::int32_t> target(sizes.size());
    for (std::size_t label = 0; label < sizes.size(); ++label) {
        target[label] = std::int32_t(label);
        if (sizes[label] >= n)
            continue;
        target[label] = -1;
        const auto& list = adjacency[label];
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (sizes[std::size_t(it->first)] >= n) {
                target[label] = it->first;
                break;
            }
        }
    }
    std::int32_t* labels = Labels();
    const std::size_t voxels = Voxels();
    for (std::size_t i = 0; i < voxels; ++i) {
        const std::int32_t label = labels[i];
        const std::int32_t to = target[std::size_t(label)];
        if (to == label)
            continue;
        labels[i] = to < 0 ? 0 : to;
        m_values[i] = to < 0 ? 0 : intensities[std::size_t(to)];
    }
    std::size_t i = 0;
    ForEachVoxelMutable<unsigned char>(*m_source, [&](unsigned char& v) { v = m_values[i++]; });
    const int left = Compact();
    if (verbose)
        std::cerr << "A total of " << left << " regions left!\n";
}

int PvRegion::Compact() {
    Reset();
    if (!labelMap.data)
        return 0;
    std::int32_t* labels = Labels();
    const std::size_t voxels = Voxels();
    // Old label -> new label, by first appearance; labels are below the voxel count + 1.
    std::vector<std::int32_t> renumber;
    std::int32_t count = 0;
    for (std::size_t i = 0; i < voxels; ++i) {
        const auto old = std::size_t(labels[i]);
        if (old >= renumber.size())
            renumber.resize(old + 1, -1);
        if (renumber[old] < 0)
            renumber[old] = count++;
        labels[i] = renumber[old];
    }
    sizes.assign(std::size_t(count), 0);
    intensities.assign(std::size_t(count), 0);
    adjacency.assign(std::size_t(count), {});
    for (std::size_t i = 0; i < voxels; ++i) {
        ++sizes[std::size_t(labels[i])];
        intensities[std::size_t(labels[i])] = m_values[i];
        CollectAdjacency(i);
    }
    SortAdjacency();
    return count;
}

} // namespace pixvat
