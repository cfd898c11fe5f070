// The installed platform, its silent default and the process services shared by every
// implementation.
#include "platform/Platform.h"

#include "platform/process/Process.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace platform {

// The fallback after the switch catches a value cast from outside the enum, which is named "none"
// like Icon::None.
const char* iconName(Icon icon) {
    switch (icon) {
    case Icon::None:
        return "none";
    case Icon::Information:
        return "information";
    case Icon::Exclamation:
        return "exclamation";
    case Icon::Critical:
        return "critical";
    case Icon::Question:
        return "question";
    }
    return "none";
}

// As with iconName, a value outside the enum falls through the switch and is named "ok".
const char* answerName(Answer answer) {
    switch (answer) {
    case Answer::Ok:
        return "ok";
    case Answer::Cancel:
        return "cancel";
    case Answer::Yes:
        return "yes";
    case Answer::No:
        return "no";
    }
    return "ok";
}

// Any style other than kHidden gives ChildStreams::Inherited, so the child shares this program's
// terminal. kHidden opens the null device for standard input and output, and its error stream goes
// with its output.
std::optional<ProcessId> Platform::startProcess(const std::filesystem::path& program,
                                                const std::vector<std::string>& arguments,
                                                int windowStyle,
                                                const std::filesystem::path& workingFolder) {
    // A hidden program shows the user nothing, on the terminal we were started from neither;
    // whoever waits for it judges its run by what it leaves behind.
    return spawnProcess(program, arguments, workingFolder,
                        windowStyle == kHidden ? ChildStreams::Discarded : ChildStreams::Inherited);
}

// spawnProcess makes the child's error stream a pipe whose read end never blocks. drain keeps at
// most its last 64 KiB.
std::optional<ProcessId> Platform::startHiddenProcess(const std::filesystem::path& program,
                                                      const std::vector<std::string>& arguments,
                                                      const std::filesystem::path& workingFolder) {
    // The end of its error stream is kept for processEnd: it is the reason a failed run gives.
    return spawnProcess(program, arguments, workingFolder, ChildStreams::ErrorKept);
}

std::optional<ProcessId> Platform::startWatchedProcess(const std::filesystem::path& program,
                                                       const std::vector<std::string>& arguments,
                                                       int windowStyle) {
    // No working folder is passed, so the child starts where spawnProcess puts one without a
    // folder. A hidden one keeps its error stream just as startHiddenProcess does.
    return spawnProcess(program, arguments, {},
                        windowStyle == kHidden ? ChildStreams::ErrorKept : ChildStreams::EndKept);
}

std::optional<ProcessId> Platform::openUrl(std::string_view address) {
    return openAddress(address);
}

std::string Platform::startError() {
    return lastStartError();
}

bool Platform::processRunning(ProcessId id) {
    return childRunning(id);
}

std::optional<ChildEnd> Platform::processEnd(ProcessId id) {
    // takeChildEnd erases the record it returns, so a second call for the same id gives nullopt.
    return takeChildEnd(id);
}

void Platform::closeProcess(ProcessId id) {
    // terminateChild sends SIGTERM and looks every 20 ms for up to 2 seconds, then sends SIGKILL
    // and waits. A pid not in the table of this program's children is left alone.
    terminateChild(id);
}

void Platform::sleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Platform::waitShow(std::string_view, std::string_view text) {
    // A program without windows: its user reads the line where its errors go, and ends the
    // wait by ending the program.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

bool Platform::waitGoesOn() {
    // This always goes on, matching waitHasCancel's false: without windows the wait ends only when
    // what it waits for is done.
    pumpEvents();
    return true;
}

void Platform::waitHide() {}

bool Platform::waitHasCancel() {
    return false;
}

Answer SilentPlatform::messageBox(std::string_view, std::string_view, Icon, Buttons buttons) {
    // YesNo and YesNoCancel give Yes, while Ok and OkCancel give Ok. Either way the answer is the
    // first button.
    return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
}
std::optional<FileAnswer> SilentPlatform::openFile(const FileRequest&) {
    return std::nullopt;
}
std::optional<FileAnswer> SilentPlatform::saveFile(const FileRequest&) {
    return std::nullopt;
}
std::optional<std::filesystem::path> SilentPlatform::browseFolder(std::string_view) {
    return std::nullopt;
}
void SilentPlatform::pumpEvents() {}
std::optional<ProcessId> SilentPlatform::openUrl(std::string_view) {
    return std::nullopt;
}
std::string SilentPlatform::registryRead(std::string_view) {
    return {};
}
std::string SilentPlatform::settingGet(std::string_view, std::string_view, std::string_view,
                                       std::string_view fallback) {
    // settingSet below stores nothing, so every read gives back the caller's fallback.
    return std::string(fallback);
}
void SilentPlatform::settingSet(std::string_view, std::string_view, std::string_view,
                                std::string_view) {}
void SilentPlatform::progressShow(std::string_view) {}
void SilentPlatform::progressHide() {}

namespace {

SilentPlatform g_silent;
// Pointing at a static object, g_current is set before any code runs. current() therefore works
// even before the first install.
Platform* g_current = &g_silent;

} // namespace

Platform& current() {
    return *g_current;
}

void install(Platform* platform) {
    g_current = platform ? platform : &g_silent;
}

// The previous platform is taken before installing. Nested scopes must end in reverse order, or a
// destructor reinstalls one that was already replaced.
ScopedPlatform::ScopedPlatform(Platform& platform) : m_previous(&current()) {
    install(&platform);
}

ScopedPlatform::~ScopedPlatform() {
    install(m_previous);
}

} // namespace platform
