// Crowd rows of a block and the crowd parts they are spread over.
#include "stadium/CrowdModule.h"

#include "stadium/NumberOps.h"
#include "stadium/OIFOps.h"
#include "stadium/usedCount.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace stadium::CrowdModule {

namespace {

struct Point {
    double x = 0, y = 0, z = 0;
};

Point pointOf(const OIFVertex& v) {
    return {v.x, v.y, v.z};
}

OIFVertex rowCorner(const Point& p) {
    OIFVertex v;
    v.x = static_cast<float>(p.x);
    v.y = static_cast<float>(p.y);
    v.z = static_cast<float>(p.z);
    v.colour = kCrowdColour;
    return v;
}

} // namespace

long crowdRowCount(const Quad& block, long rows, float spacing) {
    if (spacing == 0)
        return rows;
    // The left side's horizontal depth over the spacing, rounded up. RoundToInteger rounds
    // halves toward zero after taking 0.5 off, so an exact 6 gives 5 + 1.
    const Point p2 = pointOf(block.corner[2]), p3 = pointOf(block.corner[3]);
    const Point left{p3.x - p2.x, p3.y - p2.y, p3.z - p2.z};
    const double depth = std::sqrt(left.x * left.x + left.z * left.z);
    const auto ratio = static_cast<float>(depth / spacing);
    const auto rounded = NumberOps::RoundToInteger(ratio);
    if (!rounded)
        return ratio > 0 ? 32768 : 0;
    return *rounded + 1L;
}

std::vector<Quad> makeCrowdRows(const Quad& block, std::int16_t& rows, float rowHeight,
                                float textureWidth, float spacing, myOps::RandomSource& random) {
    const Point p0 = pointOf(block.corner[0]), p1 = pointOf(block.corner[1]);
    const Point p2 = pointOf(block.corner[2]), p3 = pointOf(block.corner[3]);
    const Point right{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    const Point left{p3.x - p2.x, p3.y - p2.y, p3.z - p2.z};
    if (spacing != 0) {
        const long count = crowdRowCount(block, rows, spacing);
        rows = count > 32767 ? 0 : static_cast<std::int16_t>(count);
    }
    if (rows < 1)
        return {};

    std::vector<Quad> quads(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        // Row i stands i steps of a rows-th of each side from the front: the last row stops
        // one step short of the back edge.
        const auto along = [&](const Point& from, const Point& side) {
            return Point{from.x + side.x / rows * i, from.y + side.y / rows * i,
                         from.z + side.z / rows * i};
        };
        Quad& q = quads[static_cast<std::size_t>(i)];
        q.corner[2] = rowCorner(along(p2, left));
        q.corner[1] = rowCorner(along(p1, right));
        q.corner[3] = q.corner[2];
        q.corner[3].y = static_cast<float>(static_cast<double>(q.corner[2].y) + rowHeight);
        q.corner[0] = q.corner[1];
        q.corner[0].y = static_cast<float>(static_cast<double>(q.corner[1].y) + rowHeight);

        const OIFVertex& c1 = q.corner[1];
        const OIFVertex& c2 = q.corner[2];
        const double dy = static_cast<double>(c2.y) - c1.y;
        const double dx = static_cast<double>(c2.x) - c1.x;
        const double dz = static_cast<double>(c2.z) - c1.z;
        const auto length = static_cast<float>(std::sqrt(dy * dy + dx * dx + dz * dz));

        // A random start along the texture keeps neighbouring rows from showing the same
        // spectators in the same place; every second row runs the texture the other way.
        const double r = myOps::randomBetween(0, 1, false, random);
        // A texture width of 0 would put infinities into the model: such a row gets no span.
        const float span = textureWidth != 0 ? length / textureWidth : 0.0f;
        const auto start = static_cast<float>(r);
        const auto end = static_cast<float>(r + span);
        const bool even = i % 2 == 0;
        q.corner[2].u = q.corner[3].u = even ? start : end;
        q.corner[1].u = q.corner[0].u = even ? end : start;
        q.corner[2].v = q.corner[1].v = 1;
        q.corner[3].v = q.corner[0].v = 0;
    }
    return quads;
}

void makeCrowdParts(OIFFile& model, const std::vector<Quad>& quads, bool home,
                    myOps::RandomSource& random) {
    const std::string side = home ? "h" : "a";
    const std::size_t first = usedCount(model.header.partCount, model.parts.size());

    std::vector<OIFPart> added;
    const auto newPart = [&](int k) {
        const std::string tag = "rw" + side + std::to_string(k);
        OIFPart part;
        part.texture = tag;
        part.name = "Part " + std::to_string(first + added.size()) + " [" + tag + "]";
        added.push_back(std::move(part));
        return added.size() - 1;
    };
    std::size_t current[4];
    for (int k = 0; k < 4; ++k)
        current[k] = newPart(k);

    for (const Quad& q : quads) {
        // j is 0 or 3 with probability 1/6 each and 1 or 2 with 1/3: the draw is rounded.
        const int j = static_cast<int>(myOps::randomBetween(0, 3, true, random));
        // Strip indices are 16-bit: a full part hands its tag on to a further part.
        if (added[current[j]].vertexCount + 4 > OIFOps::kMaxPartVertices)
            current[j] = newPart(j);
        OIFOps::addPartQuad(added[current[j]], q);
    }

    for (OIFPart& part : added)
        OIFOps::appendOifPart(std::move(part), model);
    OIFOps::mergePartsWithSameTexture(model, true);
}

} // namespace stadium::CrowdModule
