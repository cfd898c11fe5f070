// coretool subcommands of the main window's menus: what the Tools and Help items start, whether
// a document viewer's end is told, and where the file dialogs of the program folder start.
#include "pitchwright/model/dialogOps.h"
#include "pitchwright/model/menuOps.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/tools/coretool/coretool.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace coretool {

namespace {

using pitchwright::menuOps::ProgramStart;
using pitchwright::menuOps::Tool;
using pitchwright::menuOps::WebPage;

// Prints start|PROGRAM|WINDOWSTYLE, then each argument after its own bar.
void printStart(const ProgramStart& start) {
    std::printf("start|%s|%d", start.program.c_str(), start.windowStyle);
    for (const auto& argument : start.arguments)
        std::printf("|%s", argument.c_str());
    std::printf("\n");
}

// With an end (--ended STATUS or signal:N, --after MILLISECONDS), says whether the document's
// viewer ending so is told: "told" after the message on standard error, or "untold".
int viewerEnd(const platform::DocumentView& view, const std::optional<platform::ChildEnd>& end,
              std::int64_t afterMs) {
    // Without --ended nothing is printed, and the status is still 0.
    if (end)
        std::printf("%s\n",
                    platform::documentViewerEnded(view, *end, std::chrono::milliseconds(afterMs))
                        ? "told"
                        : "untold");
    return 0;
}

int menuCommand(const Args& given) {
    constexpr std::string_view usage =
        "menu-command HOME ITEM [--registry PATH=VALUE]... [--ended STATUS|signal:N [--after MS]]"
        "   (ITEM: kolvo brindle zmodeler rhino quorl contents topic:PAGE readme source:VIEW "
        "download contact online ostrel forum tools files-folder; --ended with the documents and "
        "pages)";
    Args args = given;
    // The cast relies on main installing a ScriptedPlatform before it runs any command.
    auto& ui = static_cast<platform::ScriptedPlatform&>(platform::current());
    // Each --registry pair is taken in turn until none is left. The key is the text before the
    // first '=' and the value is everything after it, so a=b=c sets a to b=c. An empty value after
    // --registry also ends the loop.
    for (std::string entry; !(entry = takeOption(args, "registry")).empty();) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos)
            return usageError(usage);
        ui.registry[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    std::optional<platform::ChildEnd> end;
    if (const auto ended = takeOption(args, "ended"); !ended.empty()) {
        // "signal:9" gives ChildEnd{-1, 9}, while "3" gives ChildEnd{3, 0}; the text after the
        // prefix, or the whole text, must be a whole int.
        const bool bySignal = ended.rfind("signal:", 0) == 0;
        const auto number = parseWhole<int>(bySignal ? ended.substr(7) : ended);
        if (!number)
            return usageError(usage);
        end = bySignal ? platform::ChildEnd{-1, *number, {}} : platform::ChildEnd{*number, 0, {}};
    }
    const auto afterMs = parseWhole<std::int64_t>(takeOption(args, "after", "0"));
    // --after defaults to 0; exactly HOME and ITEM must remain.
    if (args.size() != 2 || !afterMs)
        return usageError(usage);
    ::setenv("PITCHWRIGHT_HOME", args[0].c_str(), 1);
    const std::string& item = args[1];
    // Help items and VRML sources count as documents; they and the web pages are the only items
    // that use --ended.
    const bool document = item == "contents" || item == "readme" || item.rfind("topic:", 0) == 0 ||
                          item.rfind("source:", 0) == 0;

    const struct {
        const char* name;
        Tool tool;
    } tools[] = {{"kolvo", Tool::Kolvo},
                 {"brindle", Tool::Brindle},
                 {"zmodeler", Tool::ZModeler},
                 {"rhino", Tool::Rhinoceros},
                 {"quorl", Tool::Quorl}};
    // A tool prints whether it is installed and, when toolStart gives one, its start line; --ended
    // is not looked at here.
    for (const auto& t : tools) {
        if (item != t.name)
            continue;
        const auto start = pitchwright::menuOps::toolStart(t.tool);
        std::printf("installed|%d\n", pitchwright::menuOps::toolInstalled(t.tool) ? 1 : 0);
        if (start)
            printStart(*start);
        return 0;
    }
    const struct {
        const char* name;
        WebPage page;
    } pages[] = {{"download", WebPage::PluginDownload}, {"contact", WebPage::Contact},
                 {"online", WebPage::OnlineHelp},       {"ostrel", WebPage::OstrelHome},
                 {"forum", WebPage::FanForum},          {"tools", WebPage::ToolsHome}};
    // A web page prints its address, then the viewer's end when one was asked for.
    for (const auto& p : pages) {
        if (item == p.name) {
            std::printf("url|%s\n", pitchwright::menuOps::webAddress(p.page).c_str());
            return viewerEnd(pitchwright::menuOps::webPageView(p.page), end, *afterMs);
        }
    }
    if (document) {
        using namespace pitchwright::menuOps;
        // "topic:" has 6 characters and "source:" has 7, so the page or view is the rest of the
        // item.
        const auto view = item == "contents"             ? helpContentsView()
                          : item == "readme"             ? readmeView()
                          : item.rfind("topic:", 0) == 0 ? helpTopicView(item.substr(6))
                                                         : vrmlSourceView(item.substr(7));
        printStart(view.start);
        return viewerEnd(view, end, *afterMs);
    }
    // Any other item given with --ended is a usage error.
    if (end)
        return usageError(usage);
    // This is the last known item; anything else ends in the usage error.
    if (item == "files-folder")
        std::printf("folder|%s\n", pitchwright::dialogOps::userFilesFolder().c_str());
    else
        return usageError(usage);
    return 0;
}

} // namespace

std::vector<Command> menuCommands() {
    // The listing shows a shorter usage than the one menuCommand prints on a usage error.
    return {{"menu-command", "menu-command HOME ITEM [--registry PATH=VALUE]...", menuCommand}};
}

} // namespace coretool
