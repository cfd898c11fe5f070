// Skarp's model builder on the one mesh pipeline, and its OIF writer.
#include "skarp/mdlModel.h"

#include "platform/SafeSave.h"
#include "stadium/binaryOps.h"
#include "stadium/meshPipeline.h"

#include <cmath>

namespace skarp {

namespace mp = stadium::meshPipeline;
using stadium::OIFVertex;

// A linear search by exact name; a missing name also gives 0, which looks the same as texture 0.
std::int32_t FindMaterialTexture(const stadium::mdl3DS::Model3DS& model,
                                 std::string_view materialName) {
    for (const auto& material : model.materials) {
        if (material.name == materialName)
            return material.textureIndex;
    }
    return 0;
}

float VectorLength(const OIFVertex& vertex) {
    return static_cast<float>(mp::vectorLength(vertex.x, vertex.y, vertex.z));
}

stadium::GamePoint skarpPoint(float x, float y, float z) {
    // The 3DS y and z axes swap; no sign changes.
    return {100.0f * x, 100.0f * z, 100.0f * y};
}

// gather3DS joins all meshes with the axis map and the atlas callback; with optimise, the shading,
// snapping and welding then work in place on mesh.vertices, and the unoptimised triangle list
// stays in out.
bool BuildModel(SkarpModel& out, const BuildInputs& in, bool optimise) {
    const AtlasSettings& s = in.settings;
    mp::GatherOptions gather;
    gather.axisMap = skarpPoint;
    gather.colour = 0xFFD0D0DA;
    // Called for each mesh with that mesh's vertices, so every mesh is placed in the rectangle of
    // its own material's texture.
    gather.remapTexture = [&](const stadium::mdl3DS::Mesh3DS& mesh, std::span<OIFVertex> vs) {
        const std::int32_t t = FindMaterialTexture(in.model, mesh.materialName);
        // An index the table does not have (no textures at all) leaves the rectangle empty.
        AtlasTexture none;
        // An index outside the used part of the table falls back to a default-constructed entry.
        const AtlasTexture& r = t >= 0 && static_cast<std::size_t>(t) < in.table.used()
                                    ? in.table.atlasTextures[static_cast<std::size_t>(t)]
                                    : none;
        // Differences as 32-bit integers, the rest in double precision, stored as floats.
        const std::int64_t width = std::int64_t(r.Right) - r.Left;
        const std::int64_t height = std::int64_t(r.Bottom) - r.Top;
        const auto dw = static_cast<double>(static_cast<std::int32_t>(width));
        const auto dh = static_cast<double>(static_cast<std::int32_t>(height));
        for (OIFVertex& v : vs) {
            float u = v.u, w = v.v;
            // The flips act on the 0–1 coordinates before placing, so they mirror within the
            // texture's own rectangle.
            if (s.FlipU == 1)
                u = 1.0f - u;
            if (s.FlipV == 1)
                w = 1.0f - w;
            // For example, u 0.5 in a rectangle with Left 100 and Right 300 on a 1024-wide atlas
            // gives (0.5 × 200 + 100) / 1024 ≈ 0.195.
            v.u = static_cast<float>((u * dw + r.Left) / in.atlasWidth);
            v.v = static_cast<float>((w * dh + r.Top) / in.atlasHeight);
        }
    };
    mp::TriangleMesh mesh = mp::gather3DS(in.model, gather);
    out.allVertices = mesh.vertices;
    out.triIndices = mesh.triangles;
    // Cleared so that an unoptimised build never leaves welded vertices or a strip from an earlier
    // optimised one.
    out.weldedVertices.clear();
    out.stripIndices.clear();
    if (!optimise)
        return true;

    mp::Shading shading;
    shading.mode = s.Shade == 1 ? mp::Shading::Mode::Distance : mp::Shading::Mode::Flat;
    shading.flatColour = 0x006E6E6E;
    shading.singlePrecision = true;
    mp::shade(mesh.vertices, shading);
    if (s.Merge == 1) {
        // Meters become game units with the same factor 100 that skarpPoint applies to positions.
        const float r = s.MergeDist * 100.0f;
        mp::snap(mesh.vertices, static_cast<double>(r));
    }
    out.weldedVertices = mp::weld(mesh.vertices, mesh.triangles);
    out.triIndices = mesh.triangles;
    // Above the limit, stripIndices stays empty, and exportRefusal reports the model instead.
    if (out.weldedVertices.size() <= mp::kMaxStripVertices)
        out.stripIndices = mp::stripTriangles(mesh.triangles, out.weldedVertices.size());
    return true;
}

std::string exportRefusal(const SkarpModel& built) {
    if (built.weldedVertices.size() <= mp::kMaxStripVertices)
        return {};
    return "The model has " + std::to_string(built.weldedVertices.size()) +
           " distinct vertices; an OIF part holds at most 32768.\r\nNothing was written.";
}

stadium::binaryOps::Bytes oifBytes(const SkarpModel& built) {
    namespace bo = stadium::binaryOps;
    // 64 header bytes, 24 per vertex and 2 per strip index; 100 vertices and 300 indices give 64 +
    // 2400 + 600 = 3064.
    const std::size_t size = 64 + 24 * built.weldedVertices.size() + 2 * built.stripIndices.size();
    bo::Bytes bytes(size, 0);
    // Header (0-23): magic, version, file type, file size, two longs of 0, part count.
    bo::putString(bytes, 0, "OiFF", 4);
    bo::putInteger(bytes, 4, 1);
    bo::putInteger(bytes, 6, 1);
    bo::putLong(bytes, 8, static_cast<std::int32_t>(size));
    bo::putLong(bytes, 20, 1);
    // Part header (24-63): "Stadium", a NUL and twenty blanks; the tag; the two counts.
    const std::string name = std::string("Stadium") + '\0' + std::string(20, ' ');
    // 7 letters, a NUL and 20 blanks fill the 28 bytes exactly.
    bo::putString(bytes, 24, name, 28);
    bo::putString(bytes, 52, "tpxx", 4);
    bo::putLong(bytes, 56, static_cast<std::int32_t>(built.weldedVertices.size()));
    bo::putLong(bytes, 60, static_cast<std::int32_t>(built.stripIndices.size()));
    std::size_t at = 64;
    for (const OIFVertex& v : built.weldedVertices) {
        stadium::putOifVertex(bytes, at, v);
        // Each vertex takes 24 bytes, so the strip starts right after the last vertex.
        at += 24;
    }
    for (const std::int16_t index : built.stripIndices) {
        bo::putInteger(bytes, at, index);
        at += 2;
    }
    return bytes;
}

std::string WriteOIF(const SkarpModel& built, const std::filesystem::path& path) {
    const auto bytes = oifBytes(built);
    // Returns saveFileContents' answer unchanged: empty on success, else the reason.
    return platform::saveFileContents(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace skarp
