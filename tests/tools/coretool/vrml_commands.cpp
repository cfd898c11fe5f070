// coretool subcommands of the VRML previews: the full and part-set refreshes, the camera
// controls of one view, and the views' reader.
#include "pitchwright/model/VRMLOps.h"
#include "pitchwright/model/VRMLScene.h"
#include "platform/settings/InputFile.h"
#include "stadium/NumberOps.h"
#include "stadium/OIFFile.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace coretool {

namespace {

using namespace pitchwright;
using stadium::NumberOps::floatText;

// The preview windows of the batch tool: every part shown but the hidden ones; each view
// shows its view file.
class BatchViews final : public VRMLOps::ViewHost {
public:
    // Holds the indices of parts that are not shown. partSelected is true for every other index,
    // including any index past the model's part count.
    std::set<std::size_t> hidden;
    bool partSelected(std::size_t i) const override { return hidden.count(i) == 0; }
    // Only the four named views get an address. Any other name gets nullopt.
    std::optional<std::string> sceneAddress(std::string_view viewName) override {
        for (const char* name : {"Top", "Right", "Back", "Perspective"}) {
            if (viewName == name)
                return VRMLOps::viewFileAddress(viewName);
        }
        return std::nullopt;
    }
    // Address updates are ignored, so each view keeps the address of its view file.
    void setSceneAddress(std::string_view, const std::string&) override {}
};

// HOME IN.oif [--hidden LIST]: the program folder, the model and the hidden parts.
std::optional<stadium::OIFFile> setUp(Args& args, BatchViews& views) {
    // The --hidden list is parsed before the positional arguments. An item that is not a whole
    // number returns nullopt, which becomes a usage error.
    const std::string hidden = takeOption(args, "hidden");
    std::stringstream list(hidden);
    for (std::string item; std::getline(list, item, ',');) {
        const auto index = parseWhole<std::size_t>(item);
        if (!index)
            return std::nullopt;
        views.hidden.insert(*index);
    }
    if (args.size() < 2)
        return std::nullopt;
    ::setenv("PITCHWRIGHT_HOME", args[0].c_str(), 1);
    stadium::OIFFile model = stadium::readOifFile(args[1]);
    if (!readOk(model))
        return stadium::OIFFile{};
    return model;
}

// The full refresh as View > Refresh runs it (previews enabled for the call), or the
// part-set refresh.
int refreshCommand(const Args& given, bool partsOnly) {
    Args args = given;
    BatchViews views;
    const auto model = setUp(args, views);
    // HOME and IN.oif must be the only arguments left once --hidden has been removed.
    if (!model || args.size() != 2)
        return usageError(partsOnly ? "vrml-parts HOME IN.oif [--hidden LIST]"
                                    : "vrml-refresh HOME IN.oif [--hidden LIST]");
    if (model->fileType.empty())
        return 1;
    const bool done = partsOnly
                          ? VRMLOps::refreshPreviewParts(*model, loadviewsCameras(), views, true)
                          : VRMLOps::refreshPreviews(*model, {}, loadviewsCameras(), views, true);
    return done ? 0 : 1;
}

int vrmlRefresh(const Args& args) {
    return refreshCommand(args, false);
}

int vrmlParts(const Args& args) {
    return refreshCommand(args, true);
}

// Events: wheel:D key:CODE down:B,X,Y move:B,X,Y up:B,X,Y.
int vrmlCamera(const Args& given) {
    constexpr std::string_view usage = "vrml-camera HOME IN.oif VIEW EVENT...";
    Args args = given;
    BatchViews views;
    const auto model = setUp(args, views);
    if (!model || args.size() < 3)
        return usageError(usage);
    if (model->fileType.empty())
        return 1;
    // camera points into this vector, so the vector must not change while camera is in use. When
    // two views share a name, the last one wins.
    PreviewViews cameras = loadviewsCameras();
    stadium::Viewpoint* camera = nullptr;
    for (auto& c : cameras) {
        if (c.name == args[2])
            camera = &c;
    }
    if (!camera)
        return usageError(usage);
    VRMLOps::CameraControl control;
    // Events are applied in order. control keeps the pressed button and the last position from a
    // down event to the following move and up events.
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& event = args[i];
        const auto colon = event.find(':');
        if (colon == std::string::npos)
            return usageError(usage);
        const std::string kind = event.substr(0, colon);
        std::vector<float> values;
        // All values are parsed as floats, even the ones later cast to int, and the cast truncates
        // them. For example, "key:37.9" passes 37.
        std::stringstream list(event.substr(colon + 1));
        for (std::string item; std::getline(list, item, ',');) {
            const auto value = parseWhole<float>(item);
            if (!value)
                return usageError(usage);
            values.push_back(*value);
        }
        // Each event kind needs an exact number of values. "wheel:1,2" matches no branch and is a
        // usage error.
        const auto count = [&](std::size_t n) { return values.size() == n; };
        bool rewrite = false;
        if (kind == "wheel" && count(1)) {
            rewrite = VRMLOps::CameraControl::zoom(*camera, static_cast<int>(values[0]),
                                                   VRMLOps::zoomAmount());
        } else if (kind == "key" && count(1)) {
            rewrite = VRMLOps::CameraControl::key(*camera, static_cast<int>(values[0]));
        } else if (kind == "down" && count(3)) {
            control.mouseDown(static_cast<int>(values[0]), values[1], values[2]);
        } else if (kind == "up" && count(3)) {
            control.mouseUp(static_cast<int>(values[0]));
        } else if (kind == "move" && count(3)) {
            rewrite = control.mouseMove(*camera, static_cast<int>(values[0]), values[1], values[2]);
        } else {
            return usageError(usage);
        }
        // The view file is rewritten only when an event reports a change. A failed rewrite exits
        // with 1 straight away and keeps the earlier rewrites.
        if (rewrite && !VRMLOps::rewriteView(*model, *camera, views))
            return 1;
    }
    // Prints the final position and rotation of the camera after all events have been applied.
    std::printf("%s %s %s %s %s %s %s\n", camera->name.c_str(), floatText(camera->posX).c_str(),
                floatText(camera->posY).c_str(), floatText(camera->posZ).c_str(),
                floatText(camera->rotX).c_str(), floatText(camera->rotY).c_str(),
                floatText(camera->rotZ).c_str());
    return 0;
}

