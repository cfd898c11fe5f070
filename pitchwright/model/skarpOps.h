// The stadium importer without its window: the importer state the program keeps for its whole
// run, the texture table loaders (from a 3DS model's materials or a RAV document's texture
// names) and the part builders that turn the whole source into one OIF part mapped onto the
// atlas.
#pragma once

#include "skarp/AtlasEditor.h"
#include "skarp/AtlasSettings.h"
#include "skarp/AtlasTexture.h"
#include "skarp/mdlTextures.h"
#include "stadium/OIFFile.h"
#include "stadium/RAVOps.h"
#include "stadium/mdl3DS.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pitchwright::skarpOps {

/// Title of the importer's settings in the per-user store (section "Settings").
inline constexpr std::string_view kSettingsTitle = "VORN Pitchwright";

/// The importer's state: settings, source, texture folder, the last RAV document and the atlas
/// texture table. The application owns one for its whole run; closing the window keeps it.
struct ImporterState {
    skarp::AtlasSettings settings{0, 1, 1, 0, 0.5f};
    std::string sourcePath;
    /// The texture folder, always ending in a separator.
    std::string texturePath;
    stadium::RavDocument ravDocument;
    skarp::AtlasTable table;
};

/// The program-wide importer state.
ImporterState& importerState();

/// The importer's defaults: Shade 1, Merge 0, MergeDist 0.5, FlipU 0, FlipV 1 for a 3DS source
/// and 0 for RAV text.
skarp::AtlasSettings importerDefaults(bool ravSource);
/// The settings as stored, each missing one at its default.
skarp::AtlasSettings readImporterSettings(bool ravSource);

using skarp::PictureLoader;

/// The table from the model's materials through the shared loader (messages titled
/// "Pitchwright"); sets each material's textureIndex.
bool LoadTextures3DS(stadium::mdl3DS::Model3DS& model, ImporterState& state,
                     const PictureLoader& load);
/// The table from the objects with exactly one texture entry (key: entry name + ".bmp"); sets
/// that entry's textureIndex.
bool LoadTexturesRAV(stadium::RavDocument& document, ImporterState& state,
                     const PictureLoader& load);

/// textureIndex of the first material of that exact name; 0 when there is none.
std::int32_t FindMaterialTexture(const stadium::mdl3DS::Model3DS& model, std::string_view name);

/// What a build reads from the window and the project.
struct BuildContext {
    /// Text of the texture slot box; its first four characters, blank-padded, are the tag.
    std::string slotText = "tp00";
    /// Atlas picture size in pixels.
    int atlasWidth = 512;
    int atlasHeight = 512;
    /// The project's part count: the number the new part will have.
    std::int32_t partCount = 0;
};

/// (u, v) of a texture mapped into its rectangle on the atlas.
void remapToAtlas(float& u, float& v, const skarp::AtlasTexture& texture, int width, int height);

/// The part of the whole 3DS model. Nothing (after a message) when it welds to more vertices
/// than a strip can address.
std::optional<stadium::OIFPart> BuildPart3DS(const stadium::mdl3DS::Model3DS& model,
                                             const ImporterState& state,
                                             const BuildContext& context);
/// The part of the document's single-texture quads; the document's quads are reordered by the
/// row fixing. Nothing (after a message) when it welds to too many vertices.
std::optional<stadium::OIFPart> BuildPartRAV(stadium::RavDocument& document,
                                             const ImporterState& state,
                                             const BuildContext& context);

/// "Part " + count + " [" + tag + "]", cut or padded with blanks to 28 characters.
std::string partName(std::int32_t partCount, std::string_view tag);
/// The first four characters of the slot text, padded with blanks to four.
std::string slotTag(std::string_view slotText);

/// The kinds of source by lower-case extension: "3ds", "txt" (RAV exported text), others.
enum class SourceKind { ThreeDS, RavText, Unsupported };
SourceKind sourceKind(std::string_view path);

/// The opening's loading, once sourcePath and texturePath are chosen: reads the source (a 3DS
/// source into model, RAV text into the state's document), loads its texture table and reads
/// the settings with the source's defaults. False when the window must unload: a loader said
/// no, or, after "File extension is not supported!", the source is of no known kind.
bool loadSource(ImporterState& state, stadium::mdl3DS::Model3DS& model, const PictureLoader& load);

/// The import's question text (Yes/No, "Stadium Importer").
extern const std::string_view kImportQuestion;
/// The completion note after an import (information, "Pitchwright").
extern const std::string_view kImportDoneNote;
/// The closing question (Yes/No, "Stadium Importer").
extern const std::string_view kCloseQuestion;

/// The bounds check of an import: false after "Texture cannot be properly made. Please check
/// bounds!".
bool importBoundsReady(const skarp::AtlasEditor& editor);

/// The import after the question and the bitmap file choice: stores the rectangles in the
/// table, builds the part from the source, writes the atlas bitmap and appends the part to
/// target. With modelFile given, target with the new part is also saved there as an OIF file,
/// and the two files are put in place together. False when nothing was appended: a bitmap or
/// model file that names the source, a texture or the other, a source that builds no part or
/// welds to too many vertices, a file that cannot be written; each is reported, and then no
/// file has changed.
bool importPart(ImporterState& state, skarp::AtlasEditor& editor,
                const stadium::mdl3DS::Model3DS& model, const std::filesystem::path& bitmap,
                const skarp::AtlasPainter& painter, std::string_view slotText,
                stadium::OIFFile& target, const std::filesystem::path& modelFile = {});

} // namespace pitchwright::skarpOps
