// coretool subcommands of the platform services: config.ini, extensions, waiting for programs.
#include "platform/Platform.h"
#include "platform/settings/IniFile.h"
#include "stadium/fileOps.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>
#include <cstdlib>

namespace coretool {

namespace {

// DIR replaces any existing PITCHWRIGHT_HOME (the third argument is 1) before the value is read;
// an empty value still prints as an empty line.
int iniGet(const Args& args) {
    if (args.size() != 3)
        return usageError("ini-get DIR SECTION KEY");
    ::setenv("PITCHWRIGHT_HOME", args[0].c_str(), 1);
    std::printf("%s\n", stadium::fileOps::getConfig(args[1], args[2]).c_str());
    return 0;
}

int iniSet(const Args& args) {
    if (args.size() != 4)
        return usageError("ini-set DIR SECTION KEY VALUE");
    ::setenv("PITCHWRIGHT_HOME", args[0].c_str(), 1);
    // On failure, configPath is worked out after setenv, so the message names the file under DIR.
    if (!stadium::fileOps::setConfig(args[1], args[2], args[3])) {
        std::fprintf(stderr, "could not write %s\n", stadium::fileOps::configPath().c_str());
        return 1;
    }
    return 0;
}

int ext(const Args& args) {
    if (args.size() != 1)
        return usageError("ext PATH");
    std::printf("%s\n", stadium::fileOps::getFileExtension(args[0]).c_str());
    return 0;
}

int shellWait(const Args& args) {
    if (args.size() < 2)
        return usageError("shell-wait STYLE CMD [ARGS...]");
    char* end = nullptr;
    // Base 10; trailing text such as "3x" leaves end pointing at 'x', which is rejected.
    const long style = std::strtol(args[0].c_str(), &end, 10);
    if (!end || *end)
        return usageError("shell-wait STYLE CMD [ARGS...]");
    // The current platform is taken to be a ScriptedPlatform; its pumps counter before and after
    // the call gives the number of UI ticks spent waiting.
    auto& ui = static_cast<platform::ScriptedPlatform&>(platform::current());
    const int before = ui.pumps;
    const bool started = stadium::fileOps::shellAndWait(args[1], Args(args.begin() + 2, args.end()),
                                                        static_cast<int>(style));
    std::printf("ticks %d\n", ui.pumps - before);
    // The exit status is 0 whether or not the program started; the outcome is reported only in the
    // printed lines.
    if (!started)
        std::printf("not started\n");
    return 0;
}

// Opens the address with the desktop's opener as the windows do and waits for the opener to
// end, so that a script sees what it started.
int openAddress(const Args& args) {
    if (args.size() != 1)
        return usageError("open-address ADDRESS");
    const auto id = platform::openAddress(args[0]);
    if (!id) {
        std::printf("not started: %s\n", platform::lastStartError().c_str());
        return 1;
    }
    // The status is polled every 50 ms until the child ends; there is no time limit.
    while (platform::childRunning(*id))
        platform::current().sleepMs(50);
    std::printf("opened\n");
    return 0;
}

} // namespace

// Each entry pairs a subcommand name with its usage text and its handler.
std::vector<Command> platformCommands() {
    return {
        {"ini-get", "ini-get DIR SECTION KEY", iniGet},
        {"ini-set", "ini-set DIR SECTION KEY VALUE", iniSet},
        {"ext", "ext PATH", ext},
        {"shell-wait", "shell-wait STYLE CMD [ARGS...]", shellWait},
        {"open-address", "open-address ADDRESS", openAddress},
    };
}

} // namespace coretool
