// The 3DS reader: walks the chunk tree of a 3DS file held in memory and keeps materials and
// meshes; every other chunk is skipped by its length.
#include "stadium/mdl3DS.h"

#include "platform/Platform.h"
#include "stadium/OIFOps.h"
#include "stadium/meshPipeline.h"
#include "stadium/usedCount.h"

#include <algorithm>
#include <optional>
#include <string>

namespace stadium::mdl3DS {

namespace {

using binaryOps::ByteView;

// Chunk ids of the 3DS format that the reader acts on.
enum : std::uint16_t {
    kPrimary = 0x4D4D,
    kVersion = 0x0002,
    kEdit3ds = 0x3D3D,
    kKeyf3ds = 0xB000,
    kMeshVersion = 0x3D3E,
    kMaterial = 0xAFFF,
    kNamedObject = 0x4000,
    kMatName = 0xA000,
    kMatTexmap = 0xA200,
    kMatTexflnm = 0xA300,
    kObjMesh = 0x4100,
    kMeshVertices = 0x4110,
    kMeshTexVert = 0x4140,
    kMeshXfmatrix = 0x4160,
    kMeshFaces = 0x4120,
    kMeshMater = 0x4130,
};

constexpr std::size_t kHeaderSize = 6; // id (2 bytes), length (4 bytes)

std::uint16_t u16At(ByteView bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(binaryOps::getInteger(bytes, offset));
}

// Walks the chunk tree. Every handler gets its chunk's data as [begin, end), where end never
// lies past the parent's end or the file's end; whatever breaks that rule ends the loop that
// met it and marks the file damaged.
class Walker {
public:
    Walker(ByteView bytes, Model3DS& model) : m_bytes(bytes), m_model(model) {}

    void readPrimary(std::size_t length) {
        // The main chunk's length bounds the top level; a length past the file's end is caught
        // by the first sub-chunk that reaches past it.
        if (length < kHeaderSize) {
            m_damaged = true;
            return;
        }
        forEachChunk(kHeaderSize, std::min<std::size_t>(length, m_bytes.size()),
                     length > m_bytes.size(), [&](const Chunk3DS& chunk, Span data) {
                         if (chunk.id == kEdit3ds)
                             readEdit(data);
                         // VERSION and KEYF3DS hold nothing the model keeps.
                     });
    }

    bool damaged() const { return m_damaged; }

private:
    struct Span {
        std::size_t begin, end;
        std::size_t size() const { return end - begin; }
    };

    // Runs the handler on every sub-chunk in [begin, end). A header that does not fit, a length
    // below the header's size or one reaching past end stops the loop. cutShort says that end
    // was clipped to the file's end, so the parent itself is incomplete.
    template <class Handler>
    void forEachChunk(std::size_t begin, std::size_t end, bool cutShort, Handler&& handler) {
        Reader3DS reader{m_bytes.first(end), begin};
        while (reader.offset < end) {
            if (end - reader.offset < kHeaderSize) {
                m_damaged = true;
                return;
            }
            const Chunk3DS chunk = read3DSChunkHeader(reader);
            if (chunk.length < kHeaderSize || chunk.length > end - chunk.start) {
                m_damaged = true;
                return;
            }
            handler(chunk, Span{reader.offset, chunk.start + chunk.length});
            // Go on at the chunk's end, also after the lists and numbers that a handler read:
            // bytes a chunk holds beyond its data are never taken for the next header.
            skip3DSChunk(reader, chunk);
        }
        if (cutShort)
            m_damaged = true;
    }

    template <class Handler>
    void forEachChunk(Span data, Handler&& handler) {
        forEachChunk(data.begin, data.end, false, handler);
    }

    // A zero-terminated text at the start of the data; the span then begins after its 0.
    std::string text(Span& data) {
        Reader3DS reader{m_bytes.first(data.end), data.begin};
        std::string s = readCString(reader);
        if (reader.offset > data.end) {
            // No 0 before the chunk's end: the text is cut, and nothing follows it.
            m_damaged = true;
            reader.offset = data.end;
        }
        data.begin = reader.offset;
        return s;
    }

    // How many records of the given size the chunk holds after its 16-bit count (read
    // unsigned); a count beyond the data is cut to what is there.
    std::size_t listCount(Span& data, std::size_t recordSize) {
        if (data.size() < 2) {
            m_damaged = true;
            data.begin = data.end;
            return 0;
        }
        const std::size_t count = u16At(m_bytes, data.begin);
        data.begin += 2;
        const std::size_t fits = data.size() / recordSize;
        if (count > fits) {
            m_damaged = true;
            return fits;
        }
        return count;
    }

    float single(std::size_t offset) const { return binaryOps::getSingle(m_bytes, offset); }

    void readEdit(Span data) {
        forEachChunk(data, [&](const Chunk3DS& chunk, Span sub) {
            if (chunk.id == kMaterial)
                readMaterial(sub);
            else if (chunk.id == kNamedObject)
                readNamedObject(sub);
            // MESH_VERSION is read and discarded: nothing to keep.
        });
    }

