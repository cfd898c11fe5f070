// The user guide's pictures (pitchwright/help/images/NAME.png): the one list of what
// scripts/screenshots writes, read by the tools that take the pictures and by the guide's test.
#pragma once

#include <string_view>

namespace guidepictures {

/// A picture of the guide and the screenshot tool that takes it ("shellshot" or "skarpshot").
struct GuidePicture {
    const char* name; ///< the file name without ".png"
    const char* tool;
};

/// Every picture of the guide, in the order the tools take them.
inline constexpr GuidePicture kPictures[] = {
    {"newproject", "shellshot"},
    {"mainwindow", "shellshot"},
    {"oifeditor", "shellshot"},
    {"texturemanager", "shellshot"},
    {"crowdwizard-source", "shellshot"},
    {"crowdwizard-plane", "shellshot"},
    {"crowdwizard-options", "shellshot"},
    {"lightingwizard", "shellshot"},
    {"transformationwizard", "shellshot"},
    {"ravconvertor", "shellshot"},
    {"options", "shellshot"},
    {"stadiumimporter", "shellshot"},
    {"quorl", "shellshot"},
    {"skarp", "skarpshot"},
};

/// Whether `name` is a picture of the list that `tool` takes.
inline bool takenBy(std::string_view name, std::string_view tool) {
    for (const auto& picture : kPictures) {
        if (name == picture.name && tool == picture.tool)
            return true;
    }
    return false;
}

} // namespace guidepictures
