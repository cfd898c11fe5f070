// The start of a document's viewer and the messages that tell why it showed nothing.
#include "platform/DocumentView.h"

#include "platform/settings/ProgramFolder.h"

#include <cctype>

namespace platform {

namespace {

// "The help page FILE cannot be shown: REASON." in front of the window that asked.
void tellDocument(const DocumentView& view, const std::string& reason) {
    const std::string shown = view.file.empty() ? view.address : view.file.string();
    current().messageBox(view.title,
                         view.what + (shown.empty() ? "" : " ") + shown +
                             " cannot be shown: " + reason + ".",
                         Icon::Exclamation, Buttons::Ok);
}

// Where the program that shows the document is named: config.ini's full path, section and key.
std::string settingPlace(const DocumentView& view) {
    return view.settingsFile.string() + ", section [Programs], key " + view.programKey;
}

// The sentence after a failure of the program: the setting that chose it, or where one can be
// chosen; nothing where no setting can name one.
std::string settingSentence(const DocumentView& view) {
    if (view.settingsFile.empty())
        return {};
    return view.programNamed ? ". The program that shows it is named in " + settingPlace(view)
                             : ". A program to show it can be named in " + settingPlace(view);
}

// A web page that no setting gives a program of its own goes to the platform's opener.
bool toTheOpener(const DocumentView& view) {
    return view.file.empty() && !view.address.empty() && !view.programNamed;
}

// What xdg-open says with the statuses by which it tells that it showed nothing; nullptr for
// the others (0, and 4: the program it started failed, maybe long after showing the file).
const char* openerShowedNothing(int status) {
    switch (status) {
    case 1:
        return "refused its arguments";
    case 2:
        return "found no such file";
    case 3:
        return "found no program to show it";
    case 5:
        return "may not read the file";
    default:
        return nullptr;
    }
}

} // namespace

DocumentView webPageView(std::string_view address, std::string_view title) {
    DocumentView view;
    view.start = {kDesktopOpener, {std::string(address)}, kNormalFocus};
    view.address = address;
    view.what = "The web page";
    view.title = title;
    view.needs = "a web browser";
    return view;
}

std::optional<ProcessId> showDocument(const DocumentView& view) {
    // The viewer would open an empty window, or fail where nobody sees it (xdg-open says so on
    // the terminal only), so a missing file is told here.
    std::error_code ec;
    if (view.address.empty() && !std::filesystem::is_regular_file(view.file, ec)) {
        tellDocument(view, view.file.empty() ? std::string("there is ") + noProgramFolderReason()
                                             : "the file is missing");
        return std::nullopt;
    }
    auto& ui = current();
    const auto id = toTheOpener(view)
                        ? ui.openUrl(view.address)
                        : ui.startWatchedProcess(view.start.program, view.start.arguments,
                                                 view.start.windowStyle);
    if (!id) {
        const auto why = ui.startError();
        tellDocument(view, view.start.program.string() + " could not be started" +
                               (why.empty() ? "" : " (" + why + ")") + settingSentence(view));
    }
    return id;
}

bool documentViewerEnded(const DocumentView& view, const ChildEnd& end,
                         std::chrono::steady_clock::duration ranFor) {
    // An end that cannot be known (someone else reaped it) is no reason to complain.
    if (end.succeeded() || (end.exitStatus < 0 && end.signal == 0))
        return false;
    const auto program = view.start.program.string();
    const auto status = " (status " + std::to_string(end.exitStatus) + ")";
    // xdg-open may look for a browser for many seconds on a loaded machine, so its word, not
    // the time it took, says that nothing was shown; so does a shell's or env's 126 and 127.
    const char* nothing = end.signal == 0 && view.start.program.filename() == kDesktopOpener
                              ? openerShowedNothing(end.exitStatus)
                              : nullptr;
    const bool notStarted = end.signal == 0 && (end.exitStatus == 126 || end.exitStatus == 127);
    if (!nothing && !notStarted && ranFor >= kViewerFailureTime)
        return false;
    std::string how;
    if (nothing)
        how = program + " " + nothing + status;
    else if (notStarted)
        how = program + " could not start the program that shows it" + status;
    else if (end.signal != 0)
        how = program + " was ended by signal " + std::to_string(end.signal);
    else
        how = program + " ended with status " + std::to_string(end.exitStatus);
    if (nothing && end.exitStatus == 3 && !view.needs.empty()) {
        auto needs = view.needs;
        needs[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(needs[0])));
        // Advice that works when followed to the letter: where the opener would pass by what is
        // installed, the setting is where it is named.
        const bool nameIt = !view.nameItBecause.empty() && !view.settingsFile.empty();
        tellDocument(view,
                     how + ". " + needs + " is needed: install one" +
                         (view.settingsFile.empty() ? std::string()
                          : nameIt
                              ? " and name it in " + settingPlace(view) + ", " + view.nameItBecause
                              : ", or name the program that shows it in " + settingPlace(view)));
    } else {
        tellDocument(view, how + settingSentence(view));
    }
    return true;
}

} // namespace platform
