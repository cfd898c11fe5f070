// The stadium importer's texture tables and part builders.
#include "pitchwright/model/skarpOps.h"

#include "pitchwright/model/meshPipeline.h"
#include "platform/Platform.h"

#include <algorithm>
#include <system_error>

namespace pitchwright::skarpOps {

namespace {

constexpr std::uint32_t kGatherColour = 0xFFD0D0DA;

bool regularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

/// The file a texture name stands for: the exact name, else the first file in name order
/// that differs from it only in letter case. Empty when there is none.
std::filesystem::path findTextureFile(const std::string& folder, const std::string& name) {
    const std::filesystem::path exact(folder + name);
    if (regularFile(exact))
        return exact;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return {};
    std::error_code error;
    std::filesystem::path best;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
         !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (sameIgnoringCase(entry, name) && regularFile(it->path()) &&
            (best.empty() || entry < best.filename().string()))
            best = it->path();
    }
    return best;
}

std::optional<std::filesystem::path> askForFile(const std::string& name, const std::string& texPath,
                                                const std::string& previous) {
    platform::FileRequest request;
    // The blank before the pattern is how the importer always wrote it.
    request.filters = {{"All (*.*)", " *.*"}};
    request.filterIndex = 1;
    request.title = "Select file for " + name;
    request.initialFolder = texPath;
    request.fileName = previous;
    request.flags = platform::kOfnFileMustExist | platform::kOfnHideReadOnly;
    const auto answer = platform::current().openFile(request);
    if (!answer)
        return std::nullopt;
    return answer->path;
}

/// The rectangle of entry t, or an empty one when the table has no such entry.
skarp::AtlasTexture textureAt(const skarp::AtlasTable& table, std::int64_t t) {
    if (t < 0 || static_cast<std::size_t>(t) >= table.used())
        return {};
    return table.atlasTextures[static_cast<std::size_t>(t)];
}

void flipAndRemap(OIFVertex& vertex, const ImporterState& state, const skarp::AtlasTexture& tex,
                  const BuildContext& context) {
    if (state.settings.FlipU == 1)
        vertex.u = 1 - vertex.u;
    if (state.settings.FlipV == 1)
        vertex.v = 1 - vertex.v;
    remapToAtlas(vertex.u, vertex.v, tex, context.atlasWidth, context.atlasHeight);
}

/// Shades, merges, welds and strips the gathered mesh into the named part.
std::optional<OIFPart> finishPart(meshPipeline::TriangleMesh& mesh, const ImporterState& state,
                                  const BuildContext& context) {
    meshPipeline::BuildOptions options;
    options.shading.mode = state.settings.Shade == 1 ? meshPipeline::Shading::Mode::Distance
                                                     : meshPipeline::Shading::Mode::Flat;
    options.shading.singlePrecision = true;
    if (state.settings.Merge == 1)
        options.snapDistance = static_cast<double>(state.settings.MergeDist * 100.0f);
    meshPipeline::StripMesh built = meshPipeline::buildStrip(mesh, options);
    if (built.tooManyVertices()) {
        platform::current().messageBox("Pitchwright",
                                       "The model cannot be imported: it has " +
                                           std::to_string(built.vertices.size()) +
                                           " different vertices, and one part can hold at most " +
                                           std::to_string(meshPipeline::kMaxStripVertices) + ".",
                                       platform::Icon::Exclamation, platform::Buttons::Ok);
        return std::nullopt;
    }
    OIFPart part;
    const std::string tag = slotTag(context.slotText);
    part.texture = tag;
    part.name = partName(context.partCount, tag);
    part.vertexCount = static_cast<std::int32_t>(built.vertices.size());
    part.indexCount = static_cast<std::int32_t>(built.strip.size());
    part.vertices = std::move(built.vertices);
    part.indices = std::move(built.strip);
    return part;
}

} // namespace

ImporterState& importerState() {
    static ImporterState state;
    return state;
}

skarp::AtlasSettings importerDefaults(bool ravSource) {
    return {0, static_cast<std::int16_t>(ravSource ? 0 : 1), 1, 0, 0.5f};
}

skarp::AtlasSettings readImporterSettings(bool ravSource) {
    return skarp::readAtlasSettings(kSettingsTitle, importerDefaults(ravSource));
}

bool loadTextureNames(const std::vector<std::string>& names, std::vector<std::int32_t>& indices,
                      const std::string& texPath, skarp::AtlasTable& table,
                      const PictureLoader& load) {
    table.clear();
    indices.resize(names.size(), 0);
    std::string previous;
    for (std::size_t m = 0; m < names.size(); ++m) {
        const std::string& name = names[m];
        if (name.empty())
            continue;
        const std::size_t used = table.used();
        std::size_t found = used;
        for (std::size_t k = 0; k < used && found == used; ++k) {
            if (table.atlasTextures[k].Name == name)
                found = k;
        }
        if (found < used) {
            indices[m] = static_cast<std::int32_t>(found);
            continue;
        }
        skarp::AtlasTexture entry;
        entry.Name = name;
        std::filesystem::path file = findTextureFile(texPath, name);
        bool missing = file.empty();
        // A missing file is asked for; so is one that is no loadable picture, after saying so.
        for (;;) {
            if (missing) {
                const auto chosen = askForFile(name, texPath, previous);
                if (!chosen)
                    return false;
                file = *chosen;
                previous = file.filename().string();
            }
            entry.Picture = load ? load(file) : nullptr;
            if (entry.Picture)
                break;
            platform::current().messageBox("Pitchwright",
                                           "The file " + file.string() +
                                               " is not a picture that can be loaded.",
                                           platform::Icon::Exclamation, platform::Buttons::Ok);
            missing = true;
        }
        entry.Path = file.string();
        indices[m] = static_cast<std::int32_t>(used);
        table.add(std::move(entry));
    }
    if (table.used() == 0) {
        platform::current().messageBox("Pitchwright", "There are no textures in this 3ds file!",
                                       platform::Icon::Critical, platform::Buttons::Ok);
        return false;
    }
    return true;
}