    void readMaterial(Span data) {
        m_material = Material3DS{};
        forEachChunk(data, [&](const Chunk3DS& chunk, Span sub) {
            if (chunk.id == kMatName) {
                m_material.name = text(sub);
            } else if (chunk.id == kMatTexmap) {
                forEachChunk(sub, [&](const Chunk3DS& mapChunk, Span mapData) {
                    if (mapChunk.id == kMatTexflnm)
                        m_material.textureFile = text(mapData);
                });
            }
        });
        m_model.materials.push_back(m_material);
        ++m_model.materialCount;
    }

    void readNamedObject(Span data) {
        m_mesh = Mesh3DS{};
        m_mesh.name = text(data);
        forEachChunk(data, [&](const Chunk3DS& chunk, Span sub) {
            if (chunk.id == kObjMesh)
                readMesh(sub);
        });
    }

    void readMesh(Span data) {
        forEachChunk(data, [&](const Chunk3DS& chunk, Span sub) {
            switch (chunk.id) {
            case kMeshVertices:
                readVertices(sub);
                break;
            case kMeshTexVert:
                readTexVerts(sub);
                break;
            case kMeshXfmatrix:
                readMatrix(sub);
                break;
            case kMeshFaces:
                readFaces(sub);
                break;
            default:
                break; // MESH_COLOR_IND and everything else
            }
        });
        dropBrokenFaces();
        m_model.meshes.push_back(m_mesh);
        ++m_model.meshCount;
    }

    void readVertices(Span data) {
        const std::size_t n = listCount(data, 12);
        m_mesh.vertices.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = data.begin + 12 * i;
            m_mesh.vertices[i] = {single(at), single(at + 4), single(at + 8)};
        }
        m_mesh.vertexCount = static_cast<std::int32_t>(n);
    }

    void readTexVerts(Span data) {
        const std::size_t n = listCount(data, 8);
        m_mesh.texVerts.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = data.begin + 8 * i;
            m_mesh.texVerts[i] = {single(at), single(at + 4)};
        }
        m_mesh.texVertCount = static_cast<std::int32_t>(n);
    }

    void readMatrix(Span data) {
        m_mesh.matrix = {};
        const std::size_t n = std::min<std::size_t>(12, data.size() / 4);
        if (n < 12)
            m_damaged = true;
        for (std::size_t i = 0; i < n; ++i)
            m_mesh.matrix[i] = single(data.begin + 4 * i);
    }

    void readFaces(Span data) {
        const std::size_t n = listCount(data, 8);
        m_mesh.faces.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = data.begin + 8 * i;
            m_mesh.faces[i] = {
                binaryOps::getInteger(m_bytes, at), binaryOps::getInteger(m_bytes, at + 2),
                binaryOps::getInteger(m_bytes, at + 4), binaryOps::getInteger(m_bytes, at + 6)};
        }
        m_mesh.faceCount = static_cast<std::int32_t>(n);
        // The face groups follow the face list.
        data.begin += 8 * n;
        forEachChunk(data, [&](const Chunk3DS& chunk, Span sub) {
            // Every group overwrites the name: the mesh keeps its last group's material.
            if (chunk.id == kMeshMater)
                m_mesh.materialName = text(sub);
        });
    }

    // Faces are checked once the whole mesh is read, so that the order of its sub-chunks does
    // not matter. Indices are stored unsigned.
    void dropBrokenFaces() {
        const auto vertexCount = static_cast<std::size_t>(m_mesh.vertexCount);
        const auto broken = [vertexCount](const Face3DS& f) {
            return static_cast<std::uint16_t>(f.a) >= vertexCount ||
                   static_cast<std::uint16_t>(f.b) >= vertexCount ||
                   static_cast<std::uint16_t>(f.c) >= vertexCount;
        };
        const auto removed = std::erase_if(m_mesh.faces, broken);
        if (removed > 0) {
            m_damaged = true;
            m_mesh.faceCount = static_cast<std::int32_t>(m_mesh.faces.size());
        }
    }

    ByteView m_bytes;
    Model3DS& m_model;
    Mesh3DS m_mesh;         // the mesh being read
    Material3DS m_material; // the material being read
    bool m_damaged = false;
};

void message(const ReadOptions& options, std::string_view text, platform::Icon icon) {
    platform::current().messageBox(options.title, text, icon, platform::Buttons::Ok);
}

} // namespace

std::string readCString(Reader3DS& reader) {
    const std::size_t size = reader.bytes.size();
    std::size_t end = std::min(reader.offset, size);
    while (end < size && reader.bytes[end] != 0)
        ++end;
    std::string s(reinterpret_cast<const char*>(reader.bytes.data()) +
                      std::min(reader.offset, size),
                  reinterpret_cast<const char*>(reader.bytes.data()) + end);
    reader.offset = end + 1;
    return s;
}

