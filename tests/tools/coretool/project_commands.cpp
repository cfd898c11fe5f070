// coretool subcommands of project creation and the outside converter: the stadium table, a new
// project, the two conversions through Brindle and the Rhinoceros 3 lookup.
#include "platform/settings/ProgramFolder.h"
#include "platform/settings/RegistryStandIn.h"
#include "stadium/OIFOps.h"
#include "stadium/ProjectCreation.h"
#include "stadium/mdlBrindleAuto.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/tools/coretool/coretool.h"

#include <charconv>
#include <cstdio>

namespace coretool {

namespace {

using namespace stadium;

const char* const kNewProjectUsage =
    "new-project POSITION NAME [--out FILE.oif] [--drovik PROGRAM]";

// The Rhinoceros 3 key; the version folder below it is read from its MostRecent value.
const std::string kRhinoKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\McNeel\\Rhinoceros\\3.0\\";

// The batch tool's platform answers registry reads from its own map: fill it from the
// registry stand-in file for the values these commands read.
void loadRegistry() {
    // The current platform is taken to be a ScriptedPlatform, whose registry map is filled here.
    auto& ui = static_cast<platform::ScriptedPlatform&>(platform::current());
    const auto load = [&ui](const std::string& path) {
        ui.registry[path] = platform::readRegistryValue(path);
        return ui.registry[path];
    };
    load("HKEY_LOCAL_MACHINE\\SOFTWARE\\TARVIC SPORTS\\VAVU 2003\\Install Dir");
    load("HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath");
    // MostRecent is read first; if it holds V, the install path is read from kRhinoKey + V +
    // "\Install\Path".
    load(kRhinoKey + load(kRhinoKey + "MostRecent") + "\\Install\\Path");
}

// std::to_chars gives the shortest text that reads back as the same float, and it writes no
// terminator, so the string is built from the range it filled; 32 chars are plenty.
std::string number(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

/// Prints each editor call as it happens.
class PrintingEditor final : public EditorServices {
public:
    // Every editor call prints one line starting with "editor|", in the order the calls arrive.
    void refreshPartsInterface() override { std::printf("editor|refreshPartsInterface\n"); }
    void refreshPreviews(const OIFFile&, const SceneSettings&) override {
        std::printf("editor|refreshPreviews\n");
    }
    void refreshPreviewParts() override { std::printf("editor|refreshPreviewParts\n"); }
    void setObjectBoxDoIt(bool on) override {
        std::printf("editor|objectboxdoit %s\n", on ? "true" : "false");
    }
    void selectFirstTextureSlot() override { std::printf("editor|selectFirstTextureSlot\n"); }
};

int stadiumTable(const Args& args) {
    if (!args.empty())
        return usageError("stadium-table");
    // The list texts print first as entry lines, then each table row with its stadiumFileNumber
    // for the same index.
    const auto texts = stadiumListTexts();
    for (std::size_t k = 0; k < texts.size(); ++k)
        std::printf("entry|%zu|%s\n", k, texts[k].c_str());
    const auto table = buildStadiumTable();
    for (std::size_t k = 0; k < table.size(); ++k)
        std::printf("row|%zu|%d|%s|%s|%s\n", k, stadiumFileNumber(static_cast<int>(k)),
                    table[k].archiveFile.c_str(), table[k].modelFile.c_str(),
                    table[k].staticTextureFile.c_str());
    return 0;
}

int newProject(const Args& arguments) {
    Args args = arguments;
    // takeOption removes both options, so exactly POSITION and NAME must remain; any other count
    // leaves position empty and gives the usage error.
    const auto out = takeOption(args, "out");
    // A test's own program run in place of the shipped drovik.
    const auto drovik = takeOption(args, "drovik");
    const auto position = args.size() == 2 ? parseWhole<int>(args[0]) : std::nullopt;
    if (!position)
        return usageError(kNewProjectUsage);
    if (!drovik.empty())
        platform::standInShippedProgram("drovik", std::filesystem::absolute(drovik));
    loadRegistry();
    // Output buffered so far is flushed before creation starts, so it stays ahead of anything
    // written during createProject.
    std::fflush(stdout);
    PrintingEditor editor;
    Project project;
    if (!createProject(project, *position, args[1], editor))
        return 1;

    std::printf("project|%s|%d|%d\n", project.name.c_str(), project.baseStadium,
                project.oif.header.partCount);
    std::string tags;
    int uvPoints = 0;
    // Slot names are joined with commas, and their uvPointCount values are summed into one total.
    for (const auto& slot : project.textures) {
        tags += (tags.empty() ? "" : ",") + slot.name;
        uvPoints += slot.uvPointCount;
    }
    std::printf("slots|%s\nuvpoints|%d\n", tags.c_str(), uvPoints);
    for (const auto& v : project.scene.viewpoints) {
        // Each set axis flag adds its letter; for example, axisX and axisZ give "xz".
        const std::string axes =
            std::string(v.axisX ? "x" : "") + (v.axisY ? "y" : "") + (v.axisZ ? "z" : "");
        std::printf("viewpoint|%s|%s|%s|%s|%s|%s\n", v.name.c_str(), number(v.posX).c_str(),
                    number(v.posY).c_str(), number(v.posZ).c_str(), axes.c_str(),
                    number(v.angle).c_str());
    }
    std::printf("line|%d|%d|%d\n", project.scene.lineRed, project.scene.lineGreen,
                project.scene.lineBlue);
    for (std::size_t i = 0; i < project.oif.parts.size(); ++i) {
        const auto& part = project.oif.parts[i];
        std::printf("part|%zu|%s|%s|%d|%d\n", i, std::string(part.name.trimmed()).c_str(),
                    std::string(part.texture.trimmed()).c_str(), part.vertexCount, part.indexCount);
    }
    // Everything printed is flushed before the optional save, so it appears ahead of any save
    // error message.
    std::fflush(stdout);
    // The OIF file is written only when --out was given; otherwise the command ends with 0 after
    // printing.
    return out.empty() ? 0 : saveOif(project.oif, out);
}

int convertOToOif(const Args& args) {
    if (args.size() != 2)
        return usageError("convert-o-to-oif IN.o OUT.oif");
    loadRegistry();
    // The registry map is filled before the conversion runs, and the exit status is 0 only when
    // convertOToOif returns true.
    return OIFOps::convertOToOif(args[0], args[1]) ? 0 : 1;
}

int convertOifToO(const Args& args) {
    if (args.size() != 2)
        return usageError("convert-oif-to-o IN.oif OUT.o");
    loadRegistry();
    // The same steps as convert-o-to-oif, in the other direction.
    return OIFOps::convertOifToO(args[0], args[1]) ? 0 : 1;
}

int rhinoPath(const Args& args) {
    if (!args.empty())
        return usageError("rhino-path");
    loadRegistry();
    // The path prints as an empty line when getRhinoExePath returns an empty string.
    std::printf("%s\n", mdlBrindleAuto::getRhinoExePath().c_str());
    return 0;
}

} // namespace

std::vector<Command> projectCommands() {
    return {
        {"stadium-table", "stadium-table", stadiumTable},
        {"new-project", kNewProjectUsage, newProject},
        {"convert-o-to-oif", "convert-o-to-oif IN.o OUT.oif", convertOToOif},
        {"convert-oif-to-o", "convert-oif-to-o IN.oif OUT.o", convertOifToO},
        {"rhino-path", "rhino-path", rhinoPath},
    };
}

} // namespace coretool
