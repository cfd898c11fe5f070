// The texture table loader: one atlas entry per distinct texture file name, each file found in
// the texture folder (or chosen by the user) and its picture loaded. Skarp and Pitchwright's
// stadium importer share it.
#pragma once

#include "skarp/AtlasTexture.h"
#include "stadium/mdl3DS.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarp {

/// Loads a picture file; null when the file is not a picture that can be loaded.
using PictureLoader =
    std::function<std::shared_ptr<const AtlasPicture>(const std::filesystem::path& file)>;

/// What differs between the programs that load a texture table.
struct TextureLoadOptions {
    /// Caption of the loader's messages.
    std::string_view title = "Skarp";
    /// When not empty, the progress window shows this line while the pictures load.
    std::string_view progressText;
    /// Each "Select file for" dialog starts on the file chosen in the previous one of the same
    /// load (the stadium importer's way); otherwise it starts with no file name.
    bool startOnLastChoice = false;
};

/// Skarp's loader: "Skarp" messages, no progress window of its own (the status window is up).
inline constexpr TextureLoadOptions kSkarpTextures{};

/// The file a texture name stands for in the folder: the exact name when a regular file has
/// it, else the first file in name order whose name differs from it only in
/// letter case, as the Windows file system finds it. Empty when there is none.
std::filesystem::path findTextureFile(const std::filesystem::path& folder, const std::string& name);

/// Builds the table from texture file names in order (an empty name stands for "no texture"):
/// one entry per distinct name (exact, case-sensitive comparison) in order of first occurrence,
/// with Path the file found in texPath (ending in "/") or asked for with "Select file for "
/// + name. A file that is not a loadable picture is reported by name and asked for in the same
/// way. indices receives, per name, its entry's index (0-based); an empty name keeps its
/// value. False when a question was cancelled, or, after the critical message "There are no
/// textures in this 3ds file!", when no name was given; the table then holds what was loaded.
bool LoadTextureNames(const std::vector<std::string>& names, std::vector<std::int32_t>& indices,
                      const std::string& texPath, AtlasTable& table, const PictureLoader& load,
                      const TextureLoadOptions& options = kSkarpTextures);

/// LoadTextureNames over the model's materials' textureFile, setting their textureIndex.
bool LoadTextures(stadium::mdl3DS::Model3DS& model, const std::string& texPath, AtlasTable& table,
                  const PictureLoader& load, const TextureLoadOptions& options = kSkarpTextures);

/// The texture folder as the load dialog gives it: the text followed by one "/" unless it
/// already ends with one.
std::string textureFolder(std::string text);

} // namespace skarp
