// Project creation: a new empty project or one built from a stadium of the installed game
// (unpacked by drovik, converted by Brindle), the game's stadium table and the 35 new slots.
#pragma once

#include "stadium/EditorServices.h"
#include "stadium/Project.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stadium {

/// Number of the game's stadiums a project can be based on (list positions 1 to 29).
constexpr int kStadiumCount = 29;

/// Fills the project for the new-project list position (0 empty, k the stadium table's row
/// k - 1) and the name, refills the part lists and selects the first texture slot; returns a
/// copy of the project. A stadium that cannot be unpacked (drovik's failure), converted or read
/// makes no project: the open one stays as it was, "The new project could not be made: " and
/// the reason is shown, and nullopt is returned. The new project's working files are made in a
/// folder of their own, which replaces the working folder once the project is made (the old
/// one's sub-folders move into it, its files go; a sub-folder that cannot is kept beside it, and
/// a message says where); a creation that fails leaves the working folder as it was. Creations
/// in one working folder take turns: one waits for another to finish, and says so while it
/// waits (Platform::waitShow, naming the process that has the turn when the system tells it);
/// a wait the user gives up makes no project and shows no message. What earlier creations
/// killed before they finished left beside the working folder is swept first.
std::optional<Project> createProject(Project& project, int listPosition, std::string_view name,
                                     EditorServices& editor);

/// The 29 rows of the game's stadium table, in new-project list order.
std::vector<StadiumTemplate> buildStadiumTable();
/// The new-project list's 30 entries: "None [No template]", then for each row
/// "<stadium name> (<variant>) - stad<N>.big".
std::vector<std::string> stadiumListTexts();
/// The 35 texture slots of a new project (tp00 ... rwh3), without UV points.
std::vector<TextureSlot> newTextureSlots();
/// The game archive number of a stadium table row ("stad<N>.big"); 0 for a row outside 0-28.
int stadiumFileNumber(int row);
/// The scene values every new project receives: no rotation, blue outlines, six viewpoints.
SceneSettings defaultSceneSettings();

/// The stadium table as the last project creation built it (empty before the first).
const std::vector<StadiumTemplate>& stadiumTemplates();

/// Pitchwright's working folder: the program folder's "temp"; empty where the program has no
/// program folder (an installed copy's user without a folder of its own).
std::filesystem::path workingFolder();

/// Sweeps what creations killed before they finished left beside the working folder (or beside
/// the folder it links to): their fresh folders go, and the sub-folders of a working folder they
/// had put aside move into the working folder. Folders no creation made, and those of creations
/// still running, stay; for the start of a program. Empty text, or one line saying what stayed
/// and why.
std::string sweepWorkingFolders();

} // namespace stadium
