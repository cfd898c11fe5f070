// The crowd generator: rows of upright crowd quads filling a block of a stand, and the four
// crowd parts of one side that a list of crowd quads is spread over.
#pragma once

#include "stadium/OIFFile.h"
#include "stadium/myOps.h"

#include <cstdint>
#include <vector>

namespace stadium::CrowdModule {

/// The colour of every generated row corner.
constexpr std::uint32_t kCrowdColour = 0xFFD0D0DA;

/// Fills a block with rows of crowd quads. The block's front edge runs from corner 1 (right) to
/// corner 2 (left), its back edge from corner 0 to corner 3; rows start on the front edge and
/// step toward the back. With spacing not 0, rows becomes the horizontal depth of the left side
/// (corner 2 to 3) divided by spacing, rounded up (at least 1); with spacing 0 the given rows
/// is used. Each row stands rowHeight high (corners 0 and 3 above 1 and 2, v 0 at the top and 1
/// at the bottom) and repeats the texture once per textureWidth of its length from a random
/// start, mirrored on odd rows. A row count below 1, or one beyond 16 bits (rows becomes 0),
/// gives no rows.
/// The number of rows makeCrowdRows fills the block with: with spacing not 0 the horizontal
/// depth of the left side (corner 2 to 3) over spacing, rounded up, otherwise rows. A count
/// below 1 or above 32,767 is one the generator makes no rows for.
long crowdRowCount(const Quad& block, long rows, float spacing);

std::vector<Quad> makeCrowdRows(const Quad& block, std::int16_t& rows, float rowHeight,
                                float textureWidth, float spacing,
                                myOps::RandomSource& random = myOps::runRandomSource());

/// Appends four crowd parts "Part n [rwh0]" to "[rwh3]" (home) or "[rwa0]" to "[rwa3]" to the
/// model, spreads the quads over them at random (1/6, 1/3, 1/3, 1/6), each quad a strip of its
/// corners 1, 0, 2, 3, and then merges the crowd parts that share a tag. A quad whose part
/// already holds 32,768 vertices starts a further part with the same tag.
void makeCrowdParts(OIFFile& model, const std::vector<Quad>& quads, bool home,
                    myOps::RandomSource& random = myOps::runRandomSource());

} // namespace stadium::CrowdModule
