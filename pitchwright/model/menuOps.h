// What the main window's menus start outside the program: the outside tools, the help file,
// the readme, the preview sources and the web pages. No windows here, so the batch tool can
// show every command line.
#pragma once

#include "platform/DocumentView.h"
#include "platform/Platform.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pitchwright::menuOps {

using platform::ProgramStart;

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

/// A file or page shown to the user by an outside program (the help viewer, notepad, the
/// browser), told in messages titled "VORN Pitchwright" that name config.ini's [Programs] key of
/// the program (platform::showDocument).
using platform::DocumentView;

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
/// The page in the browser (stadium::fileOps::browserView of its address).
DocumentView webPageView(WebPage page);

/// Starts a program without waiting. With reportFailure, a program that cannot be started
/// shows "Could not start process: " and its command line (title "Error", exclamation); tool
/// starts pass false and fail silently. False when nothing started.
bool startProgram(const ProgramStart& start, bool reportFailure);

} // namespace pitchwright::menuOps
