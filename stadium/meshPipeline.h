// The one mesh pipeline of every part builder: gather the meshes of a 3DS model (axis map,
// starting colour, texture remapping), shade, snap near vertices, weld identical ones and make
// one triangle strip of 16-bit indices.
#pragma once

#include "stadium/OIFFile.h"
#include "stadium/axisMap.h"
#include "stadium/mdl3DS.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace stadium::meshPipeline {

/// Strip indices are signed 16-bit, so one strip addresses at most this many vertices.
constexpr std::size_t kMaxStripVertices = 32768;

/// Vertices and a triangle list into them (three vertex numbers per triangle).
struct TriangleMesh {
    std::vector<OIFVertex> vertices;
    std::vector<std::uint32_t> triangles;
};

/// A 3DS point in game axes and units.
using AxisMap = GamePoint (*)(float x, float y, float z);

/// How gather3DS turns the model's meshes into one vertex list.
struct GatherOptions {
    AxisMap axisMap = gamePointFrom3ds;
    /// Colour of every gathered vertex (shading may replace it later).
    std::uint32_t colour = 0;
    /// When set, called once per mesh with that mesh's gathered vertices, whose u and v hold the
    /// mesh's texture coordinates as stored (0, 0 where the mesh has none): a builder that
    /// places textures on an atlas remaps them here.
    std::function<void(const mdl3DS::Mesh3DS& mesh, std::span<OIFVertex> vertices)> remapTexture;
};

/// Every mesh of the model in order: one vertex per 3DS vertex, three vertex numbers per face
/// (offset by the vertices gathered before the mesh). Faces that name a vertex the mesh does not
/// have are left out. The meshes' local matrices are not applied.
TriangleMesh gather3DS(const mdl3DS::Model3DS& model, const GatherOptions& options = {});

/// sqrt(x² + y² + z²) in double precision.
double vectorLength(float x, float y, float z);

/// How vertices are coloured before welding.
struct Shading {
    enum class Mode {
        Keep,     // the gathered colours stay
        Flat,     // every vertex gets flatColour
        Distance, // grey by distance from the origin: 240 there, 30 at the farthest vertex
    };
    Mode mode = Mode::Distance;
    std::uint32_t flatColour = 0x006E6E6E;
    /// Distances and their ratio in 32-bit floats (Skarp's builder), not in double precision.
    bool singlePrecision = false;
};

/// Colours the vertices. Distance shading gives grey s = 240 - 210 d / dmax, rounded half to
/// even, as 0xFF000000 + s * 0x010101; when every vertex lies at the origin s is 240.
void shade(std::span<OIFVertex> vertices, const Shading& shading);

/// Snaps near vertices together, in vertex order: for each vertex i, every later vertex j whose
/// x, y and z each differ from i's (as a 32-bit float difference) by strictly less than the
/// distance takes i's position (colour, u and v stay). Moved vertices carry their new position
/// into later comparisons. A distance that is not above 0 moves nothing. Runs in about linear
/// time on a grid.
void snap(std::span<OIFVertex> vertices, double distance);

/// The distinct vertices in order of first occurrence (x, y, z, u, v equal as floats, colour
/// equal in all 32 bits; a vertex with a NaN equals nothing); every triangle entry below the
/// vertex count is renumbered into that list. Linear time.
std::vector<OIFVertex> weld(std::span<const OIFVertex> vertices,
                            std::span<std::uint32_t> triangles);

/// Removes the triangles that name a vertex number not below vertexCount; returns how many.
std::size_t dropInvalidTriangles(std::vector<std::uint32_t>& triangles, std::size_t vertexCount);

/// One triangle strip (degenerate triangles join its pieces; every triangle keeps its winding)
/// over the triangles, through the tri-strip calls. Triangles with a vertex number not below
/// vertexCount are left out; vertexCount is at most kMaxStripVertices.
std::vector<std::int16_t> stripTriangles(std::span<const std::uint32_t> triangles,
                                         std::size_t vertexCount);

/// What buildStrip does after gathering.
struct BuildOptions {
    Shading shading;
    /// Snapping distance in game units; none snaps nothing.
    std::optional<double> snapDistance;
};

/// The welded vertices and the strip over them.
struct StripMesh {
    std::vector<OIFVertex> vertices;
    std::vector<std::int16_t> strip;
    /// More distinct vertices than a strip can address: no strip was made.
    bool tooManyVertices() const { return vertices.size() > kMaxStripVertices; }
};

/// Shades and snaps the mesh's vertices in place, welds them (renumbering mesh.triangles into
/// the welded list) and strips the triangles; see StripMesh::tooManyVertices for the one
/// failure.
StripMesh buildStrip(TriangleMesh& mesh, const BuildOptions& options);

} // namespace stadium::meshPipeline
