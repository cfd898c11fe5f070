// Import and export commands of the main window over the model's readers, writers, converters
// and builders.
#include "pitchwright/model/projectCommands.h"

#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/CloseWindow.h"
#include "stadium/NumberOps.h"
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "stadium/RAVOps.h"
#include "stadium/fileOps.h"

#include <chrono>
#include <system_error>

namespace pitchwright::projectCommands {

namespace fs = std::filesystem;

namespace {

// Failure messages of the import and export commands use this title.
constexpr const char* kMainTitle = "VORN Pitchwright";
// The crowd, adboard and banner commands use this title for their questions and extension errors.
constexpr const char* kEditorTitle = "Pitchwright";

bool pathTaken(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as taken. When the status
    // cannot be read, the returned status is not known, exists gives false and the path counts as
    // free.
    return fs::exists(fs::symlink_status(path, ec));
}

void message(const char* title, const std::string& text) {
    platform::current().messageBox(title, text, platform::Icon::Exclamation, platform::Buttons::Ok);
}

bool askYes(const char* title, const std::string& text, platform::Icon icon) {
    return platform::current().messageBox(title, text, icon, platform::Buttons::YesNo) ==
           platform::Answer::Yes;
}

void refreshAll(CommandContext& c) {
    c.editor.refreshPartsInterface();
    // The parts list is refreshed first, then the previews are redrawn from the project's OIF and
    // scene.
    c.editor.refreshPreviews(c.project.oif, c.project.scene);
}

// An open dialog of the main window; the path, or nothing when cancelled or the file is missing.
std::string askExistingFile(const char* filter, const char* title) {
    const std::string name = stadium::fileOps::showOpenDialog(filter, title);
    // A cancelled dialog and a name that isInputFile rejects both give an empty string, which the
    // callers treat as cancel.
    return !name.empty() && platform::isInputFile(name) ? name : std::string();
}

// Writes the model as an OIF file; a failure is reported with its reason.
bool saveModel(const stadium::OIFFile& model, const fs::path& path, const std::string& shownName) {
    const auto bytes = buildOifBytes(model);
    const std::string reason = platform::saveFileContents(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (reason.empty())
        return true;
    // shownName lets the export of an .o file name the working file in the message instead of the
    // target.
    message(kMainTitle, "Could not save " + shownName + ": " + reason);
    return false;
}

// Removes a working file, waiting about 2 s for a converter of an earlier run to let it go.
bool removeWorkingFile(const fs::path& file) {
    // The deadline is fixed before the first try. Removal errors are ignored: success is judged
    // only by whether the path is still taken. A file already gone returns true at once; a locked
    // one gets roughly forty tries, 50 ms apart, within the two seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        std::error_code ec;
        fs::remove(file, ec);
        if (!pathTaken(file))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // Other programs' windows are asked to close, and events are pumped and a short sleep
        // taken, before the next removal attempt.
        stadium::CloseWindow::CloseProgramWindows();
        platform::current().pumpEvents();
        platform::current().sleepMs(50);
    }
}

// The program folder's working file of a conversion through Brindle; empty, once the message
// has said why, where there is no program folder (so nothing of the current folder is touched).
fs::path conversionFile(const CommandContext& c, const char* name, const std::string& what) {
    if (!c.programFolder.empty())
        return c.programFolder / name;
    message(kMainTitle,
            "Could not " + what + ": there is " + platform::noProgramFolderReason() + ".");
    return {};
}

// The four-vertex meshes of the 3DS file as a document of quads.
stadium::RavDocument quadsOf3DS(CommandContext& c, const std::string& file,
                                stadium::RAVOps::QuadKind kind, float crowdHeight = 0,
                                bool home = true) {
    // read3DS fills the context's model3ds, which keeps the last 3DS file read after the call.
    stadium::mdl3DS::read3DS(file, c.model3ds);
    return stadium::RAVOps::ravDocumentFrom3DS(c.model3ds, kind, crowdHeight, home);
}

} // namespace

// Every part of the other file is appended to the project's OIF in file order. The views are then
// reloaded, not just the previews refreshed.
void importoif(CommandContext& c, const fs::path& thefile) {
    const stadium::OIFFile other = stadium::readOifFile(thefile);
    for (const stadium::OIFPart& part : other.parts)
        stadium::OIFOps::appendOifPart(part, c.project.oif);
    c.editor.refreshPartsInterface();
    c.editor.loadviews();
}

void importfile(CommandContext& c) {
    constexpr const char* kFilter =
        "All Supported Files|*.oif;*.o;*.3ds|O Intermediate Files (*.oif)|*.oif|Stadium O Files "
        "(*.o)|*.o|Autodesk 3DS (*.3ds)|*.3ds|All Files|*.*";
    std::string name;
    // A name that does not exist opens the dialog again, until one does or the user cancels.
    for (;;) {
        name = stadium::fileOps::showOpenDialog(kFilter, "Import");
        if (name.empty())
            return;
        if (platform::isInputFile(name))
            break;
    }
    const std::string extension = stadium::fileOps::getFileExtension(name);
    if (extension == "oif") {
        importoif(c, name);
    } else if (extension == "o") {
        // A working file of an earlier run is never imported: it goes first.
        const fs::path working = conversionFile(c, "tempoif.oif", "import " + name);
        if (working.empty())
            return;
        if (!removeWorkingFile(working)) {
            message(kMainTitle, "Could not delete " + working.string() + ".");
            return;
        }
        // The .o file is converted into the working OIF, which is then imported like any OIF. A
        // failed final removal is ignored, because the next import deletes the leftover before
        // converting.
        stadium::OIFOps::convertOToOif(name, working);
        importoif(c, working);
        std::error_code ec;
        fs::remove(working, ec);
    } else if (extension == "3ds") {
        // A 3DS file is imported straight into the project, so both the parts list and the
        // previews are refreshed.
        stadium::mdl3DS::import3DSFile(name, c.model3ds, c.project.oif);
        refreshAll(c);
    } else {
        message(kMainTitle, "File type not supported!");
    }
}

void exportoif(CommandContext& c) {
    std::string name;
    for (;;) {
        name = stadium::fileOps::showSaveDialog(
            "O Intermediate Files (*.oif)|*.oif|Tarvic Sports O Files (*.o)|*.o",
            "Export OIF file...");
        // A name that is empty or only spaces counts as a cancelled dialog.
        const auto first = name.find_first_not_of(' ');
        if (first == std::string::npos)
            return;
        if (!pathTaken(name))
            break;
        // Answering No reopens the save dialog instead of ending the command.
        if (platform::current().messageBox(
                "Save As", name + " already exists.   \r\nDo you want to replace it?   ",
                platform::Icon::Exclamation, platform::Buttons::YesNo) == platform::Answer::Yes)
            break;
    }
    const std::string extension = stadium::fileOps::getFileExtension(name);
    if (extension == "oif") {
        saveModel(c.project.oif, name, name);
    } else if (extension == "o") {
        // Export uses temp.oif, a different working file from the tempoif.oif of import.
        const fs::path working = conversionFile(c, "temp.oif", "save " + name);
        if (working.empty())
            return;
        // A converter of an earlier export may still hold the working file: ask it to close.
        if (!removeWorkingFile(working)) {
            message(kMainTitle, "Could not delete " + working.string() +
                                    ": a program still holds it. Nothing was saved.");
            return;
        }
        // The converter runs only when the working OIF was written in full.
        if (saveModel(c.project.oif, working, working.string()))
            stadium::OIFOps::convertOifToO(working, name);
    } else {
        message(kMainTitle, "File type not supported!");
    }
}

void importcrowd(CommandContext& c) {
    const std::string name =
        askExistingFile("All Supported Files|*.txt;*.3ds|RAV Exported Text (*.txt)|*.txt|Autodesk "
                        "3DS (*.3ds)|*.3ds",
                        "Import crowd polygons...");
    if (name.empty())
        return;
    // A No keeps the height at 0. A Yes reads config.ini [Import] CrowdHeight, which the options
    // dialog edits.
    float crowdHeight = 0;
    if (askYes(kEditorTitle, "Do you wish to use the row height fixing algorithm?   ",
               platform::Icon::Question))
        crowdHeight = static_cast<float>(stadium::NumberOps::numberFromText(
            stadium::fileOps::getConfig("Import", "CrowdHeight")));
    const std::string extension = stadium::fileOps::getFileExtension(name);
    stadium::RavDocument document;
    if (extension == "txt")
        document = stadium::RAVOps::readRavText(name);
    else if (extension == "3ds")
        document = quadsOf3DS(c, name, stadium::RAVOps::QuadKind::Crowd, crowdHeight);
    else
        return;
    // c.random is handed to the crowd import, so the generated crowd depends on the context's
    // generator state.
    stadium::RAVOps::importRavCrowds(c.project, document, true, crowdHeight, c.random);
    refreshAll(c);
}

void importadboard(CommandContext& c) {
    const std::string name = askExistingFile("All Supported Files|*.3ds|Autodesk 3DS (*.3ds)|*.3ds",
                                             "Import adboard polygons...");
    if (name.empty())
        return;
    // Unlike importcrowd, an unexpected extension here is reported before anything is read.
    if (stadium::fileOps::getFileExtension(name) != "3ds") {
        message(kEditorTitle, "Unknown file extension!");
        return;
    }
    stadium::RavDocument document = quadsOf3DS(c, name, stadium::RAVOps::QuadKind::Board);
    stadium::RAVOps::importRavAdboards(c.project, document, c.editor);
    refreshAll(c);
}

void importbanner(CommandContext& c) {
    const std::string name = askExistingFile("All Supported Files|*.3ds|Autodesk 3DS (*.3ds)|*.3ds",
                                             "Import banner polygons...");
    if (name.empty())
        return;
    if (stadium::fileOps::getFileExtension(name) != "3ds") {
        message(kEditorTitle, "Unknown file extension!");
        return;
    }
    const bool home =
        askYes(kEditorTitle, "Are these banners for the home team?", platform::Icon::Question);
    // Banners are read with a crowd height of 0; only the home/away answer changes how their quads
    // are built.
    stadium::RavDocument document = quadsOf3DS(c, name, stadium::RAVOps::QuadKind::Banner, 0, home);
    stadium::RAVOps::importRavBanners(c.project, document, c.editor);
    refreshAll(c);
}

} // namespace pitchwright::projectCommands