bool LoadTextures3DS(mdl3DS::Model3DS& model, ImporterState& state, const PictureLoader& load) {
    std::vector<std::string> names;
    std::vector<std::int32_t> indices;
    for (const auto& material : model.materials) {
        names.push_back(material.textureFile);
        indices.push_back(material.textureIndex);
    }
    const bool complete = loadTextureNames(names, indices, state.texturePath, state.table, load);
    for (std::size_t m = 0; m < model.materials.size(); ++m)
        model.materials[m].textureIndex = indices[m];
    return complete;
}

bool LoadTexturesRAV(RavDocument& document, ImporterState& state, const PictureLoader& load) {
    std::vector<std::string> names;
    std::vector<std::int32_t> indices;
    std::vector<RavOrder*> entries;
    for (auto& object : document.objects) {
        if (object.textures.size() != 1 || object.textureCount != 1 ||
            object.textures[0].name.empty())
            continue;
        names.push_back(object.textures[0].name + ".bmp");
        indices.push_back(object.textures[0].textureIndex);
        entries.push_back(&object.textures[0]);
    }
    const bool complete = loadTextureNames(names, indices, state.texturePath, state.table, load);
    for (std::size_t k = 0; k < entries.size(); ++k)
        entries[k]->textureIndex = static_cast<std::int16_t>(indices[k]);
    return complete;
}

std::int32_t FindMaterialTexture(const mdl3DS::Model3DS& model, std::string_view name) {
    for (const auto& material : model.materials) {
        if (material.name == name)
            return material.textureIndex;
    }
    return 0;
}

void remapToAtlas(float& u, float& v, const skarp::AtlasTexture& texture, int width, int height) {
    const auto spanX = static_cast<std::int32_t>(texture.Right - texture.Left);
    const auto spanY = static_cast<std::int32_t>(texture.Bottom - texture.Top);
    u = static_cast<float>((texture.Left + static_cast<double>(u) * spanX) / width);
    v = static_cast<float>((texture.Top + static_cast<double>(v) * spanY) / height);
}

std::optional<OIFPart> BuildPart3DS(const mdl3DS::Model3DS& model, const ImporterState& state,
                                    const BuildContext& context) {
    platform::ProgressScope progress("Processing 3ds file...");
    meshPipeline::GatherOptions gather;
    gather.colour = kGatherColour;
    gather.remapTexture = [&](const mdl3DS::Mesh3DS& mesh, std::span<OIFVertex> vertices) {
        const auto texture = textureAt(state.table, FindMaterialTexture(model, mesh.materialName));
        for (auto& vertex : vertices)
            flipAndRemap(vertex, state, texture, context);
    };
    meshPipeline::TriangleMesh mesh = meshPipeline::gather3DS(model, gather);
    return finishPart(mesh, state, context);
}

std::optional<OIFPart> BuildPartRAV(RavDocument& document, const ImporterState& state,
                                    const BuildContext& context) {
    platform::ProgressScope progress("Processing RAV file...");
    RAVOps::fixRowHeights(document);
    std::size_t vertexTotal = 0;
    std::size_t textureTotal = 0;
    for (const auto& object : document.objects) {
        vertexTotal += object.vertices.size();
        textureTotal += object.textures.size();
    }
    // Quad i writes entries 4i to 4i + 3, so the list holds at least four per object.
    meshPipeline::TriangleMesh mesh;
    mesh.vertices.resize(std::max(vertexTotal, 4 * document.objects.size()));
    mesh.triangles.assign(6 * textureTotal, 0);
    static constexpr float kCornerU[4] = {0, 1, 1, 0};
    static constexpr float kCornerV[4] = {1, 1, 0, 0};
    std::size_t next = 0;
    for (std::size_t i = 0; i < document.objects.size(); ++i) {
        const RavObject& object = document.objects[i];
        if (object.textures.size() != 1 || object.vertices.size() != 4)
            continue;
        const auto texture = textureAt(state.table, object.textures[0].textureIndex);
        const auto base = static_cast<std::uint32_t>(4 * i);
        for (const std::uint32_t offset : {0u, 1u, 2u, 0u, 2u, 3u})
            mesh.triangles[next++] = base + offset;
        for (std::size_t j = 0; j < 4; ++j) {
            OIFVertex vertex = object.vertices[j];
            vertex.colour = kGatherColour;
            vertex.u = kCornerU[j];
            vertex.v = kCornerV[j];
            flipAndRemap(vertex, state, texture, context);
            mesh.vertices[base + j] = vertex;
        }
    }
    return finishPart(mesh, state, context);
}

std::string slotTag(std::string_view slotText) {
    std::string tag(slotText.substr(0, 4));
    tag.resize(4, ' ');
    return tag;
}

std::string partName(std::int32_t partCount, std::string_view tag) {
    std::string name = "Part ";
    name += std::to_string(partCount);
    name += " [";
    name += tag;
    name += ']';
    name.resize(28, ' ');
    return name;
}

} // namespace pitchwright::skarpOps
