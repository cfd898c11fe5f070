// coretool subcommands of the Crowd Building Wizard and the RhinoScript writer: Next on the
// wizard's options page over given page contents, and the RAV text to RhinoScript conversion.
#include "stadium/CrowdWizardModel.h"
#include "stadium/OIFFile.h"
#include "stadium/RhinoScript.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>

namespace coretool {

namespace {

using namespace stadium;

constexpr std::string_view kRhinoScript = "rhino-script IN.txt OUT.txt TEXPATH";
constexpr std::string_view kCrowdWizard =
    "crowd-wizard OUT --seed N [--in IN.oif | --parts K] (--file IN.3ds | --corners C) "
    "[--height T] [--rows T] [--spacing T] [--fixed] [--away]";

// Converts the RAV text IN.txt into the RhinoScript OUT.txt using TEXPATH; the status is 1 when
// makescript reports failure.
int rhinoScript(const Args& args) {
    if (args.size() != 3)
        return usageError(kRhinoScript);
    return RhinoScript::makescript(args[0], args[1], args[2]) ? 0 : 1;
}

// C holds the twelve corner boxes "x,y,z;x,y,z;x,y,z;x,y,z" in box order 0 to 3.
bool takeCorners(const std::string& text, CrowdWizard::CrowdWizardPages& pages) {
    // The texts are stored unparsed in the page's x, y and z boxes; for example
    // "1,2,3;4,5,6;7,8,9;0,0,1" puts 1, 4, 7 and 0 in xbox. A box count other than four, or a box
    // without three values, refuses the whole text.
    const myOps::SplitItems corners = myOps::splitString(text, ';');
    if (corners.count() != 4)
        return false;
    for (std::size_t k = 0; k < 4; ++k) {
        const myOps::SplitItems xyz = myOps::splitString(corners.item(k + 1), ',');
        if (xyz.count() != 3)
            return false;
        pages.xbox[k] = xyz.item(1);
        pages.ybox[k] = xyz.item(2);
        pages.zbox[k] = xyz.item(3);
    }
    return true;
}

int crowdWizard(const Args& arguments) {
    Args args = arguments;
    CrowdWizard::CrowdWizardPages pages;
    const auto seed = parseWhole<std::uint64_t>(takeOption(args, "seed"));
    const std::string in = takeOption(args, "in");
    const auto parts = parseWhole<std::uint64_t>(takeOption(args, "parts", "0"));
    pages.file3dsname = takeOption(args, "file");
    const std::string corners = takeOption(args, "corners");
    // Without the option, each box keeps the text the pages start with.
    pages.rowheight = takeOption(args, "height", pages.rowheight);
    pages.noofrows = takeOption(args, "rows", pages.noofrows);
    pages.crowdspacing = takeOption(args, "spacing", pages.crowdspacing);
    // --fixed selects row option 0, otherwise 1; --away sets the venue button to 1; corners select
    // polygon source 1 and a 3DS file selects 0.
    pages.rowoption = takeFlag(args, "fixed") ? 0 : 1;
    pages.venuebutton = takeFlag(args, "away") ? 1 : 0;
    pages.polyfrom = corners.empty() ? 0 : 1;
    // Exactly one of --file and --corners must be given.
    const bool oneSource = pages.file3dsname.empty() != corners.empty();
    if (!seed || !parts || *parts > 1000 || !oneSource || args.size() != 1 ||
        (!corners.empty() && !takeCorners(corners, pages)))
        return usageError(kCrowdWizard);
    // outputIsInput skips empty names, so an absent --in or --file is not compared.
    if (outputIsInput(args[0], {in, pages.file3dsname}))
        return 1;

    Project project;
    if (!in.empty()) {
        // When --in is given, --parts is parsed but not used; otherwise the model starts with K
        // empty parts.
        project.oif = readOifFile(in);
        if (!readOk(project.oif))
            return 1;
    } else {
        project.oif = modelWithEmptyParts(*parts);
    }
    mdl3DS::Model3DS model;
    myOps::RandomSource random(*seed);
    // The 3DS model is handed over empty. A refused run writes nothing and ends with status 1;
    // otherwise one "rows N" line per returned value comes before the save.
    const auto made = CrowdWizard::createCrowds(project, pages, model, random);
    if (!made)
        return 1;
    for (int rows : *made)
        std::printf("rows %d\n", rows);
    return saveOif(project.oif, args[0]);
}

} // namespace

std::vector<Command> crowdWizardCommands() {
    return {{"rhino-script", kRhinoScript, rhinoScript},
            {"crowd-wizard", kCrowdWizard, crowdWizard}};
}

} // namespace coretool
