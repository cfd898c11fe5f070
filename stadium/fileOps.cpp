// config.ini, dialogs, processes, registry, browser and plain-file services of Pitchwright.
#include "stadium/fileOps.h"

#include "platform/Platform.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/InputFile.h"
#include "platform/settings/ProgramFolder.h"

#include <cctype>
#include <fstream>

namespace stadium::fileOps {

std::filesystem::path configPath() {
    const auto home = platform::programFolder();
    return home.empty() ? home : home / "config.ini";
}

std::string getConfig(std::string_view section, std::string_view key) {
    return platform::readIniString(section, key, configPath());
}

bool setConfig(std::string_view section, std::string_view key, std::string_view value) {
    return platform::writeIniString(section, key, configPath(), value);
}

namespace {

std::string showFileDialog(bool save, std::string_view filter, std::string_view title,
                           std::string_view defaultName) {
    platform::FileRequest request;
    request.filters = platform::splitFilter(filter);
    request.title = std::string(title);
    request.fileName = std::string(defaultName);
    // No dialog flags: the save dialog asks nothing itself. Its callers ask their own replace
    // question, and a prompt of the dialog would ask a second time.
    auto& ui = platform::current();
    const auto answer = save ? ui.saveFile(request) : ui.openFile(request);
    return answer ? answer->path.string() : std::string();
}

} // namespace

std::string showOpenDialog(std::string_view filter, std::string_view title,
                           std::string_view defaultName) {
    return showFileDialog(false, filter, title, defaultName);
}

std::string showSaveDialog(std::string_view filter, std::string_view title,
                           std::string_view defaultName) {
    return showFileDialog(true, filter, title, defaultName);
}

namespace {

// Polls every 100 ms and lets the windows breathe meanwhile; without a process the loop runs
// once, as the original did.
void waitFor(std::optional<platform::ProcessId> id) {
    auto& ui = platform::current();
    for (;;) {
        const bool running = id && ui.processRunning(*id);
        ui.pumpEvents();
        ui.sleepMs(100);
        if (!running)
            break;
    }
}

} // namespace

bool shellAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  int windowStyle, const std::filesystem::path& workingFolder) {
    auto& ui = platform::current();
    std::optional<platform::ProcessId> id;
    if (windowStyle == platform::kHidden || windowStyle == platform::kNormalFocus) {
        id = ui.startProcess(program, arguments, windowStyle, workingFolder);
        if (!id)
            return false;
    }
    waitFor(id);
    return true;
}

std::optional<platform::ChildEnd> runHiddenAndWait(const std::filesystem::path& program,
                                                   const std::vector<std::string>& arguments,
                                                   const std::filesystem::path& workingFolder) {
    auto& ui = platform::current();
    const auto id = ui.startHiddenProcess(program, arguments, workingFolder);
    if (!id)
        return std::nullopt;
    waitFor(id);
    if (auto end = ui.processEnd(*id))
        return end;
    return platform::ChildEnd{};
}

std::string lastErrorLine(const platform::ChildEnd& end) {
    // After an end that is not known the line may well be the last of a success.
    if (end.exitStatus < 0 && end.signal == 0)
        return {};
    std::string_view text = end.errorText;
    while (!text.empty()) {
        const auto lineEnd = text.find_last_not_of("\r\n");
        if (lineEnd == std::string_view::npos)
            return {};
        text = text.substr(0, lineEnd + 1);
        const auto start = text.find_last_of("\r\n");
        const auto line = start == std::string_view::npos ? text : text.substr(start + 1);
        if (line.find_first_not_of(" \t") != std::string_view::npos)
            return std::string(line);
        text = text.substr(0, start == std::string_view::npos ? 0 : start);
    }
    return {};
}

std::string endText(const platform::ChildEnd& end) {
    if (end.signal != 0)
        return "was ended by signal " + std::to_string(end.signal);
    if (end.exitStatus >= 0)
        return "ended with exit status " + std::to_string(end.exitStatus);
    return "ended in a way that is not known";
}

bool shellAndWait(std::string_view commandLine, int windowStyle) {
    auto parts = platform::splitCommandLine(commandLine);
    if (parts.empty())
        return false;
    const std::filesystem::path program = parts.front();
    parts.erase(parts.begin());
    return shellAndWait(program, parts, windowStyle);
}

std::vector<std::string> programsCommand(std::string_view key) {
    auto command = platform::splitCommandLine(getConfig("Programs", key));
    // A relative path is read where the setting was written, beside config.ini: the program
    // start takes no program from the current folder, and no start should depend on it.
    if (!command.empty()) {
        const std::filesystem::path program = command.front();
        if (program.has_parent_path() && program.is_relative())
            command.front() = (configPath().parent_path() / program).lexically_normal().string();
    }
    return command;
}

std::vector<std::string> outsideProgram(std::string_view windowsName) {
    auto command = programsCommand(windowsName);
    if (!command.empty())
        return command;
    if (windowsName == "hh.exe" || windowsName == "notepad")
        return {"xdg-open"};
    return {std::string(windowsName)};
}

platform::DocumentView browserView(std::string_view address) {
    auto view = platform::webPageView(address, "VORN Pitchwright");
    view.settingsFile = configPath();
    view.programKey = "browser";
    // A browser named in config.ini [Programs] gets the address as its last argument.
    if (auto command = programsCommand("browser"); !command.empty()) {
        view.start.program = command.front();
        view.start.arguments.assign(command.begin() + 1, command.end());
        view.start.arguments.emplace_back(address);
        view.programNamed = true;
    }
    return view;
}

std::string getFileExtension(std::string_view path) {
    for (std::size_t i = path.size(); i-- > 0;) {
        const char c = path[i];
        if (c == '\\' || c == '/')
            return {};
        if (c == '.') {
            std::string ext(path.substr(i + 1));
            for (auto& ch : ext)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return ext;
        }
    }
    return {};
}

std::string regRead(std::string_view fullPath) {
    return platform::current().registryRead(fullPath);
}

std::string getGameInstallDir() {
    auto dir = regRead(kGameInstallDir);
    if (dir.empty() || (dir.back() != '\\' && dir.back() != '/'))
        dir += dir.find('/') != std::string::npos ? '/' : '\\';
    return dir;
}

std::optional<std::vector<std::string>> readTextLines(const std::filesystem::path& file,
                                                      bool* tooLarge) {
    std::string text;
    std::string error;
    const bool read = platform::readInputFile(file, text, &error, kMaxTextLinesFileSize);
    if (tooLarge)
        *tooLarge = !read && platform::isTooLarge(error);
    if (!read)
        return std::nullopt;
    // Lines end at LF with an optional CR before it; text after the last LF is a last line
    // only when it is not empty, as a line-by-line text reader sees it.
    std::vector<std::string> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

bool appendFileBytes(const std::filesystem::path& destination,
                     const std::filesystem::path& source) {
    // A missing source appends nothing; one that exists but is no regular file is refused
    // unread (a pipe would block, a device never end).
    std::string bytes;
    std::error_code ec;
    if (!platform::readInputFile(source, bytes) && std::filesystem::exists(source, ec))
        return false;
    std::ofstream out(destination, std::ios::binary | std::ios::app);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

} // namespace stadium::fileOps
