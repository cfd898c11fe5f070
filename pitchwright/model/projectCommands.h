// The main window's import and export commands below the window: OIF, ".o" and 3DS imports, the
// OIF and ".o" export, and the crowd, board and banner imports. Every dialog and question goes
// through the platform layer.
#pragma once

#include "stadium/EditorServices.h"
#include "stadium/Project.h"
#include "stadium/mdl3DS.h"
#include "stadium/myOps.h"

#include <filesystem>
#include <string>

namespace pitchwright::projectCommands {

/// What the commands work on: the one project, the editor's refresh hooks, the program folder
/// (working files tempoif.oif and temp.oif; empty where there is none, and conversions through
/// Brindle are then refused), the shared 3DS records and the random source of the
/// crowd parts.
struct CommandContext {
    stadium::Project& project;
    stadium::EditorServices& editor;
    std::filesystem::path programFolder;
    stadium::mdl3DS::Model3DS& model3ds;
    stadium::myOps::RandomSource& random = stadium::myOps::runRandomSource();
};

/// File > "&Import to OIF...": asks for an OIF, ".o" or 3DS file (again while the chosen name
/// does not exist) and imports it by its lower-case extension; another one is "File type not
/// supported!".
void importfile(CommandContext& c);
/// Appends every part of the OIF file after the project's parts, then refreshes the part lists
/// and lays the previews out again.
void importoif(CommandContext& c, const std::filesystem::path& thefile);
/// File > "&Save OIF": asks for a name (again after No to the replace question) and writes the
/// model as OIF, or through the outside converter as ".o". A name with no or another extension
/// is "File type not supported!"; a failed write says why.
void exportoif(CommandContext& c);

/// Project > "Import Crowds...": RAV exported text or the four-vertex meshes of a 3DS file, rows
/// fixed (raised to [Import] CrowdHeight when the user says Yes).
void importcrowd(CommandContext& c);
/// Project > "Import Adboards...": the four-vertex meshes of a 3DS file as boards.
void importadboard(CommandContext& c);
/// Project > "Import Banners...": the four-vertex meshes of a 3DS file as home or away banners.
void importbanner(CommandContext& c);

} // namespace pitchwright::projectCommands
