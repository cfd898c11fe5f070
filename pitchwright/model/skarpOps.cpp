// The stadium importer's texture tables and part builders.
#include "pitchwright/model/skarpOps.h"

#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "skarp/SkarpCommands.h"
#include "skarp/mdlTextures.h"
#include "stadium/OIFOps.h"
#include "stadium/fileOps.h"
#include "stadium/meshPipeline.h"

#include <algorithm>

namespace pitchwright::skarpOps {

namespace {

// Every vertex a build gathers, from a 3DS model or a RAV quad, gets this one colour before the
// mesh is shaded.
constexpr std::uint32_t kGatherColour = 0xFFD0D0DA;

/// The shared table loader with the importer's message title.
constexpr skarp::TextureLoadOptions kImporterTextures{"Pitchwright", {}, true};

/// The rectangle of entry t, or an empty one when the table has no such entry.
skarp::AtlasTexture textureAt(const skarp::AtlasTable& table, std::int64_t t) {
    // Anything at or past used() counts as missing, not only past the table's capacity: with three
    // entries in use, t = 3 gives the empty rectangle.
    if (t < 0 || static_cast<std::size_t>(t) >= table.used())
        return {};
    // Returned by value, so a later change to the table does not reach a build already under way.
    return table.atlasTextures[static_cast<std::size_t>(t)];
}

void flipAndRemap(stadium::OIFVertex& vertex, const ImporterState& state,
                  const skarp::AtlasTexture& tex, const BuildContext& context) {
    if (state.settings.FlipU == 1)
        vertex.u = 1 - vertex.u;
    if (state.settings.FlipV == 1)
        vertex.v = 1 - vertex.v;
    remapToAtlas(vertex.u, vertex.v, tex, context.atlasWidth, context.atlasHeight);
}

/// Shades, merges, welds and strips the gathered mesh into the named part.
std::optional<stadium::OIFPart> finishPart(stadium::meshPipeline::TriangleMesh& mesh,
                                           const ImporterState& state,
                                           const BuildContext& context) {
    stadium::meshPipeline::BuildOptions options;
    // Shade at 1 picks distance shading; any other value, 0 included, picks flat.
    options.shading.mode = state.settings.Shade == 1
                               ? stadium::meshPipeline::Shading::Mode::Distance
                               : stadium::meshPipeline::Shading::Mode::Flat;
    options.shading.singlePrecision = true;
    if (state.settings.Merge == 1)
        options.snapDistance = static_cast<double>(state.settings.MergeDist * 100.0f);
    stadium::meshPipeline::StripMesh built = stadium::meshPipeline::buildStrip(mesh, options);
    // The limit is checked after welding, so merging can bring a model back under it.
    if (built.tooManyVertices()) {
        platform::current().messageBox(
            "Pitchwright",
            "The model cannot be imported: it has " + std::to_string(built.vertices.size()) +
                " different vertices, and one part can hold at most " +
                std::to_string(stadium::meshPipeline::kMaxStripVertices) + ".",
            platform::Icon::Exclamation, platform::Buttons::Ok);
        return std::nullopt;
    }
    stadium::OIFPart part;
    // The tag names both the part's texture and its bracketed suffix.
    const std::string tag = slotTag(context.slotText);
    part.texture = tag;
    part.name = partName(context.partCount, tag);
    // Both counts are taken before the vectors are moved out of built, which would leave them
    // unreliable to read.
    part.vertexCount = static_cast<std::int32_t>(built.vertices.size());
    part.indexCount = static_cast<std::int32_t>(built.strip.size());
    part.vertices = std::move(built.vertices);
    part.indices = std::move(built.strip);
    return part;
}

} // namespace

ImporterState& importerState() {
    // Built on the first call and kept for the program's whole run, so each importer window after
    // the first finds the previous source, table and settings.
    static ImporterState state;
    return state;
}

skarp::AtlasSettings importerDefaults(bool ravSource) {
    // The second field is the only one that depends on the source: 1 for a 3DS model, 0 for RAV
    // text.
    return {0, static_cast<std::int16_t>(ravSource ? 0 : 1), 1, 0, 0.5f};
}

skarp::AtlasSettings readImporterSettings(bool ravSource) {
    return skarp::readAtlasSettings(kSettingsTitle, importerDefaults(ravSource));
}

bool LoadTextures3DS(stadium::mdl3DS::Model3DS& model, ImporterState& state,
                     const PictureLoader& load) {
    return skarp::LoadTextures(model, state.texturePath, state.table, load, kImporterTextures);
}

bool LoadTexturesRAV(stadium::RavDocument& document, ImporterState& state,
                     const PictureLoader& load) {
    // These three vectors run in step: entry k of each names the same texture entry.
    std::vector<std::string> names;
    std::vector<std::int32_t> indices;
    std::vector<stadium::RavOrder*> entries;
    for (auto& object : document.objects) {
        // Both the entry list and the object's own count must be exactly 1; an unnamed entry is
        // skipped as well.
        if (object.textures.size() != 1 || object.textureCount != 1 ||
            object.textures[0].name.empty())
            continue;
        names.push_back(object.textures[0].name + ".bmp");
        indices.push_back(object.textures[0].textureIndex);
        entries.push_back(&object.textures[0]);
    }
    const bool complete = skarp::LoadTextureNames(names, indices, state.texturePath, state.table,
                                                  load, kImporterTextures);
    // The loader may renumber the indices, and they are written back even when it reports an
    // incomplete load. The pointers stay valid because document.objects is not resized in between.
    for (std::size_t k = 0; k < entries.size(); ++k)
        entries[k]->textureIndex = static_cast<std::int16_t>(indices[k]);
    return complete;
}

std::int32_t FindMaterialTexture(const stadium::mdl3DS::Model3DS& model, std::string_view name) {
    for (const auto& material : model.materials) {
        // The first match wins; the comparison is exact, case included.
        if (material.name == name)
            return material.textureIndex;
    }
    // With no match the mesh uses table entry 0, if the table has one.
    return 0;
}

void remapToAtlas(float& u, float& v, const skarp::AtlasTexture& texture, int width, int height) {
    const auto spanX = static_cast<std::int32_t>(texture.Right - texture.Left);
    const auto spanY = static_cast<std::int32_t>(texture.Bottom - texture.Top);
    // The spans are cut to whole pixels. For Left 128, Right 256 and width 512, u 0.5 maps to (128
    // + 64) / 512 = 0.375.
    u = static_cast<float>((texture.Left + static_cast<double>(u) * spanX) / width);
    v = static_cast<float>((texture.Top + static_cast<double>(v) * spanY) / height);
}

std::optional<stadium::OIFPart> BuildPart3DS(const stadium::mdl3DS::Model3DS& model,
                                             const ImporterState& state,
                                             const BuildContext& context) {
    platform::ProgressScope progress("Processing 3ds file...");
    stadium::meshPipeline::GatherOptions gather;
    gather.colour = kGatherColour;
    // Called by gather3DS for each mesh, with that mesh's vertices; every vertex of a mesh shares
    // the texture of its material.
    gather.remapTexture = [&](const stadium::mdl3DS::Mesh3DS& mesh,
                              std::span<stadium::OIFVertex> vertices) {
        const auto texture = textureAt(state.table, FindMaterialTexture(model, mesh.materialName));
        for (auto& vertex : vertices)
            flipAndRemap(vertex, state, texture, context);
    };
    stadium::meshPipeline::TriangleMesh mesh = stadium::meshPipeline::gather3DS(model, gather);
    return finishPart(mesh, state, context);
}

std::optional<stadium::OIFPart> BuildPartRAV(stadium::RavDocument& document,
                                             const ImporterState& state,
                                             const BuildContext& context) {
    platform::ProgressScope progress("Processing RAV file...");
    // Row fixing runs before the totals are taken, so the quads are read in their new order.
    stadium::RAVOps::fixRowHeights(document);
    std::size_t vertexTotal = 0;
    std::size_t textureTotal = 0;
    for (const auto& object : document.objects) {
        vertexTotal += object.vertices.size();
        textureTotal += object.textures.size();
    }
    // Quad i writes entries 4i to 4i + 3, so the list holds at least four per object.
    stadium::meshPipeline::TriangleMesh mesh;
    mesh.vertices.resize(std::max(vertexTotal, 4 * document.objects.size()));
    // Six indices for each texture entry, two triangles per quad. Only the kept quads fill the
    // array, from the front.
    mesh.triangles.assign(6 * textureTotal, 0);
    // Before flipping, corner 0 sits at (0,1), 1 at (1,1), 2 at (1,0) and 3 at (0,0).
    static constexpr float kCornerU[4] = {0, 1, 1, 0};
    static constexpr float kCornerV[4] = {1, 1, 0, 0};
    std::size_t next = 0;
    for (std::size_t i = 0; i < document.objects.size(); ++i) {
        const stadium::RavObject& object = document.objects[i];
        // Only objects with one texture entry and four vertices become quads; others add nothing.
        if (object.textures.size() != 1 || object.vertices.size() != 4)
            continue;
        const auto texture = textureAt(state.table, object.textures[0].textureIndex);
        // The slots come from the object's position, not from the count of kept quads, so a
        // skipped object leaves its four vertex slots unused.
        const auto base = static_cast<std::uint32_t>(4 * i);
        // The quad is split along the diagonal 0-2. Object 2 gives 8, 9, 10 and 8, 10, 11.
        for (const std::uint32_t offset : {0u, 1u, 2u, 0u, 2u, 3u})
            mesh.triangles[next++] = base + offset;
        for (std::size_t j = 0; j < 4; ++j) {
            // The copy keeps the position and overwrites only the colour and the uv.
            stadium::OIFVertex vertex = object.vertices[j];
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
    // A shorter text gives what it has and is padded: "tp" becomes "tp  ", and "tp0012" becomes
    // "tp00".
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
    // Longer names are cut to 28 characters as well as padded to it.
    name.resize(28, ' ');
    return name;
}

SourceKind sourceKind(std::string_view path) {
    const std::string extension = stadium::fileOps::getFileExtension(path);
    if (extension == "3ds")
        return SourceKind::ThreeDS;
    if (extension == "txt")
        return SourceKind::RavText;
    return SourceKind::Unsupported;
}

bool loadSource(ImporterState& state, stadium::mdl3DS::Model3DS& model, const PictureLoader& load) {
    // The kind depends only on the text after the path's extension, compared exactly with "3ds"
    // and "txt".
    switch (sourceKind(state.sourcePath)) {
    case SourceKind::ThreeDS:
        stadium::mdl3DS::read3DS(state.sourcePath, model);
        if (!LoadTextures3DS(model, state, load))
            return false;
        // Settings are read only after the textures load, and with the defaults of this source
        // kind.
        state.settings = readImporterSettings(false);
        return true;
    case SourceKind::RavText:
        // Replaces the document of any earlier source kept in the program-wide state.
        state.ravDocument = stadium::RAVOps::readRavText(state.sourcePath);
        if (!LoadTexturesRAV(state.ravDocument, state, load))
            return false;
        state.settings = readImporterSettings(true);
        return true;
    case SourceKind::Unsupported:
        break;
    }
    // Reached only for an unsupported kind, since every known kind returns above.
    platform::current().messageBox(kSettingsTitle, "File extension is not supported!",
                                   platform::Icon::None, platform::Buttons::Ok);
    return false;
}

const std::string_view kImportQuestion =
    "Are you sure you want to import this file and export the resulting bitmap?   \r\n\r\n"
    "Note: It can take upto 3 minutes for this process depending on the size of the imported "
    "file.   ";
const std::string_view kImportDoneNote =
    "The model has now been updated.  Click Cancel to exit Pitchwright.   \r\n\r\n"
    "If you wish to change the model, you can simply delete the imported parts and reimport it "
    "afterwards.   \r\n\r\n"
    "If you exit Stadium Importer, you may not edit the model again, unless you rearrange all "
    "textures.   ";
const std::string_view kCloseQuestion = "Are you sure you want to exit Stadium Importer?   ";

bool importBoundsReady(const skarp::AtlasEditor& editor) {
    if (editor.CheckBounds(false))
        return true;
    platform::current().messageBox(kSettingsTitle,
                                   "Texture cannot be properly made. Please check bounds!",
                                   platform::Icon::Exclamation, platform::Buttons::Ok);
    return false;
}

bool importPart(ImporterState& state, skarp::AtlasEditor& editor,
                const stadium::mdl3DS::Model3DS& model, const std::filesystem::path& bitmap,
                const skarp::AtlasPainter& painter, std::string_view slotText,
                stadium::OIFFile& target, const std::filesystem::path& modelFile) {
    const SourceKind kind = sourceKind(state.sourcePath);
    // An unsupported source returns without a message here.
    if (kind == SourceKind::Unsupported)
        return false;
    // Returning false lets each check end with return warn(text).
    const auto warn = [&](const std::string& text) {
        platform::current().messageBox(editor.variant().programTitle, text,
                                       platform::Icon::Exclamation, platform::Buttons::Ok);
        return false;
    };
    // The bitmap is always checked, and the model file when one is given, against the source and
    // the table's textures before anything else happens.
    std::vector<skarp::ExportOutput> outputs = {{bitmap, "bitmap file"}};
    if (!modelFile.empty())
        outputs.push_back({modelFile, "OIF file"});
    if (const std::string clash =
            skarp::outputClash(outputs, state.sourcePath, "source file", state.table);
        !clash.empty())
        return warn(clash);
    // The atlas and the part are made and checked in memory before any file is written.
    const auto atlas = editor.AtlasBitmap(painter);
    // An empty result means the atlas could not be painted; no file has been touched yet.
    if (atlas.empty()) {
        editor.ReportBitmapFailure(bitmap, skarp::AtlasEditor::kNotPainted);
        return false;
    }
    BuildContext context;
    context.slotText = std::string(slotText);
    context.atlasWidth = editor.atlasPixelWidth();
    // Only the width comes from the editor; the height is the editor's fixed constant.
    context.atlasHeight = skarp::AtlasEditor::kAtlasPixelHeight;
    // The new part's number is the target's part count before the append.
    context.partCount = target.header.partCount;
    std::optional<stadium::OIFPart> part = kind == SourceKind::ThreeDS
                                               ? BuildPart3DS(model, state, context)
                                               : BuildPartRAV(state.ravDocument, state, context);
    if (!part)
        return false;
    // The part is appended to a copy, so target stays as it was if writing fails.
    stadium::OIFFile updated = modelFile.empty() ? stadium::OIFFile{} : target;
    stadium::binaryOps::Bytes oif;
    std::vector<platform::FileContents> files = {
        {bitmap, {reinterpret_cast<const char*>(atlas.data()), atlas.size()}}};
    if (!modelFile.empty()) {
        stadium::OIFOps::appendOifPart(std::move(*part), updated);
        oif = buildOifBytes(updated);
        files.push_back({modelFile, {reinterpret_cast<const char*>(oif.data()), oif.size()}});
    }
    std::size_t failed = 0;
    // All files go in as one set. failed tells which one broke it: 0 is the bitmap, any other is
    // the model file.
    if (const std::string failure = platform::saveFileSetContents(files, &failed);
        !failure.empty()) {
        if (failed == 0) {
            editor.ReportBitmapFailure(bitmap, failure);
            return false;
        }
        return warn("Cannot write the OIF file " + modelFile.string() + "\r\n(" + failure + ")");
    }
    // The target changes only now that the files are written: with no model file it gets the part
    // directly, otherwise it becomes the saved copy.
    if (modelFile.empty())
        stadium::OIFOps::appendOifPart(std::move(*part), target);
    else
        target = std::move(updated);
    return true;
}

} // namespace pitchwright::skarpOps
