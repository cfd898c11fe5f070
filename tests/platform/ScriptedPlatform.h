// A platform for tests and the batch tool: answers every question from a script, records
// what was shown, and reports any question the script did not expect.
#pragma once

#include "platform/Platform.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ScriptedPlatform : public Platform {
public:
    /// A message box as the user saw it.
    struct Message {
        std::string title;
        std::string text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        bool operator==(const Message&) const = default;
    };

    /// Called with a description of every question the script did not expect, and of every
    /// expected question that came differently. Test support points it at ADD_FAILURE.
    std::function<void(const std::string&)> onUnexpected;

    /// When set, questions without a script are answered with their first button (open and
    /// save dialogs are cancelled) instead of being reported.
    bool lenient = false;
    /// When set, every message box is also written to standard error as TITLE|ICON|TEXT with
    /// CR and LF shown as \r and \n.
    bool echo = false;

    void expectMessage(Message message, Answer answer);
    void expectOpenFile(std::function<std::optional<FileAnswer>(const FileRequest&)> answer);
    /// The answer is what the user typed and the filter pair chosen; the save dialog gives the
    /// name back as the real one does (platform::savedName: "my" with "*.o" chosen is "my.o").
    void expectSaveFile(std::function<std::optional<FileAnswer>(const FileRequest&)> answer);
    void expectFolder(std::optional<std::filesystem::path> answer);
    /// Questions of the script still waiting to be asked.
    std::size_t pending() const { return m_script.size(); }

    // What the program did, in order.
    std::vector<Message> messages;
    std::vector<FileRequest> fileRequests;
    std::vector<std::string> progressLog; // "show:TEXT" and "hide"
    std::vector<std::string> urls;
    std::atomic<int> pumps{0};
    bool progressVisible = false;
    std::string progressText;
    std::vector<std::string> waits; // the text of every wait shown
    std::atomic<bool> waitVisible{false};
    std::atomic<int> waitRounds{0}; // rounds of the waits so far
    /// When set, the user gives a wait up at this round of it (1 the first).
    int giveUpWaitAt = 0;
    /// What waitHasCancel answers: false stands for a program without windows, whose waits
    /// may block until what they wait for is done.
    bool waitCancel = true;

    // The registry and settings stores, filled by the test.
    std::map<std::string, std::string> registry;
    std::map<std::string, std::string> settings; // "app\section\key" -> value
    /// What openUrl gives while urlsRun is off: the made-up id of an opener that has already
    /// ended with exit status `startsExitStatus`, or nothing when urlOpens is false.
    bool urlOpens = true;
    /// When set, openUrl also runs the system's opener (Platform::openUrl), found along PATH.
    bool urlsRun = false;

    /// A program start as the program asked for it.
    struct Start {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        int windowStyle = 0;
        bool operator==(const Start&) const = default;
    };
    /// When set, program starts are only recorded in `starts` (none runs); each gives a made-up
    /// process id that has already ended with exit status `startsExitStatus`, or nothing when
    /// `startsFail` is set.
    bool recordStarts = false;
    bool startsFail = false;
    int startsExitStatus = 0;
    std::vector<Start> starts;

    Answer messageBox(std::string_view title, std::string_view text, Icon icon,
                      Buttons buttons) override;
    std::optional<FileAnswer> openFile(const FileRequest& request) override;
    std::optional<FileAnswer> saveFile(const FileRequest& request) override;
    std::optional<std::filesystem::path> browseFolder(std::string_view title) override;
    std::optional<ProcessId> startProcess(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments,
                                          int windowStyle,
                                          const std::filesystem::path& workingFolder = {}) override;
    std::optional<ProcessId>
    startHiddenProcess(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& workingFolder = {}) override;
    std::optional<ProcessId> startWatchedProcess(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments,
                                                 int windowStyle) override;
    /// None for a start that was only recorded.
    std::string startError() override {
        return m_lastRecorded ? std::string() : Platform::startError();
    }
    bool processRunning(ProcessId id) override;
    std::optional<ChildEnd> processEnd(ProcessId id) override;
    void closeProcess(ProcessId id) override;
    void pumpEvents() override { ++pumps; }
    std::optional<ProcessId> openUrl(std::string_view address) override;
    std::string registryRead(std::string_view fullPath) override;
    std::string settingGet(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view fallback) override;
    void settingSet(std::string_view app, std::string_view section, std::string_view key,
                    std::string_view value) override;
    void progressShow(std::string_view text) override;
    void progressHide() override;
    /// Records the wait; with echo also writes its line to standard error.
    void waitShow(std::string_view title, std::string_view text) override;
    bool waitGoesOn() override;
    void waitHide() override;
    bool waitHasCancel() override;

    /// TITLE|ICON|TEXT with CR and LF escaped, as echo writes it.
    static std::string echoLine(const Message& message);

private:
    enum class Kind { Message, OpenFile, SaveFile, Folder };
    struct Step {
        Kind kind;
        Message message;
        Answer answer = Answer::Ok;
        std::function<std::optional<FileAnswer>(const FileRequest&)> file;
        std::optional<std::filesystem::path> folder;
    };
    std::deque<Step> m_script;
    bool m_lastRecorded = false; // the last start was only recorded

    std::optional<Step> next(Kind kind, const std::string& what);
    void report(const std::string& what);
};

} // namespace platform
