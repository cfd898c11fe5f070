// The 3DS model records (materials with their texture files, meshes with vertices, texture
// coordinates, faces, local matrix and material) and the reader that fills them from a 3DS file.
#pragma once

#include "stadium/OIFFile.h"
#include "stadium/binaryOps.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stadium::mdl3DS {

/// A point in the file's units and axes.
struct Vertex3DS {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vertex3DS&) const = default;
};

/// A texture coordinate of the vertex with the same index.
struct TexVert3DS {
    float u = 0, v = 0;
    bool operator==(const TexVert3DS&) const = default;
};

/// A triangle: a, b, c index the mesh's vertices (stored as 16-bit values, read as unsigned);
/// flags are kept and not interpreted.
struct Face3DS {
    std::int16_t a = 0, b = 0, c = 0, flags = 0;
    bool operator==(const Face3DS&) const = default;
};

/// One triangle mesh; the counts equal the array sizes.
struct Mesh3DS {
    std::string name; // the name of the named object that holds the mesh
    std::int32_t vertexCount = 0;
    std::int32_t faceCount = 0;
    std::int32_t texVertCount = 0;
    std::vector<Vertex3DS> vertices;
    std::vector<Face3DS> faces;
    std::vector<TexVert3DS> texVerts;
    std::array<float, 12> matrix{}; // the local coordinate system exactly as stored
    std::string materialName;       // the material of the mesh's last face group
    bool operator==(const Mesh3DS&) const = default;
};

/// One material.
struct Material3DS {
    std::string name;
    std::string textureFile;       // the texture map's file name as stored; empty without a map
    std::int32_t textureIndex = 0; // not set by the reader: the atlas texture builders use it
    bool operator==(const Material3DS&) const = default;
};

/// The content of the last 3DS file read.
struct Model3DS {
    std::int32_t meshCount = 0;
    std::int32_t materialCount = 0;
    std::vector<Mesh3DS> meshes;        // in the order their mesh chunks end in the file
    std::vector<Material3DS> materials; // in file order
    bool operator==(const Model3DS&) const = default;
};

/// One chunk header: id, length of the whole chunk (the 6 header bytes included) and the
/// offset of its first header byte.
struct Chunk3DS {
    std::uint16_t id = 0;
    std::uint32_t length = 0;
    std::uint32_t start = 0;
};

/// How the two programs read: Pitchwright clears the model first and reads under the progress
/// window; Skarp reads once into its still empty model without either. The title is the caption
/// of the reader's messages.
struct ReadOptions {
    bool clearFirst = true;
    bool showProgress = true;
    std::string_view title = "VORN Pitchwright";
};
inline constexpr ReadOptions kPitchwrightRead{};
inline constexpr ReadOptions kSkarpRead{false, false, "Skarp"};

/// Reads a 3DS file into the model (Pitchwright: replacing what it held). A file that cannot be
/// opened (missing, or no regular file: a folder, pipe or device is not read), or whose first
/// chunk is not a 3DS main chunk, is reported, leaves the model empty and gives false. A damaged
/// file (a chunk length or list count that runs past its parent or the file's end, a face naming
/// a vertex the mesh does not have) keeps everything that could be read, drops the broken faces
/// and is reported once; it gives true, as a sound file does.
bool read3DS(const std::filesystem::path& path, Model3DS& model,
             const ReadOptions& options = kPitchwrightRead);
/// read3DS for a file already in memory.
bool read3DSBytes(binaryOps::ByteView bytes, Model3DS& model,
                  const ReadOptions& options = kPitchwrightRead);

/// The textureFile of the first material with exactly this name; empty text when none has it.
std::string materialTextureFile(const Model3DS& model, std::string_view materialName);

/// All meshes of the model as one new part (Pitchwright's import): game axes and units, grey
/// shading by distance from the origin when shade is 1 (otherwise flat grey 0x006E6E6E), near
/// vertices snapped together when merge is 1 (mergeDist in model units), identical vertices
/// welded, one triangle strip. The part is named "Part " and the target's part count, its
/// texture tag is four 0 characters. With process false the part gets only its name. nullopt
/// for a model without vertices, and, with a message, for one of more distinct vertices than a
/// part can address.
std::optional<OIFPart> convert3DSToPart(const Model3DS& model, const OIFFile& target, bool process,
                                        std::int16_t shade, std::int16_t merge,
                                        std::int32_t mergeDist);

/// The main window's 3DS import: reads the file into the model and appends its part to the
/// target; false when no part was added (each failure has been reported, except an empty model).
bool import3DSFile(const std::filesystem::path& path, Model3DS& model, OIFFile& target);

/// A read position in a 3DS file held in memory.
struct Reader3DS {
    binaryOps::ByteView bytes;
    std::size_t offset = 0;
};

/// The bytes from the read position up to the next 0 byte (or the end), without the 0; the
/// position moves past the 0.
std::string readCString(Reader3DS& reader);
/// The chunk header at the read position (start = that position), read little-endian; the id is
/// 0 and the length 0 when fewer than 6 bytes are left.
Chunk3DS read3DSChunkHeader(Reader3DS& reader);
/// Moves the read position to the first byte after the chunk.
void skip3DSChunk(Reader3DS& reader, const Chunk3DS& chunk);

} // namespace stadium::mdl3DS
