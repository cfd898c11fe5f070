// coretool project-command: one of the main window's import and export commands on a project
// whose model is read from a file, its dialogs and questions answered from the command line.
#include "pitchwright/model/projectCommands.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>
#include <deque>

namespace coretool {

namespace {

using namespace pitchwright;

constexpr std::string_view kUsage =
    "project-command COMMAND BASE OUT [--file PATH] [--reply yes|no]... [--seed N]\n"
    "    COMMAND: importfile | exportoif | importcrowd | importadboard | importbanner | "
    "importoif";

// Echoes every file dialog as open|TITLE|INITIAL FOLDER|FILTER (or save|...), answers the first
// with the given path and cancels the rest; questions take the replies in order, then their
// first button.
class CommandPlatform final : public platform::ScriptedPlatform {
public:
    std::optional<std::string> file;
    std::deque<platform::Answer> replies;

    platform::Answer messageBox(std::string_view title, std::string_view text, platform::Icon icon,
                                platform::Buttons buttons) override {
        const platform::Answer first = ScriptedPlatform::messageBox(title, text, icon, buttons);
        if (buttons != platform::Buttons::YesNo || replies.empty())
            return first;
        const platform::Answer reply = replies.front();
        replies.pop_front();
        return reply;
    }
    std::optional<platform::FileAnswer> openFile(const platform::FileRequest& r) override {
        return answer("open", r);
    }
    std::optional<platform::FileAnswer> saveFile(const platform::FileRequest& r) override {
        return answer("save", r);
    }

private:
    std::optional<platform::FileAnswer> answer(const char* kind, const platform::FileRequest& r) {
        std::string filter;
        for (const auto& [description, pattern] : r.filters)
            filter += (filter.empty() ? "" : "|") + description + "|" + pattern;
        std::fprintf(stderr, "%s|%s|%s|%s\n", kind, r.title.c_str(),
                     r.initialFolder.string().c_str(), filter.c_str());
        if (!file)
            return std::nullopt;
        platform::FileAnswer chosen;
        chosen.path = *file;
        file.reset();
        return chosen;
    }
};

int projectCommand(const Args& arguments) {
    Args args = arguments;
    CommandPlatform ui;
    ui.lenient = true;
    ui.echo = true;
    const std::string file = takeOption(args, "file");
    if (!file.empty())
        ui.file = file;
    for (std::string reply = takeOption(args, "reply"); !reply.empty();
         reply = takeOption(args, "reply")) {
        if (reply != "yes" && reply != "no")
            return usageError(kUsage);
        ui.replies.push_back(reply == "yes" ? platform::Answer::Yes : platform::Answer::No);
    }
    const auto seed = parseWhole<std::uint64_t>(takeOption(args, "seed", "1"));
    if (!seed || args.size() != 3)
        return usageError(kUsage);
    const std::string& command = args[0];
    void (*run)(projectCommands::CommandContext&) = nullptr;
    if (command == "importfile")
        run = projectCommands::importfile;
    else if (command == "exportoif")
        run = projectCommands::exportoif;
    else if (command == "importcrowd")
        run = projectCommands::importcrowd;
    else if (command == "importadboard")
        run = projectCommands::importadboard;
    else if (command == "importbanner")
        run = projectCommands::importbanner;
    else if (command != "importoif")
        return usageError(kUsage);
    // The file answered to the command's dialog is read by the imports and written by the
    // export; neither may be the model written at the end.
    if (outputIsInput(args[2], {args[1], file}))
        return 1;

    platform::ScopedPlatform scope(ui);
    stadium::Project project;
    project.name = "Project1";
    project.oif = stadium::readOifFile(args[1]);
    if (!readOk(project.oif))
        return 1;
    stadium::NoEditorServices editor;
    stadium::mdl3DS::Model3DS model;
    stadium::myOps::RandomSource random(*seed);
    projectCommands::CommandContext context{project, editor, platform::programFolder(), model,
                                            random};
    if (run)
        run(context);
    else if (!file.empty())
        projectCommands::importoif(context, file);
    return saveOif(project.oif, args[2]);
}

} // namespace

std::vector<Command> projectCommandCommands() {
    return {{"project-command", kUsage, projectCommand}};
}

} // namespace coretool
