// A file or web page shown to the user by an outside program (a browser, a text editor, the
// desktop's opener): its start, and the messages that tell when it cannot be shown.
#pragma once

#include "platform/Platform.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A program to start: path, arguments and window style (WindowStyle).
struct ProgramStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    int windowStyle = kNormalFocus;
    bool operator==(const ProgramStart&) const = default;
};

/// What is shown, by which program, and what the messages about it say.
struct DocumentView {
    /// The program that shows it, the file or address its last argument. A web page whose
    /// program no setting names goes to Platform::openUrl, whose opener this names.
    ProgramStart start;
    std::filesystem::path file; ///< the file shown; empty for a web page
    std::string address;        ///< the web page shown; empty for a file
    std::string what;           ///< what it is called in messages ("The help page")
    std::string title;          ///< the title of the messages
    /// The config.ini whose section [Programs] can name the program; empty where none can.
    std::filesystem::path settingsFile;
    std::string programKey;    ///< the key there
    bool programNamed = false; ///< the program is the one that key names
    std::string needs;         ///< what to install for the opener to show it ("a web browser")
    /// Where installing what `needs` names is not enough (the opener may not take it for this
    /// file), why it must be named in the setting too ("as the desktop's opener ..."); else
    /// empty.
    std::string nameItBecause;
};

/// A web page shown by the desktop's opener (Platform::openUrl), with no setting to name
/// another: what a message of `title` calls "The web page ADDRESS".
DocumentView webPageView(std::string_view address, std::string_view title);

/// Starts the program that shows the document, without waiting. A file that is missing, or a
/// program that cannot be started, is told in a message box naming the file or page ("The help
/// page FILE cannot be shown: ...") and the setting that chose the program, and gives nullopt;
/// else the id to watch for the program's end (documentViewerEnded).
std::optional<ProcessId> showDocument(const DocumentView& view);

/// How long after its start a viewer's failure that does not say why is taken to be a failure
/// to show the document. Later, it is the end of the browser or editor that showed it, closed
/// by the user (xdg-open waits for that program and ends with status 4 when it fails).
inline constexpr std::chrono::seconds kViewerFailureTime{5};

/// Tells, in a message box naming the file or page and the setting that names the viewer (the
/// config.ini's full path, section and key), that the program showing it ended without showing
/// it. An end that says so is told whenever it comes, however long the viewer looked:
/// xdg-open's statuses 1 (its arguments refused), 2 (no such file), 3 (nothing found to show it
/// with: the box says what to install, and where it must be named too, that it must be named
/// there) and 5 (the file may not be read), and any viewer's 126 or
/// 127 (the program it runs could not be started). Any other failure (another status, a signal)
/// is told only within kViewerFailureTime of the start (`ranFor`). False when nothing was told.
bool documentViewerEnded(const DocumentView& view, const ChildEnd& end,
                         std::chrono::steady_clock::duration ranFor);

} // namespace platform
