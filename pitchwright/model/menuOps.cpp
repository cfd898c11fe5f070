// Command lines of the Tools and Help menus, and the addresses of the web pages.
#include "pitchwright/model/menuOps.h"

#include "pitchwright/model/VRMLOps.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/fileOps.h"
#include "stadium/mdlBrindleAuto.h"

#include <algorithm>
#include <cctype>

namespace pitchwright::menuOps {

namespace {

const char* const kKolvoKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnholt\\Kolvo\\Install Path";
const char* const kBrindleKey = "HKEY_CURRENT_USER\\Software\\Varnholt\\Brindle\\InstallPath";
const char* const kZModelerKey = "HKEY_CURRENT_USER\\Software\\Zanoza Productions\\path";

bool endsWithExe(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".exe";
}

bool isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The executable of an outside tool before the X.exe rule; empty when its path is unknown.
std::filesystem::path toolExecutable(Tool tool) {
    switch (tool) {
    case Tool::Kolvo:
        return stadium::fileOps::regRead(kKolvoKey);
    case Tool::Brindle: {
        const auto folder = stadium::fileOps::regRead(kBrindleKey);
        return folder.empty() ? std::filesystem::path()
                              : std::filesystem::path(folder) / "brindle.exe";
    }
    case Tool::ZModeler: {
        const auto folder = stadium::fileOps::regRead(kZModelerKey);
        return folder.empty() ? std::filesystem::path()
                              : std::filesystem::path(folder) / "zmodeler.exe";
    }
    case Tool::Rhinoceros:
        return stadium::mdlBrindleAuto::getRhinoExePath();
    case Tool::Quorl: {
        // The program folder's Tools\quorl.exe; a build without that folder starts the quorl
        // built beside this program. An installed copy's program folder lies among the user's
        // data and holds no programs: it starts the quorl of its install.
        if (const auto home = platform::programFolder();
            !home.empty() && !platform::installedAt(platform::executableFolder())) {
            const auto inTools = windowsExecutable(home / "Tools" / "quorl.exe");
            if (isFile(inTools))
                return inTools;
        }
        return platform::shippedProgram("quorl");
    }
    }
    return {};
}

// A file shown by the program that stands in for a Windows program started by name: the one
// config.ini [Programs] names, else the desktop's opener (outsideProgram).
DocumentView outside(std::string_view windowsName, const std::filesystem::path& file, int style,
                     std::string what, std::string needs) {
    auto command = stadium::fileOps::programsCommand(windowsName);
    DocumentView view;
    view.programNamed = !command.empty();
    if (command.empty())
        command = stadium::fileOps::outsideProgram(windowsName);
    view.start.program = command.front();
    view.start.arguments.assign(command.begin() + 1, command.end());
    view.start.arguments.push_back(file.string());
    view.start.windowStyle = style;
    view.file = file;
    view.what = std::move(what);
    view.title = "VORN Pitchwright";
    view.settingsFile = stadium::fileOps::configPath();
    view.programKey = windowsName;
    view.needs = std::move(needs);
    return view;
}

} // namespace

bool settingOn(std::string_view section, std::string_view key) {
    return stadium::fileOps::getConfig(section, key) == "1";
}

std::filesystem::path windowsExecutable(const std::filesystem::path& path) {
    const auto name = path.string();
    if (endsWithExe(name)) {
        std::filesystem::path bare(name.substr(0, name.size() - 4));
        if (isFile(bare))
            return bare;
    }
    return path;
}

std::optional<ProgramStart> toolStart(Tool tool) {
    const auto executable = toolExecutable(tool);
    if (executable.empty())
        return std::nullopt;
    ProgramStart start;
    start.program = windowsExecutable(executable);
    start.windowStyle = platform::kNormalFocus;
    if (tool == Tool::Kolvo)
        start.arguments = {"/rgbemulation"};
    else if (tool == Tool::Brindle)
        start.arguments = {"/run"};
    return start;
}

bool toolInstalled(Tool tool) {
    const auto start = toolStart(tool);
    return start && isFile(start->program);
}

std::filesystem::path helpFolder() {
    return platform::shippedPath("help");
}

DocumentView helpTopicView(std::string_view page) {
    // None where neither a program folder nor the executable's is known: told as missing, and
    // never a page of the current folder.
    const auto folder = helpFolder();
    const auto file = folder.empty() ? folder : folder / std::string(page);
    return outside("hh.exe", file, platform::kMaximisedFocus, "The help page", "a web browser");
}

DocumentView helpContentsView() {
    return helpTopicView("index.html");
}

DocumentView readmeView() {
    // Shipped beside the guide, so an installed copy's user, whose program folder holds no
    // readme, gets the one of the install.
    const auto file = platform::shippedPath("readme.txt");
    // xdg-open shows a text file in the web browser when no program claims text.
    return outside("notepad", file, platform::kNormalFocus, "The readme",
                   "a web browser or a text editor");
}

DocumentView vrmlSourceView(std::string_view view) {
    // None without a program folder: told as missing, whatever the current folder holds.
    const std::filesystem::path file = VRMLOps::viewFileAddress(view);
    // A browser takes a VRML file for a model to show or to save, not for text to read; and the
    // desktop's opener gives a VRML file (model/vrml) to a program that claims that type, which
    // a text editor installed after the message does not: it must be named in the setting.
    auto source =
        outside("notepad", file, platform::kNormalFocus, "The VRML source", "a text editor");
    source.nameItBecause = "as the desktop's opener may not take one for a VRML file";
    return source;
}

std::string webAddress(WebPage page) {
    struct Entry {
        WebPage page;
        const char* key;
        const char* site; // our default
        const char* path;
    };
    static const Entry kPages[] = {
        {WebPage::PluginDownload, "PluginDownload", "https://vrml-plugin.example.org",
         "/products/cortona/download/iexplore/"},
        {WebPage::Contact, "Contact", "https://ostrel.example.org", "/Ostrel/contact.php"},
        {WebPage::OnlineHelp, "OnlineHelp", "https://ostrel.example.org", "/stadiums/Pitchwright"},
        {WebPage::OstrelHome, "OstrelHome", "https://ostrel.example.org", ""},
        {WebPage::FanForum, "FanForum", "https://vavu-fans.example.org", ""},
        {WebPage::ToolsHome, "ToolsHome", "https://varnholt.example.org", ""},
    };
    for (const auto& entry : kPages) {
        if (entry.page != page)
            continue;
        auto site = stadium::fileOps::getConfig("Addresses", entry.key);
        if (site.empty())
            site = entry.site;
        // The path begins with "/"; a site written with a trailing "/" must not double it.
        if (*entry.path && !site.empty() && site.back() == '/')
            site.pop_back();
        return site + entry.path;
    }
    return {};
}

DocumentView webPageView(WebPage page) {
    return stadium::fileOps::browserView(webAddress(page));
}

bool startProgram(const ProgramStart& start, bool reportFailure) {
    auto& ui = platform::current();
    if (ui.startProcess(start.program, start.arguments, start.windowStyle))
        return true;
    if (reportFailure) {
        std::string shown = start.program.string();
        for (const auto& argument : start.arguments)
            shown += " " + argument;
        ui.messageBox("Error", "Could not start process: " + shown, platform::Icon::Exclamation,
                      platform::Buttons::Ok);
    }
    return false;
}

} // namespace pitchwright::menuOps
