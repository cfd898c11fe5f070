// The texture table loader shared by Skarp and the stadium importer.
#include "skarp/mdlTextures.h"

#include "platform/Platform.h"

#include <algorithm>
#include <system_error>

namespace skarp {

namespace {

// The error_code overload makes an unreadable path answer false instead of throwing.
bool regularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Only ASCII A–Z are folded; any other byte must match exactly.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

/// Asks for the file of an entry; nothing when the user cancelled.
std::optional<std::filesystem::path> askForFile(const std::string& name, const std::string& texPath,
                                                const std::string& initialFile) {
    platform::FileRequest request;
    // The blank before the pattern is how the program always wrote it.
    request.filters = {{"All (*.*)", " *.*"}};
    request.filterIndex = 1;
    request.title = "Select file for " + name;
    request.initialFolder = texPath;
    request.fileName = initialFile;
    request.flags = platform::kOfnFileMustExist | platform::kOfnHideReadOnly;
    const auto answer = platform::current().openFile(request);
    // No answer means the user cancelled.
    if (!answer)
        return std::nullopt;
    return answer->path;
}

} // namespace

// An empty result means no file was found: first the exact name, then a case-insensitive match
// among the folder's entries.
std::filesystem::path findTextureFile(const std::filesystem::path& folder,
                                      const std::string& name) {
    if (name.empty())
        return {};
    const auto exact = folder / name;
    if (regularFile(exact))
        return exact;
    // Only a plain file name is looked up by letter case; the folder's entries are compared
    // in name order so that the choice never depends on the directory's own order.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return {};
    std::error_code error;
    std::vector<std::filesystem::path> candidates;
    // Any iteration error ends the scan, so a missing folder just gives no candidates.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (sameIgnoringCase(entry, name) && regularFile(it->path()))
            candidates.push_back(it->path());
    }
    if (candidates.empty())
        return {};
    // The smallest name in byte order wins, so "A.bmp" is chosen before "a.bmp".
    return *std::min_element(
        candidates.begin(), candidates.end(),
        [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
}

// Returns false when the user cancels a file request or no texture was loaded; the table keeps the
// entries added up to then.
bool LoadTextureNames(const std::vector<std::string>& names, std::vector<std::int32_t>& indices,
                      const std::string& texPath, AtlasTable& table, const PictureLoader& load,
                      const TextureLoadOptions& options) {
    table.clear();
    // resize keeps the values already there, so entries with empty names keep whatever index the
    // caller passed in.
    indices.resize(names.size(), 0);
    std::optional<platform::ProgressScope> progress;
    if (!options.progressText.empty())
        progress.emplace(options.progressText);
    std::string lastChoice;
    for (std::size_t m = 0; m < names.size(); ++m) {
        const std::string& name = names[m];
        if (name.empty())
            continue;
        const auto used = table.used();
        std::size_t found = used;
        // The comparison is exact and case-sensitive, so a name listed twice reuses the first
        // entry and its picture.
        for (std::size_t k = 0; k < used; ++k) {
            if (table.atlasTextures[k].Name == name) {
                found = k;
                break;
            }
        }
        if (found < used) {
            indices[m] = static_cast<std::int32_t>(found);
            continue;
        }
        AtlasTexture entry;
        entry.Name = name;
        std::filesystem::path file = findTextureFile(texPath, name);
        // Plain string joining, which relies on texPath ending in a separator, as textureFolder
        // makes sure.
        if (file.empty())
            file = std::filesystem::path(texPath + name);
        bool missing = !regularFile(file);
        // A missing file is asked for; so is one that is no loadable picture, after saying so.
        for (;;) {
            if (missing) {
                const auto chosen =
                    askForFile(name, texPath, options.startOnLastChoice ? lastChoice : "");
                if (!chosen)
                    return false;
                file = *chosen;
                lastChoice = file.string();
            }
            // Without a loader every file fails, so the user is asked again until cancelling.
            entry.Picture = load ? load(file) : nullptr;
            if (entry.Picture)
                break;
            platform::current().messageBox(options.title,
                                           "The file " + file.string() +
                                               " is not a picture that can be loaded.",
                                           platform::Icon::Exclamation, platform::Buttons::Ok);
            missing = true;
        }
        entry.Path = file.string();
        // The new entry's index is the count before adding it.
        indices[m] = static_cast<std::int32_t>(used);
        table.add(std::move(entry));
    }
    if (table.used() == 0) {
        // The progress display is closed before the message box appears.
        progress.reset();
        platform::current().messageBox(options.title, "There are no textures in this 3ds file!",
                                       platform::Icon::Critical, platform::Buttons::Ok);
        return false;
    }
    return true;
}

bool LoadTextures(stadium::mdl3DS::Model3DS& model, const std::string& texPath, AtlasTable& table,
                  const PictureLoader& load, const TextureLoadOptions& options) {
    std::vector<std::string> names;
    std::vector<std::int32_t> indices;
    for (const auto& material : model.materials) {
        names.push_back(material.textureFile);
        indices.push_back(material.textureIndex);
    }
    // indices start as the materials' current textureIndex values, so skipped materials keep
    // theirs.
    const bool complete = LoadTextureNames(names, indices, texPath, table, load, options);
    // Materials get their entry as far as the loader came, as the table was filled.
    for (std::size_t m = 0; m < model.materials.size(); ++m)
        model.materials[m].textureIndex = indices[m];
    return complete;
}

// Adds a trailing '/' when missing; an empty text becomes "/".
std::string textureFolder(std::string text) {
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

} // namespace skarp
