// The Crowd Building Wizard's settings, blocks, row check and crowd maker.
#include "stadium/CrowdWizardModel.h"

#include "platform/Platform.h"
#include "stadium/CrowdModule.h"
#include "stadium/NumberOps.h"
#include "stadium/RAVOps.h"
#include "stadium/axisMap.h"
#include "stadium/fileOps.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace stadium::CrowdWizard {

namespace {

// Section of config.ini read by loadCrowdWizardSettings.
constexpr const char* kSection = "Crowd Wizard";

// Where each block corner comes from, as a mesh vertex or a corner box index (the same
// numbers): corner 0 (back right) is Top Right, 2; corner 1 (front right) Bottom Right, 1;
// corner 2 (front left) Bottom Left, 0; corner 3 (back left) Top Left, 3.
constexpr std::array<std::size_t, 4> kSourceOfCorner = {2, 1, 0, 3};

// Box text to float through numberFromText; used for corners, row height and crowd spacing.
float boxNumber(const std::string& text) {
    return static_cast<float>(NumberOps::numberFromText(text));
}

struct RowOptions {
    // The rows box is read even when spacing decides the count; crowdRowCount then ignores it.
    long rows = 0; // beyond 16 bits when the box says so; checked before use
    float rowHeight = 0;
    float spacing = 0;
};

RowOptions readOptions(const CrowdWizardPages& pages) {
    RowOptions o;
    // Half-even rounding: "10.5" gives 10 and "11.5" gives 12. A non-finite value becomes 0, and
    // the clamp to plus or minus 1e9 keeps the cast to long in range.
    const double rows = NumberOps::roundHalfEven(NumberOps::numberFromText(pages.noofrows));
    o.rows = std::isfinite(rows) ? static_cast<long>(std::clamp(rows, -1e9, 1e9)) : 0;
    o.rowHeight = boxNumber(pages.rowheight);
    // Only "Calculate by crowd spacing" passes a spacing; with "Fixed" it is 0, so crowdRowCount
    // returns the rows box.
    o.spacing = pages.rowoption == 1 ? boxNumber(pages.crowdspacing) : 0.0f;
    return o;
}

} // namespace

std::string settingNumberText(std::string_view value) {
    const double number = NumberOps::numberFromText(value);
    // Zero and negative zero both give "0", so to_chars never writes "-0"; NaN and infinities also
    // give "0".
    if (!std::isfinite(number) || number == 0)
        return "0";
    char buffer[64];
    // Without a format to_chars writes the shortest text that reads back as the same double, so
    // 150.5 gives "150.5"; 64 bytes hold any double.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return std::string(buffer, end);
}

CrowdWizardSettings loadCrowdWizardSettings() {
    CrowdWizardSettings s;
    s.rowheight = settingNumberText(fileOps::getConfig(kSection, "CrowdHeight"));
    s.noofrows = settingNumberText(fileOps::getConfig(kSection, "NoOfRows"));
    s.crowdspacing = settingNumberText(fileOps::getConfig(kSection, "CrowdSpacing"));
    s.home = fileOps::getConfig(kSection, "Home") == "1";
    return s;
}

std::vector<Quad> crowdBlocks(const CrowdWizardPages& pages, mdl3DS::Model3DS& model) {
    std::vector<Quad> blocks;
    if (pages.polyfrom == 0) {
        // model belongs to the caller, so the meshes read here stay in it after return, even when
        // the row check later refuses.
        mdl3DS::read3DS(pages.file3dsname, model);
        for (const mdl3DS::Mesh3DS& mesh : model.meshes) {
            // Only four-vertex meshes become blocks; the size check also keeps the vertex lookups
            // below in range.
            if (mesh.vertexCount != 4 || mesh.vertices.size() < 4)
                continue;
            Quad block;
            for (std::size_t k = 0; k < 4; ++k) {
                const auto& p = mesh.vertices[kSourceOfCorner[k]];
                // File corners are converted to game axes and units; typed corners below are used
                // as typed.
                const GamePoint g = gamePointFrom3ds(p.x, p.y, p.z);
                block.corner[k].x = g.x;
                block.corner[k].y = g.y;
                block.corner[k].z = g.z;
            }
            blocks.push_back(block);
        }
    } else {
        Quad block;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t box = kSourceOfCorner[k];
            block.corner[k].x = boxNumber(pages.xbox[box]);
            block.corner[k].y = boxNumber(pages.ybox[box]);
            block.corner[k].z = boxNumber(pages.zbox[box]);
        }
        blocks.push_back(block);
    }
    return blocks;
}

std::optional<std::string> crowdRowsProblem(const CrowdWizardPages& pages,
                                            const std::vector<Quad>& blocks) {
    const RowOptions o = readOptions(pages);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // With spacing 0 every block gets the same row count, so a bad rows box is reported at
        // block 1.
        const long rows = CrowdModule::crowdRowCount(blocks[b], o.rows, o.spacing);
        // The same range makeCrowdRows fills; outside it that block would get no rows.
        if (rows >= 1 && rows <= 32767)
            continue;
        std::string text = "The crowd cannot be made: ";
        // With two blocks a message reads "The crowd cannot be made: block 2 would get no rows."
        // followed by the advice.
        text +=
            blocks.size() > 1 ? "block " + std::to_string(b + 1) + " would get " : "it would get ";
        text += rows < 1 ? "no rows." : "more than 32767 rows.";
        text += " Give a number of rows from 1 to 32767, or a positive crowd spacing.";
        return text;
    }
    return std::nullopt;
}

std::vector<int> makecrowds(Project& project, const CrowdWizardPages& pages,
                            const std::vector<Quad>& blocks, myOps::RandomSource& random) {
    RavDocument doc;
    std::vector<int> made;
    const std::string texture = pages.venuebutton == 0 ? "rowa" : "rowb";
    for (const Quad& block : blocks) {
        const RowOptions o = readOptions(pages);
        // Clamped to the 16-bit range before the cast; with a spacing makeCrowdRows recomputes
        // rows anyway.
        auto rows = static_cast<std::int16_t>(std::clamp(o.rows, -32768L, 32767L));
        const std::vector<Quad> quads =
            CrowdModule::makeCrowdRows(block, rows, o.rowHeight, 520, o.spacing, random);
        // One quad per row, so this is the block's row count.
        made.push_back(static_cast<int>(quads.size()));
        RAVOps::addQuadsToRavDocument(quads, texture, doc);
    }
    // Every block's rows go into the project in a single import after the loop.
    RAVOps::importRavCrowds(project, doc, false, 0, random);
    return made;
}

std::optional<std::vector<int>> createCrowds(Project& project, const CrowdWizardPages& pages,
                                             mdl3DS::Model3DS& model, myOps::RandomSource& random) {
    const std::vector<Quad> blocks = crowdBlocks(pages, model);
    // Checked before anything is added, so a refusal leaves the project unchanged.
    if (const auto problem = crowdRowsProblem(pages, blocks)) {
        platform::current().messageBox("Crowd Building Wizard", *problem,
                                       platform::Icon::Exclamation, platform::Buttons::Ok);
        return std::nullopt;
    }
    return makecrowds(project, pages, blocks, random);
}

} // namespace stadium::CrowdWizard
