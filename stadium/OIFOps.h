// Operations that build and combine the parts of an OIF model: a new empty model, appending a
// part, quads to a strip part, joining two parts and merging parts that share a texture.
#pragma once

#include "stadium/OIFFile.h"
#include "stadium/Project.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace stadium::OIFOps {

/// Strip indices are signed 16-bit, so one part addresses at most this many vertices.
constexpr std::int32_t kMaxPartVertices = 32768;

/// A model with fileType "OIF1", magic "OiFF", version 1, type 1, no parts and no trailer.
OIFFile newEmptyOif();

/// Appends the part (a copy, or the part itself when moved in) after the model's partCount parts
/// and raises partCount by 1. Returns the model, which it changed in place.
OIFFile& appendOifPart(OIFPart part, OIFFile& model);

/// An unnamed part with the polygon part's tag: each quad gives its corners 1, 0, 2, 3 as four
/// vertices, and the quads are one strip of 6n - 2 indices (0 1 2 3 3 4 4 5 6 7 ...).
/// A polygon part without quads gives a part without vertices.
OIFPart quadsToOifPart(const PolygonPart& polygonPart);

/// A followed by B in one strip (A's name and texture), B's triangles keeping their facing;
/// nullopt when the result would address more than kMaxPartVertices vertices.
std::optional<OIFPart> mergeOifParts(const OIFPart& a, const OIFPart& b);

/// Merges every later part with the same texture (all four characters) into the first part of
/// its group, in model order; with crowdOnly only textures beginning "rw" are merged. A part
/// that would take its group past kMaxPartVertices stays a separate part. Returns the model,
/// which it changed in place.
OIFFile& mergePartsWithSameTexture(OIFFile& model, bool crowdOnly);

/// Appends one vertex after the part's vertexCount vertices and raises vertexCount by 1.
void addPartVertex(OIFPart& part, const OIFVertex& vertex);
/// Appends one strip index after the part's indexCount indices and raises indexCount by 1.
void addPartIndex(OIFPart& part, std::int16_t index);
/// Appends the quad's corners 1, 0, 2, 3 as four vertices and continues the part's strip over
/// them: 0 1 2 3 in a part without indices, otherwise the last index, the first new vertex and
/// the four new vertices. On a strip of an even index count (every strip of quads) the quad
/// keeps its facing.
void addPartQuad(OIFPart& part, const Quad& quad);

/// Converts a game ".o" file to an OIF file with Brindle. Shows "Brindle has not been installed
/// properly!" when the registry names no Brindle folder, "Invalid O File" when the ".o" file is
/// missing or no regular file, "The OIF file X is the O file itself. Nothing was converted." when
/// both name one file, and "Failed, Status log: " with Brindle's progress text when the
/// conversion failed. True only when the OIF file was made.
bool convertOToOif(const std::filesystem::path& oFile, const std::filesystem::path& oifFile);
/// Converts an OIF file to a game ".o" file with Brindle; the same checks ("Invalid OIF File",
/// "The O file X is the OIF file itself. Nothing was converted."), and "No O file has been
/// made!" (title "Brindle") when the conversion failed. True only when the ".o" file was made.
bool convertOifToO(const std::filesystem::path& oifFile, const std::filesystem::path& oFile);

} // namespace stadium::OIFOps
