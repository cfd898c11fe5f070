// coretool subcommands of the lighting and transformation wizards (Next on their options page
// over an OIF file) and of the options dialog (its load, and its apply of typed values).
#include "pitchwright/model/optionsOps.h"
#include "pitchwright/model/wizardOps.h"
#include "stadium/OIFFile.h"
#include "stadium/myOps.h"
#include "tests/tools/coretool/coretool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace coretool {

namespace {

using namespace pitchwright;

constexpr std::string_view kLight = "oif-light IN OUT --origin TEXT";
constexpr std::string_view kTransform =
    "oif-transform IN OUT [--select I,J,...] [--box NAME=TEXT]... [--tick NAME]...";

int oifLight(const Args& arguments) {
    Args args = arguments;
    // Presence is checked on the raw arguments, before takeOption removes the option, so leaving
    // out --origin is a usage error.
    const bool given = std::find(args.begin(), args.end(), "--origin") != args.end();
    const std::string origin = takeOption(args, "origin");
    if (!given || args.size() != 2)
        return usageError(kLight);
    if (outputIsInput(args[1], {args[0]}))
        return 1;
    stadium::OIFFile model = stadium::readOifFile(args[0]);
    if (!readOk(model))
        return 1;
    wizardOps::applyLighting(model, origin);
    return saveOif(model, args[1]);
}

int oifTransform(const Args& arguments) {
    Args args = arguments;
    wizardOps::TransformBoxes boxes;
    std::optional<std::string> select;
    Args rest;
    // Options are scanned by hand, and a flag takes the next argument only when one exists. A
    // trailing flag with no value falls into rest: "in out --tick" leaves three positionals, which
    // is a usage error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--select" && hasValue) {
            select = args[++i];
        } else if (args[i] == "--box" && hasValue) {
            const std::string& pair = args[++i];
            const auto eq = pair.find('=');
            // The box name is the text before the first '=' and the value is everything after it.
            // A pair with no '=', or a name transformBox does not know, is a usage error.
            std::string* box = eq == std::string::npos
                                   ? nullptr
                                   : wizardOps::transformBox(boxes, pair.substr(0, eq));
            if (!box)
                return usageError(kTransform);
            *box = pair.substr(eq + 1);
        } else if (args[i] == "--tick" && hasValue) {
            // Each --tick names one tick box to turn on. An unknown name is a usage error.
            bool* tick = wizardOps::transformTick(boxes, args[++i]);
            if (!tick)
                return usageError(kTransform);
            *tick = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.size() != 2)
        return usageError(kTransform);
    if (outputIsInput(rest[1], {rest[0]}))
        return 1;
    stadium::OIFFile model = stadium::readOifFile(rest[0]);
    if (!readOk(model))
        return 1;
    // Every part selected, as the list starts, unless --select names the selected ones.
    std::vector<bool> selected(model.parts.size(), !select.has_value());
    // A --select given with an empty list leaves every part unselected. For example, with 3 parts,
    // "--select 0,2" gives true, false, true.
    if (select && !select->empty()) {
        const stadium::myOps::SplitItems items = stadium::myOps::splitString(*select, ',');
        // Items are numbered from 1, which is why the loop runs from 1 to count().
        for (std::size_t k = 1; k <= items.count(); ++k) {
            const auto index = parseWhole<std::size_t>(items.item(k));
            // An index that is not a number, or is past the last part, stops the command before
            // anything is written.
            if (!index || *index >= selected.size())
                return usageError(kTransform);
            selected[*index] = true;
        }
    }
    wizardOps::doTransform(model, boxes, selected);
    return saveOif(model, rest[1]);
}

constexpr std::string_view kOptionsLoad = "options-load DIR";
constexpr std::string_view kOptionsApply = "options-apply DIR [control=VALUE]...";

// The program folder for config.ini, as the program finds it.
void useProgramFolder(const std::string& dir) {
    ::setenv("PITCHWRIGHT_HOME", dir.c_str(), 1);
}

// Prints one "name=value" line per option, in the order loadOptions reports in order.
int optionsLoad(const Args& args) {
    if (args.size() != 1)
        return usageError(kOptionsLoad);
    useProgramFolder(args[0]);
    std::vector<std::string> order;
    const auto values = optionsOps::loadOptions(&order);
    for (const std::string& name : order)
        std::printf("%s=%s\n", name.c_str(), values.at(name).c_str());
    return 0;
}

int optionsApply(const Args& args) {
    if (args.empty())
        return usageError(kOptionsApply);
    // The existing options are loaded first, so controls that are not named keep their loaded
    // values when everything is applied.
    useProgramFolder(args[0]);
    auto values = optionsOps::loadOptions();
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Each argument is split at its first '=', so "a=b=c" sets control a to "b=c". A name that
        // optionControl rejects is a usage error. When a name is repeated, the last value wins.
        const auto eq = args[i].find('=');
        if (eq == std::string::npos || !optionsOps::optionControl(args[i].substr(0, eq)))
            return usageError(kOptionsApply);
        values[args[i].substr(0, eq)] = args[i].substr(eq + 1);
    }
    // Applies the whole map of values, both the changed ones and the loaded ones.
    optionsOps::applyOptions(values);
    return 0;
}

} // namespace

// The command table pairs each name with its usage text and its handler.
std::vector<Command> wizardCommands() {
    return {{"oif-light", kLight, oifLight},
            {"oif-transform", kTransform, oifTransform},
            {"options-load", kOptionsLoad, optionsLoad},
            {"options-apply", kOptionsApply, optionsApply}};
}

} // namespace coretool
