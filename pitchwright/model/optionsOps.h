// The options dialog below its window: which control stands for which config.ini key, and the
// load and apply orders that fill the controls from config.ini and write them back.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pitchwright::optionsOps {

/// One control of the dialog: object name, check box or text box, caption, its tab page and group,
/// and the config.ini section and key it stands for.
struct OptionControl {
    const char* name;
    bool checkBox;
    const char* caption;
    const char* page;
    const char* group;
    const char* section;
    const char* key;
};

/// The fourteen controls in page order, as the dialog lays them out.
const std::vector<OptionControl>& optionControls();
/// The control of that object name, or null.
const OptionControl* optionControl(std::string_view name);

/// Control values by object name: "1" or "0" for check boxes, the shown text for text boxes.
using OptionValues = std::map<std::string, std::string>;

/// A config.ini value as a text box shows it: its leading number written back in the %.15G form
/// ("150.00" shows 150, a missing key 0).
std::string optionNumberText(std::string_view value);

/// Every control filled from config.ini, in the load order (a check box is "1" only for exactly
/// "1"). order receives the control names in that order when given.
OptionValues loadOptions(std::vector<std::string>* order = nullptr);

/// Writes every key, changed or not, in the apply order: check boxes "1" or "0", text boxes the
/// leading number of their text. perspectiveSwitch runs right after PerspectiveTex is written.
void applyOptions(const OptionValues& values, const std::function<void()>& perspectiveSwitch = {});

} // namespace pitchwright::optionsOps