Chunk3DS read3DSChunkHeader(Reader3DS& reader) {
    Chunk3DS chunk;
    chunk.start = static_cast<std::uint32_t>(reader.offset);
    if (reader.offset > reader.bytes.size() || reader.bytes.size() - reader.offset < kHeaderSize) {
        reader.offset = reader.bytes.size();
        return chunk;
    }
    chunk.id = u16At(reader.bytes, reader.offset);
    chunk.length = static_cast<std::uint32_t>(binaryOps::getLong(reader.bytes, reader.offset + 2));
    reader.offset += kHeaderSize;
    return chunk;
}

void skip3DSChunk(Reader3DS& reader, const Chunk3DS& chunk) {
    reader.offset = static_cast<std::size_t>(chunk.start) + chunk.length;
}

bool read3DSBytes(ByteView bytes, Model3DS& model, const ReadOptions& options) {
    // Chunk offsets and lengths are 32-bit: nothing past 4 GB can belong to the file.
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), 0xFFFFFFFFu));
    if (options.clearFirst)
        model = Model3DS{};
    std::optional<platform::ProgressScope> progress;
    if (options.showProgress)
        progress.emplace("Loading 3ds file...");

    Reader3DS reader{bytes, 0};
    const Chunk3DS primary = read3DSChunkHeader(reader);
    if (primary.id != kPrimary) {
        // Take the progress window down first, so that the message is not hidden behind it.
        progress.reset();
        message(options, "not a valid 3ds file!", platform::Icon::None);
        return false;
    }
    Walker walker(bytes, model);
    walker.readPrimary(primary.length);
    progress.reset();
    if (walker.damaged())
        message(options, "The 3ds file is damaged. Only the parts that could be read were loaded.",
                platform::Icon::Exclamation);
    return true;
}

bool read3DS(const std::filesystem::path& path, Model3DS& model, const ReadOptions& options) {
    // The main chunk's length is an unsigned 32-bit count of the whole file's bytes.
    constexpr std::uintmax_t kMax3dsFileSize = UINT32_MAX;
    bool tooLarge = false;
    const auto bytes = binaryOps::readWholeFile(path, kMax3dsFileSize, &tooLarge);
    if (!bytes) {
        if (options.clearFirst)
            model = Model3DS{};
        message(options,
                (tooLarge ? "The 3ds file is too large\r\n" : "Cannot open the 3ds file\r\n") +
                    path.string(),
                platform::Icon::Exclamation);
        return false;
    }
    return read3DSBytes(binaryOps::byteView(*bytes), model, options);
}

std::string materialTextureFile(const Model3DS& model, std::string_view materialName) {
    const std::size_t count = usedCount(model.materialCount, model.materials.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (model.materials[i].name == materialName)
            return model.materials[i].textureFile;
    }
    return {};
}

std::optional<OIFPart> convert3DSToPart(const Model3DS& model, const OIFFile& target, bool process,
                                        std::int16_t shade, std::int16_t merge,
                                        std::int32_t mergeDist) {
    std::optional<platform::ProgressScope> progress(std::in_place, "Loading 3ds file...");
    meshPipeline::TriangleMesh mesh = meshPipeline::gather3DS(model);
    if (mesh.vertices.empty())
        return std::nullopt;

    OIFPart part;
    part.name = "Part " + std::to_string(target.header.partCount);
    // No texture slot: the tag is written as four 0 bytes (the OIF reader takes it as tp00).
    part.texture = std::string(4, '\0');
    if (!process)
        return part;

    meshPipeline::BuildOptions options;
    options.shading.mode =
        shade == 1 ? meshPipeline::Shading::Mode::Distance : meshPipeline::Shading::Mode::Flat;
    if (merge == 1)
        options.snapDistance = 100.0 * static_cast<double>(mergeDist);
    meshPipeline::StripMesh built = meshPipeline::buildStrip(mesh, options);
    if (built.tooManyVertices()) {
        progress.reset();
        platform::current().messageBox("VORN Pitchwright",
                                       "The 3ds model cannot be imported: it has " +
                                           std::to_string(built.vertices.size()) +
                                           " different vertices, and one part can hold at most " +
                                           std::to_string(meshPipeline::kMaxStripVertices) + ".",
                                       platform::Icon::Exclamation, platform::Buttons::Ok);
        return std::nullopt;
    }
    part.vertexCount = static_cast<std::int32_t>(built.vertices.size());
    part.indexCount = static_cast<std::int32_t>(built.strip.size());
    part.vertices = std::move(built.vertices);
    part.indices = std::move(built.strip);
    return part;
}

bool import3DSFile(const std::filesystem::path& path, Model3DS& model, OIFFile& target) {
    read3DS(path, model);
    std::optional<OIFPart> part = convert3DSToPart(model, target, true, 1, 0, 0);
    if (!part)
        return false;
    OIFOps::appendOifPart(std::move(*part), target);
    return true;
}

} // namespace stadium::mdl3DS
