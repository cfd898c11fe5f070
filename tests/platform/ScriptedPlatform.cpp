// Scripted answers for tests and the batch tool.
#include "tests/platform/ScriptedPlatform.h"

#include <cstdio>

namespace platform {

namespace {

// Indexes the names by the numeric value of Kind, so this array must keep the enum's order
// Message, OpenFile, SaveFile, Folder. The kind passed in must be 0 to 3. next uses it to name
// both the scripted kind and the asked kind in its reports.
const char* kindName(int kind) {
    static const char* names[] = {"message box", "open dialog", "save dialog", "folder dialog"};
    return names[kind];
}

// The answer an unscripted message box gets: Yes for the two button sets that begin with Yes, Ok
// for every other set. For example, YesNoCancel gives Yes and OkCancel gives Ok.
Answer firstButton(Buttons buttons) {
    return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
}

} // namespace

// Escapes CR and LF so that a message of several lines stays on one line of standard error and of
// a report. A text of a, CR, LF, b comes out as a\r\nb with literal backslashes. The buttons are
// left out, which is why messageBox adds them to its mismatch report.
std::string ScriptedPlatform::echoLine(const Message& message) {
    std::string line = message.title + "|" + iconName(message.icon) + "|";
    for (const char c : message.text) {
        if (c == '\r')
            line += "\\r";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

void ScriptedPlatform::expectMessage(Message message, Answer answer) {
    // Steps queue in the order given and next takes them from the front. Expectations must
    // therefore be listed in the order the program asks its questions.
    m_script.push_back({Kind::Message, std::move(message), answer, {}, {}});
}

void ScriptedPlatform::expectOpenFile(
    std::function<std::optional<FileAnswer>(const FileRequest&)> answer) {
    // Answer::Ok and the empty folder only fill the struct. For this kind, only the file callback
    // is read.
    m_script.push_back({Kind::OpenFile, {}, Answer::Ok, std::move(answer), {}});
}

void ScriptedPlatform::expectSaveFile(
    std::function<std::optional<FileAnswer>(const FileRequest&)> answer) {
    m_script.push_back({Kind::SaveFile, {}, Answer::Ok, std::move(answer), {}});
}

void ScriptedPlatform::expectFolder(std::optional<std::filesystem::path> answer) {
    m_script.push_back({Kind::Folder, {}, Answer::Ok, {}, std::move(answer)});
}

void ScriptedPlatform::report(const std::string& what) {
    // Without a handler the problem only goes to standard error and the run goes on. With
    // onUnexpected set, test support can turn each report into a test failure.
    if (onUnexpected)
        onUnexpected(what);
    else
        std::fprintf(stderr, "unexpected: %s\n", what.c_str());
}

// Pops the front step whatever its kind. A question of the wrong kind therefore also uses up the
// step meant for a later question, and that later question then meets the step after it.
std::optional<ScriptedPlatform::Step> ScriptedPlatform::next(Kind kind, const std::string& what) {
    if (m_script.empty()) {
        // An empty script is reported only when lenient is off. A mismatch of kinds below is
        // reported either way.
        if (!lenient)
            report(std::string("unexpected ") + kindName(static_cast<int>(kind)) + ": " + what);
        return std::nullopt;
    }
    // The step is moved out before pop_front, because the pop destroys the front element.
    Step step = std::move(m_script.front());
    m_script.pop_front();
    if (step.kind != kind) {
        report(std::string("expected a ") + kindName(static_cast<int>(step.kind)) + " but got a " +
               kindName(static_cast<int>(kind)) + ": " + what);
        return std::nullopt;
    }
    return step;
}

Answer ScriptedPlatform::messageBox(std::string_view title, std::string_view text, Icon icon,
                                    Buttons buttons) {
    Message shown{std::string(title), std::string(text), icon, buttons};
    // The box is recorded before the script is consulted, so messages holds every box shown,
    // whether scripted or not.
    messages.push_back(shown);
    if (echo)
        std::fprintf(stderr, "%s\n", echoLine(shown).c_str());
    // The same escaped line that echo writes also serves as the description of an unexpected box.
    auto step = next(Kind::Message, ScriptedPlatform::echoLine(shown));
    if (!step)
        return firstButton(buttons);
    // Title, text, icon and buttons must all match. A difference is reported, but the scripted
    // answer is still returned, so the program goes on down the path the test planned.
    if (!(step->message == shown))
        report("message box differs: expected " + ScriptedPlatform::echoLine(step->message) +
               " (buttons " + std::to_string(static_cast<int>(step->message.buttons)) + "), got " +
               ScriptedPlatform::echoLine(shown) + " (buttons " +
               std::to_string(static_cast<int>(buttons)) + ")");
    return step->answer;
}

std::optional<FileAnswer> ScriptedPlatform::openFile(const FileRequest& request) {
    fileRequests.push_back(request);
    auto step = next(Kind::OpenFile, request.title);
    // An empty script, a step of another kind, or a step without a callback all cancel the dialog.
    return step && step->file ? step->file(request) : std::nullopt;
}

std::optional<FileAnswer> ScriptedPlatform::saveFile(const FileRequest& request) {
    fileRequests.push_back(request);
    auto step = next(Kind::SaveFile, request.title);
    auto answer = step && step->file ? step->file(request) : std::nullopt;
    // The script says what the user typed and which type they chose; the dialog gives back the
    // name as a real one does.
    if (answer)
        answer->path = savedName(answer->path, request, answer->filterIndex);
    return answer;
}

std::optional<std::filesystem::path> ScriptedPlatform::browseFolder(std::string_view title) {
    auto step = next(Kind::Folder, std::string(title));
    // A missing step and a scripted empty optional both give nothing, which reads as a cancelled
    // dialog.
    return step ? step->folder : std::nullopt;
}

namespace {
// Made-up ids of recorded starts lie far above any real process id.
constexpr ProcessId kRecordedIdBase = ProcessId(1) << 40;
} // namespace

std::optional<ProcessId>
ScriptedPlatform::startProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments, int windowStyle,
                               const std::filesystem::path& workingFolder) {
    // Set first, so that a following startError call reflects this start: it is empty for a start
    // that was only recorded.
    m_lastRecorded = recordStarts;
    if (!recordStarts)
        return Platform::startProcess(program, arguments, windowStyle, workingFolder);
    // A failing start is still recorded, so it uses up an id. A failure followed by a success
    // gives the success kRecordedIdBase + 2.
    starts.push_back({program, arguments, windowStyle});
    if (startsFail)
        return std::nullopt;
    // Ids count from kRecordedIdBase + 1. The third recorded start gets kRecordedIdBase + 3.
    return kRecordedIdBase + static_cast<ProcessId>(starts.size());
}

std::optional<ProcessId>
ScriptedPlatform::startHiddenProcess(const std::filesystem::path& program,
                                     const std::vector<std::string>& arguments,
                                     const std::filesystem::path& workingFolder) {
    m_lastRecorded = recordStarts;
    if (!recordStarts)
        return Platform::startHiddenProcess(program, arguments, workingFolder);
    // Recorded hidden starts appear in starts with the style kHidden. The working folder is not
    // recorded.
    return startProcess(program, arguments, kHidden, workingFolder);
}

std::optional<ProcessId>
ScriptedPlatform::startWatchedProcess(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments, int windowStyle) {
    m_lastRecorded = recordStarts;
    if (!recordStarts)
        return Platform::startWatchedProcess(program, arguments, windowStyle);
    return startProcess(program, arguments, windowStyle);
}

bool ScriptedPlatform::processRunning(ProcessId id) {
    // Recorded ids count as already ended, so a wait on them returns at once. Lower ids are passed
    // on to the real platform.
    return id >= kRecordedIdBase ? false : Platform::processRunning(id);
}

std::optional<ChildEnd> ScriptedPlatform::processEnd(ProcessId id) {
    // The exit status is read from startsExitStatus when the end is asked for, not when the start
    // was recorded.
    return id >= kRecordedIdBase ? std::optional(ChildEnd{startsExitStatus, 0, {}})
                                 : Platform::processEnd(id);
}

void ScriptedPlatform::closeProcess(ProcessId id) {
    // Recorded ids stand for no real process, so there is nothing to close for them.
    if (id < kRecordedIdBase)
        Platform::closeProcess(id);
}

std::optional<ProcessId> ScriptedPlatform::openUrl(std::string_view address) {
    // The address is recorded even when urlsRun passes it on to the system's opener.
    urls.emplace_back(address);
    m_lastRecorded = !urlsRun;
    if (urlsRun)
        return Platform::openUrl(address);
    // With urlOpens off, the call gives nothing, but the address stays in urls.
    if (!urlOpens)
        return std::nullopt;
    // Apart from the ids of recorded starts, which count from the same base.
    return kRecordedIdBase + (ProcessId(1) << 30) + static_cast<ProcessId>(urls.size());
}

std::string ScriptedPlatform::registryRead(std::string_view fullPath) {
    const auto it = registry.find(std::string(fullPath));
    // A missing key reads as an empty string, so a test cannot tell it apart from a stored empty
    // value.
    return it == registry.end() ? std::string() : it->second;
}

std::string ScriptedPlatform::settingGet(std::string_view app, std::string_view section,
                                         std::string_view key, std::string_view fallback) {
    // App "A", section "S" and key "K" give the key A\S\K, the same form settingSet stores under.
    const auto it =
        settings.find(std::string(app) + "\\" + std::string(section) + "\\" + std::string(key));
    return it == settings.end() ? std::string(fallback) : it->second;
}

void ScriptedPlatform::settingSet(std::string_view app, std::string_view section,
                                  std::string_view key, std::string_view value) {
    settings[std::string(app) + "\\" + std::string(section) + "\\" + std::string(key)] =
        std::string(value);
}

void ScriptedPlatform::progressShow(std::string_view text) {
    // Every show is logged, even when progress is already visible. progressText keeps only the
    // latest text.
    progressLog.push_back("show:" + std::string(text));
    progressVisible = true;
    progressText = text;
}

void ScriptedPlatform::progressHide() {
    // A hide while nothing is visible is not logged, so progressLog shows only real changes from
    // shown to hidden.
    if (progressVisible)
        progressLog.emplace_back("hide");
    progressVisible = false;
}

void ScriptedPlatform::waitShow(std::string_view title, std::string_view text) {
    // Only the text is recorded. The title reaches the real platform only when echo is on.
    waits.emplace_back(text);
    waitVisible = true;
    if (echo)
        Platform::waitShow(title, text);
}

bool ScriptedPlatform::waitGoesOn() {
    // Each round pumps events, which counts in pumps. waitRounds is never reset, so rounds count
    // across every wait.
    pumpEvents();
    const int round = ++waitRounds;
    // With giveUpWaitAt at 3, rounds 1 and 2 go on and round 3 gives up. A value of 0 or below
    // never gives up.
    return giveUpWaitAt <= 0 || round < giveUpWaitAt;
}

void ScriptedPlatform::waitHide() {
    // Hiding leaves waitRounds as it is.
    waitVisible = false;
}

bool ScriptedPlatform::waitHasCancel() {
    return waitCancel;
}

} // namespace platform
