// The triangle stripper behind the four calls of the tri-strip library that the model builders
// use: triangles in, one strip out, joined with degenerate triangles.
#pragma once

#include <cstdint>

namespace stadium::triStrip {

/// Names the strip that StripTriangles made until CleanUpData releases it; 0 is no strip.
using StripHandle = std::int32_t;

/// Turns triangleCount triangles (three 16-bit vertex numbers each, read unsigned; every number
/// already checked against the vertex count by the caller) into one triangle strip whose
/// triangles, read with alternating winding and without the degenerate ones, are the
/// non-degenerate input triangles with their facing. Returns the handle of the result.
StripHandle StripTriangles(std::int32_t triangleCount, const std::int16_t* triangleList);
/// Number of indices in the strip; 0 for an unknown handle.
std::int32_t GetTriStripCount(StripHandle handle);
/// Copies the strip's GetTriStripCount indices to strip.
void GetTriStripData(StripHandle handle, std::int16_t* strip);
/// Releases the strip; the handle is unknown afterwards.
void CleanUpData(StripHandle handle);

} // namespace stadium::triStrip
