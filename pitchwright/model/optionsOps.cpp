// The options table and the load and apply orders over config.ini.
#include "pitchwright/model/optionsOps.h"

#include "stadium/NumberOps.h"
#include "stadium/fileOps.h"

namespace pitchwright::optionsOps {

namespace {

// The order in which the dialog reads and writes its controls (the Perspective switch comes
// right after viewtextures when writing).
const char* const kOrder[] = {"previews",          "refreshpreviewbox", "viewtextures",
                              "oifeditor",         "closeskarp",        "optimisecrowdheight",
                              "crowdwizardheight", "noofrows",          "crowdspacing",
                              "homecrowd",         "vrmlreminder",      "newproj",
                              "maxwindow",         "zoomamount"};

} // namespace

// The table is built once, on the first call, and returned by reference, so the pointers that
// optionControl hands out stay valid while the program runs. Its order is the dialog's page order,
// not the load and apply order of kOrder.
const std::vector<OptionControl>& optionControls() {
    static const std::vector<OptionControl> controls = {
        {"oifeditor", true, "OIF Editor", "&Windows", "Windows", "Pitchwright", "OIFEditor"},
        {"previews", true, "Load Stadium Previews (*)", "&Windows", "Windows", "Pitchwright",
         "Previews"},
        {"optimisecrowdheight", false, "Optimised crowd height for Import Crowds...",
         "Stadium &Editing", "Crowd Building", "Import", "CrowdHeight"},
        {"crowdwizardheight", false, "Crowd Wizard Default crowd height", "Stadium &Editing",
         "Crowd Building", "Crowd Wizard", "CrowdHeight"},
        {"noofrows", false, "Default number of rows", "Stadium &Editing", "Crowd Building",
         "Crowd Wizard", "NoOfRows"},
        {"crowdspacing", false, "Default crowd spacing", "Stadium &Editing", "Crowd Building",
         "Crowd Wizard", "CrowdSpacing"},
        {"homecrowd", true, "Default home crowd", "Stadium &Editing", "Crowd Building",
         "Crowd Wizard", "Home"},
        {"closeskarp", true, "Close Stadium Importer upon finishing model importing",
         "Stadium &Editing", "Stadium Importer", "Stadium Importer", "AutoClose"},
        {"maxwindow", true, "Maximise Window", "En&vironment", "Program start", "Startup",
         "Maximise"},
        {"newproj", true, "Display New Project Dialog", "En&vironment", "Program start", "Startup",
         "NewProj"},
        {"vrmlreminder", true, "Display Parallel Graphics VRML plugin download reminder",
         "En&vironment", "Program start", "Pitchwright", "Starter"},
        {"zoomamount", false, "Zoom Amount", "&Previews", "Settings", "Previews", "ZoomAmount"},
        {"viewtextures", true, "Perspective View with Textures", "&Previews", "Settings",
         "Previews", "PerspectiveTex"},
        {"refreshpreviewbox", true, "Stadium Preview Auto-Refresh", "&Previews", "Settings",
         "Pitchwright", "PreviewRefresh"},
    };
    return controls;
}

// A linear scan over the table: the first row whose name matches exactly, or null for a name that
// is not in the table.
const OptionControl* optionControl(std::string_view name) {
    for (const OptionControl& c : optionControls())
        if (name == c.name)
            return &c;
    return nullptr;
}

// The leading number of the text is formatted back as text: "150.00" becomes "150", and a text
// with no leading number becomes 0.
std::string optionNumberText(std::string_view value) {
    return stadium::NumberOps::doubleText(
        stadium::NumberOps::numberFromText(value, stadium::NumberOps::NumberRule::Leading));
}

// Each name in kOrder must have a row in the table, because the row pointer is dereferenced
// without a check. kOrder holds fourteen distinct names, so order receives each one once.
OptionValues loadOptions(std::vector<std::string>* order) {
    OptionValues values;
    for (const char* name : kOrder) {
        const OptionControl& c = *optionControl(name);
        const std::string stored = stadium::fileOps::getConfig(c.section, c.key);
        // A check box loads "1" only for a stored value of exactly "1"; "true", " 1" or an empty
        // value all load as "0".
        values[name] = c.checkBox ? (stored == "1" ? "1" : "0") : optionNumberText(stored);
        if (order)
            order->push_back(name);
    }
    return values;
}

// Every control is written, in kOrder. A name missing from values is treated as empty text, so a
// check box writes "0" and a text box writes the leading number of "".
void applyOptions(const OptionValues& values, const std::function<void()>& perspectiveSwitch) {
    for (const char* name : kOrder) {
        const OptionControl& c = *optionControl(name);
        const auto it = values.find(name);
        const std::string text = it == values.end() ? std::string() : it->second;
        stadium::fileOps::setConfig(
            c.section, c.key, c.checkBox ? (text == "1" ? "1" : "0") : optionNumberText(text));
        // With kOrder as it stands, the switch runs after previews, refreshpreviewbox and
        // viewtextures are written and before oifeditor and the keys after it. An empty
        // std::function is skipped.
        if (std::string_view(name) == "viewtextures" && perspectiveSwitch)
            perspectiveSwitch();
    }
}

} // namespace pitchwright::optionsOps
