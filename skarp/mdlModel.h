// Skarp's model builder and OIF writer: the 3DS model joined into one vertex list in game
// units, its texture coordinates placed on the atlas, and for the export shaded, merged,
// welded, stripped and written as a one-part OIF file.
#pragma once

#include "skarp/AtlasSettings.h"
#include "skarp/AtlasTexture.h"
#include "stadium/OIFFile.h"
#include "stadium/axisMap.h"
#include "stadium/mdl3DS.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace skarp {

/// The builder's arrays; each call of BuildModel rebuilds them.
struct SkarpModel {
    /// Every vertex of every mesh, meshes in model order.
    std::vector<stadium::OIFVertex> allVertices;
    /// Three vertex numbers per face: into allVertices before optimising, into weldedVertices
    /// after. 32-bit, so a preview of any size never wraps.
    std::vector<std::uint32_t> triIndices;
    /// After optimising: the distinct vertices in order of first occurrence, and the strip.
    std::vector<stadium::OIFVertex> weldedVertices;
    std::vector<std::int16_t> stripIndices;
};

/// What BuildModel reads besides the 3DS model: the texture rectangles, the atlas size (same
/// units) and the settings.
struct BuildInputs {
    const stadium::mdl3DS::Model3DS& model;
    const AtlasTable& table;
    double atlasWidth;
    double atlasHeight;
    AtlasSettings settings;
};

/// The textureIndex of the first material with exactly this name; 0 when none has it.
std::int32_t FindMaterialTexture(const stadium::mdl3DS::Model3DS& model,
                                 std::string_view materialName);
/// sqrt(X² + Y² + Z²) of a vertex in double precision, as a 32-bit float.
float VectorLength(const stadium::OIFVertex& vertex);
/// Skarp's game point of a 3DS point: (100 x, 100 z, 100 y), each a 32-bit float product.
stadium::GamePoint skarpPoint(float x, float y, float z);

/// Rebuilds the arrays. Without optimise only allVertices and triIndices (the preview's
/// unshaded triangle list); with optimise also the shaded, merged and welded vertices and their
/// strip. Always true.
bool BuildModel(SkarpModel& out, const BuildInputs& in, bool optimise);

/// The refusal of an optimised model that a strip of 16-bit indices cannot address (more than
/// 32,768 welded vertices); empty when it can be written.
std::string exportRefusal(const SkarpModel& built);

/// The OIF file of the last optimised build: one part "Stadium" with the tag "tpxx".
stadium::binaryOps::Bytes oifBytes(const SkarpModel& built);
/// Writes oifBytes beside the path and renames it over the path, so a failure leaves an old
/// file intact. Empty on success, else the reason.
std::string WriteOIF(const SkarpModel& built, const std::filesystem::path& path);

} // namespace skarp
