// What the Crowd Building Wizard does below its window: its settings, the blocks from a 3DS file
// or typed corners, the row check and the crowd maker.
#pragma once

#include "stadium/OIFFile.h"
#include "stadium/Project.h"
#include "stadium/mdl3DS.h"
#include "stadium/myOps.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace stadium::CrowdWizard {

/// The contents of the wizard's pages 1 to 3, as the user left them.
struct CrowdWizardPages {
    int polyfrom = 0; // 0 "From file", 1 "Manually"
    std::string file3dsname;
    // Corner boxes by index: 0 Bottom Left, 1 Bottom Right, 2 Top Right, 3 Top Left.
    std::array<std::string, 4> xbox, ybox, zbox;
    std::string rowheight = "300.00";
    std::string noofrows = "10";
    std::string crowdspacing = "150.00";
    int rowoption = 1;   // 0 "Fixed", 1 "Calculate by crowd spacing"
    int venuebutton = 0; // 0 "Home", 1 "Away"
};

/// The [Crowd Wizard] settings as the wizard shows them at load.
struct CrowdWizardSettings {
    std::string rowheight, noofrows, crowdspacing;
    bool home = false;
};

/// A setting's leading number in its shortest form: "300.00" gives "300", "150.50" "150.5",
/// "12abc" "12", and a missing or non-numeric value "0".
std::string settingNumberText(std::string_view value);
/// Reads CrowdHeight, NoOfRows, CrowdSpacing and Home of section "Crowd Wizard" of config.ini;
/// Home only when exactly "1".
CrowdWizardSettings loadCrowdWizardSettings();

/// The blocks to fill: with "From file" one per four-vertex mesh of the 3DS file, read into
/// model (corner k from the mesh vertex of the corner table, in game axes and units); with
/// "Manually" the one block of the typed corners, as typed.
std::vector<Quad> crowdBlocks(const CrowdWizardPages& pages, mdl3DS::Model3DS& model);

/// The message that refuses the row options for these blocks (a block that would get fewer
/// than 1 or more than 32,767 rows), or nullopt when every block can be filled.
std::optional<std::string> crowdRowsProblem(const CrowdWizardPages& pages,
                                            const std::vector<Quad>& blocks);

/// Fills the blocks with rows (options re-read for every block), collects them in one document
/// ("rowa" for Home, "rowb" for Away) and imports it as crowd parts without fixing rows.
/// Refreshes nothing. Returns the number of rows made of each block.
std::vector<int> makecrowds(Project& project, const CrowdWizardPages& pages,
                            const std::vector<Quad>& blocks,
                            myOps::RandomSource& random = myOps::runRandomSource());

/// Next on page 3: the blocks, the row check (its message, title "Crowd Building Wizard",
/// exclamation) and the crowds. nullopt when refused: nothing was made.
std::optional<std::vector<int>>
createCrowds(Project& project, const CrowdWizardPages& pages, mdl3DS::Model3DS& model,
             myOps::RandomSource& random = myOps::runRandomSource());

} // namespace stadium::CrowdWizard
