// coretool: a headless batch front to the model code, for tests. Message boxes are answered
// with their first button and echoed to standard error as TITLE|ICON|TEXT.
#include "platform/folder/LockHolder.h"
#include "platform/settings/InputFile.h"
#include "stadium/ProjectCreation.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/tools/coretool/coretool.h"

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace coretool {

int usageError(std::string_view usage) {
    std::fprintf(stderr, "usage: coretool %.*s\n", static_cast<int>(usage.size()), usage.data());
    return 2;
}

std::string takeOption(Args& args, std::string_view name, std::string_view fallback) {
    const std::string flag = "--" + std::string(name);
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end() || it + 1 == args.end())
        return std::string(fallback);
    std::string value = *(it + 1);
    args.erase(it, it + 2);
    return value;
}

bool takeFlag(Args& args, std::string_view name) {
    const std::string flag = "--" + std::string(name);
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end())
        return false;
    args.erase(it);
    return true;
}

bool outputIsInput(const std::string& output, std::initializer_list<std::string_view> inputs) {
    for (const std::string_view input : inputs) {
        if (!input.empty() && platform::sameFile(std::string(input), output)) {
            std::fprintf(stderr, "coretool: %s is the input %.*s: nothing written\n",
                         output.c_str(), static_cast<int>(input.size()), input.data());
            return true;
        }
    }
    return false;
}

} // namespace coretool

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    std::vector<coretool::Command> commands;
    for (auto group :
         {coretool::platformCommands, coretool::oifCommands, coretool::threeDsCommands,
          coretool::crowdCommands, coretool::quorlCommands, coretool::crowdWizardCommands,
          coretool::wizardCommands, coretool::projectCommandCommands, coretool::quorlToolCommands,
          coretool::projectCommands, coretool::pixvatCommands, coretool::pixvatAnalysisCommands,
          coretool::menuCommands, coretool::editorCommands, coretool::vrmlCommands}) {
        const auto more = group();
        commands.insert(commands.end(), more.begin(), more.end());
    }
#ifdef CORETOOL_HAVE_ATLAS
    for (auto group :
         {coretool::atlasCommands, coretool::skarpCommands, coretool::stadiumCommands}) {
        const auto more = group();
        commands.insert(commands.end(), more.begin(), more.end());
    }
#endif
    // A test names the lock table that waits read to name who holds a lock, so that what they
    // say does not hang on how many locks the whole machine holds.
    if (argc >= 4 && std::string_view(argv[1]) == "--lock-table") {
        platform::readLockTableFrom(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: coretool [--lock-table FILE] COMMAND ARGS...\ncommands:\n");
        for (const auto& c : commands)
            std::fprintf(stderr, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
        return 2;
    }
    // As Pitchwright does at its start, in the same program folder.
    if (const auto stayed = stadium::sweepWorkingFolders(); !stayed.empty())
        std::fprintf(stderr, "Warning: %s\n", stayed.c_str());
    platform::ScriptedPlatform ui;
    ui.lenient = true;
    ui.echo = true;
    // As a batch tool: a wait is given up by ending the program.
    ui.waitCancel = false;
    platform::ScopedPlatform scope(ui);
    const std::string name = argv[1];
    for (const auto& c : commands) {
        if (c.name == name)
            return c.run(coretool::Args(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "coretool: unknown command %s\n", name.c_str());
    return 2;
}