int vrmlParse(const Args& args) {
    if (args.size() != 1)
        return usageError("vrml-parse FILE");
    std::string text;
    std::string error;
    // The preview's view files are far smaller than this documented cap.
    constexpr std::uintmax_t kMaxVrmlSize = 1u << 30;
    if (!platform::readInputFile(args[0], text, &error, kMaxVrmlSize)) {
        std::fprintf(stderr, "coretool: cannot read %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    VRMLScene scene;
    if (!readVRML(text, scene, &error)) {
        std::fprintf(stderr, "coretool: %s: %s\n", args[0].c_str(), error.c_str());
        return 1;
    }
    const auto& o = scene.orientation;
    std::printf("viewpoint %s %s %s %s %s %s %s\n", floatText(scene.position[0]).c_str(),
                floatText(scene.position[1]).c_str(), floatText(scene.position[2]).c_str(),
                floatText(o.axis[0]).c_str(), floatText(o.axis[1]).c_str(),
                floatText(o.axis[2]).c_str(), floatText(o.angle).c_str());
    for (const auto& t : scene.transforms) {
        const auto& r = t.rotation;
        std::printf("transform %s %s %s %s\n", floatText(r.axis[0]).c_str(),
                    floatText(r.axis[1]).c_str(), floatText(r.axis[2]).c_str(),
                    floatText(r.angle).c_str());
    }
    for (const auto& s : scene.shapes)
        std::printf("shape %s %zu %zu\n", s.url.c_str(), s.points.size() / 3, s.faces);
    return 0;
}

} // namespace

std::vector<Command> vrmlCommands() {
    return {{"vrml-refresh", "vrml-refresh HOME IN.oif [--hidden LIST]", vrmlRefresh},
            {"vrml-parts", "vrml-parts HOME IN.oif [--hidden LIST]", vrmlParts},
            {"vrml-camera", "vrml-camera HOME IN.oif VIEW EVENT...", vrmlCamera},
            {"vrml-parse", "vrml-parse FILE", vrmlParse}};
}

} // namespace coretool
