// The desktop services every window program reaches through: message boxes, file and
// folder dialogs, processes, browser, registry stand-in, settings, progress window.
#pragma once

#include "platform/FileRequest.h"
#include "platform/process/Process.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Icon { None, Information, Exclamation, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

/// Lower-case name of an icon ("none", "information", "exclamation", "critical", "question").
const char* iconName(Icon icon);
/// Lower-case name of an answer ("ok", "cancel", "yes", "no").
const char* answerName(Answer answer);

/// Window styles of a started program, as the Windows programs numbered them.
enum WindowStyle : int { kHidden = 0, kNormalFocus = 1, kMinimisedFocus = 2, kMaximisedFocus = 3 };

using ProcessId = std::int64_t;

/// All user-facing and outside-world services. One implementation is installed per
/// process: the Qt one in the programs, a scripted one in tests and the batch tool.
class Platform {
public:
    virtual ~Platform() = default;

    /// Shows a modal message box and returns the button the user pressed.
    virtual Answer messageBox(std::string_view title, std::string_view text, Icon icon,
                              Buttons buttons) = 0;
    /// Open-file dialog; nullopt when the user cancelled.
    virtual std::optional<FileAnswer> openFile(const FileRequest& request) = 0;
    /// Save-file dialog; nullopt when the user cancelled.
    virtual std::optional<FileAnswer> saveFile(const FileRequest& request) = 0;
    /// Folder dialog; nullopt when the user cancelled.
    virtual std::optional<std::filesystem::path> browseFolder(std::string_view title) = 0;

    /// Starts a program with an argument list (never through a shell), in workingFolder when
    /// one is given, else in the user's home (spawnProcess says how it is found and what PATH
    /// it gets); nullopt when it could not be started. A kHidden program reads nothing and
    /// prints nowhere the user sees; the other styles only affect windows. This program's own
    /// current folder never changes.
    virtual std::optional<ProcessId> startProcess(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments,
                                                  int windowStyle,
                                                  const std::filesystem::path& workingFolder = {});
    /// Starts a program hidden, as startProcess with kHidden does, for a caller that waits for
    /// it (processRunning) and then asks processEnd how it ended; nullopt when it could not be
    /// started.
    virtual std::optional<ProcessId>
    startHiddenProcess(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& workingFolder = {});
    /// Starts a program as startProcess does, for a caller that watches it without waiting
    /// (processRunning) and then asks processEnd whether it did its work; nullopt when it could
    /// not be started.
    virtual std::optional<ProcessId> startWatchedProcess(const std::filesystem::path& program,
                                                         const std::vector<std::string>& arguments,
                                                         int windowStyle);
    /// Why the last start of a program (startProcess, startHiddenProcess) on this thread
    /// failed, in the system's words; empty when that is not known.
    virtual std::string startError();
    /// True while a process started by startProcess is still running.
    virtual bool processRunning(ProcessId id);
    /// How a process started by startHiddenProcess or startWatchedProcess ended (its exit status,
    /// and for a hidden one the end of its error stream), once processRunning has reported it
    /// ended; nullopt when that is not known. Told once.
    virtual std::optional<ChildEnd> processEnd(ProcessId id);
    /// Asks a process started by startProcess to close, then makes sure it is gone.
    /// Processes this program did not start are never touched.
    virtual void closeProcess(ProcessId id);
    /// Lets pending window events run (repaints, clicks) during long work.
    virtual void pumpEvents() = 0;
    /// Sleeps for the given milliseconds.
    virtual void sleepMs(int milliseconds);

    /// Opens an address in the user's web browser, through the program start every program
    /// takes (openAddress); the opener's id, for a caller that watches it (processRunning) and
    /// then asks processEnd whether it found a browser, or nullopt when nothing could be
    /// started.
    virtual std::optional<ProcessId> openUrl(std::string_view address);
    /// Registry stand-in: the value at "HIVE\key\value", empty text when missing.
    virtual std::string registryRead(std::string_view fullPath) = 0;
    /// Per-user program settings (application title, section, key).
    virtual std::string settingGet(std::string_view app, std::string_view section,
                                   std::string_view key, std::string_view fallback) = 0;
    virtual void settingSet(std::string_view app, std::string_view section, std::string_view key,
                            std::string_view value) = 0;

    /// Shows the progress window with one line of text (creates it when needed).
    virtual void progressShow(std::string_view text) = 0;
    /// Takes the progress window down; does nothing when it is not up.
    virtual void progressHide() = 0;

    /// Says that the work cannot go on until something outside this program is done: `text`
    /// says what it waits for, in the lines it gives ("\n" between them). Shown until waitHide: the
    /// windows repaint meanwhile but take no input, and the user can give the wait up (a window of
    /// its own in front, with a Cancel button). Without windows the text goes to standard error.
    virtual void waitShow(std::string_view title, std::string_view text);
    /// One round of the wait shown: lets the windows repaint and the user answer; false once
    /// the user has given the wait up.
    virtual bool waitGoesOn();
    /// Takes the wait's window down; does nothing when none is up.
    virtual void waitHide();
    /// True when the user can give a wait up other than by ending the program (the wait's
    /// window has a Cancel); false without windows, where a wait that cannot go on may block.
    virtual bool waitHasCancel();
};

/// Answers every question with its first button and shows nothing: what runs before a program
/// installs its own implementation, and a base for batch work that only listens.
class SilentPlatform : public Platform {
public:
    Answer messageBox(std::string_view title, std::string_view text, Icon icon,
                      Buttons buttons) override;
    std::optional<FileAnswer> openFile(const FileRequest& request) override;
    std::optional<FileAnswer> saveFile(const FileRequest& request) override;
    std::optional<std::filesystem::path> browseFolder(std::string_view title) override;
    void pumpEvents() override;
    std::optional<ProcessId> openUrl(std::string_view address) override;
    std::string registryRead(std::string_view fullPath) override;
    std::string settingGet(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view fallback) override;
    void settingSet(std::string_view app, std::string_view section, std::string_view key,
                    std::string_view value) override;
    void progressShow(std::string_view text) override;
    void progressHide() override;
};

/// The installed implementation; installing nullptr restores a silent default that answers
/// every question with its first button and shows nothing.
Platform& current();
void install(Platform* platform);

/// Installs an implementation for the lifetime of the object, restoring the previous one.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* m_previous;
};

/// Shows a wait (Platform::waitShow) for a scope and takes it down on every way out.
class WaitScope {
public:
    WaitScope(std::string_view title, std::string_view text) { current().waitShow(title, text); }
    ~WaitScope() { current().waitHide(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
};

/// Shows the progress window for a scope and takes it down on every way out.
class ProgressScope {
public:
    explicit ProgressScope(std::string_view text) { current().progressShow(text); }
    ~ProgressScope() { current().progressHide(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

} // namespace platform
