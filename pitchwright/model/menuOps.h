// What the main window's menus start outside the program: the outside tools, the help file,
// the readme, the preview sources and the web pages. No windows here, so the batch tool can
// show every command line.
#pragma once

#include "platform/Platform.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pitchwright::menuOps {

/// A program to start: path, arguments and window style (platform::WindowStyle).
struct ProgramStart {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    int windowStyle = platform::kNormalFocus;
    bool operator==(const ProgramStart&) const = default;
};

/// True when config.ini's section/key holds exactly "1" (the only value that is on).
bool settingOn(std::string_view section, std::string_view key);

/// The file to start for a program that the Windows build named X.exe: X when that file
/// exists, else the path as given.
std::filesystem::path windowsExecutable(const std::filesystem::path& path);

enum class Tool { Kolvo, Brindle, ZModeler, Rhinoceros, Quorl };

/// The Tools menu's start of a tool, its install path read from the registry now; nullopt when
/// the registry names none.
std::optional<ProgramStart> toolStart(Tool tool);
/// True when the tool's executable exists; the Tools item is enabled at load only then.
bool toolInstalled(Tool tool);

/// A file shown to the user by an outside program (the help viewer, notepad): the program's
/// start, the file, and what the file is called in messages ("The help page").
struct DocumentView {
    ProgramStart start;
    std::filesystem::path file;
    std::string what;
    std::string programKey; ///< the config.ini [Programs] key that names the program
    std::string needs;      ///< what to install for xdg-open to show it ("a web browser")
};

/// The guide's folder: help/ of the program folder, else the one shipped beside the executable.
std::filesystem::path helpFolder();
/// Help > "&Contents...": the help viewer on the guide's index.html, maximised.
DocumentView helpContentsView();
/// A window's help topic: the help viewer on the guide's page (crowdwizard.html ...),
/// maximised.
DocumentView helpTopicView(std::string_view page);
/// Help > "View& Readme...": notepad on readme.txt, the program folder's own when it has one,
/// else the one shipped beside the executable (as the guide is found).
DocumentView readmeView();
/// View > "Current VRML Source" > view: notepad on <A>/temp/<view>.wrl ("Top", "Perspective",
/// "Back", "Right"), the file the preview writer writes.
DocumentView vrmlSourceView(std::string_view view);

enum class WebPage { PluginDownload, Contact, OnlineHelp, OstrelHome, FanForum, ToolsHome };

/// The page's address: the site that config.ini [Addresses] names for it (scheme and host; our
/// default when unset) followed by the page's path.
std::string webAddress(WebPage page);

/// Starts a program without waiting. With reportFailure, a program that cannot be started
/// shows "Could not start process: " and its command line (title "Error", exclamation); tool
/// starts pass false and fail silently. False when nothing started.
bool startProgram(const ProgramStart& start, bool reportFailure);

/// Starts the program that shows the document, without waiting. A file that is missing, or a
/// program that cannot be started, is told in a message box naming the file ("The help page
/// FILE cannot be shown: ...") and gives nullopt; else the id to watch for the program's end
/// (documentViewerEnded).
std::optional<platform::ProcessId> showDocument(const DocumentView& view);
/// How long after its start a viewer's failure that does not say why is taken to be a failure
/// to show the document. Later, it is the end of the browser or editor that showed it, closed
/// by the user (xdg-open waits for that program and ends with status 4 when it fails).
inline constexpr std::chrono::seconds kViewerFailureTime{5};
/// Tells, in a message box naming the file and the full path of the config.ini that names the
/// viewers, that the program showing it ended without showing it. An end that says so is told
/// whenever it comes, however long the viewer looked: xdg-open's statuses 1 (its arguments
/// refused), 2 (no such file), 3 (nothing found to show it with: the box says what to install)
/// and 5 (the file may not be read), and any viewer's 126 or 127 (the program it runs could not
/// be started). Any other failure (another status, a signal) is told only within
/// kViewerFailureTime of the start (`ranFor`). False when nothing was told.
bool documentViewerEnded(const DocumentView& view, const platform::ChildEnd& end,
                         std::chrono::steady_clock::duration ranFor);

} // namespace pitchwright::menuOps
