// The platform of the window programs: Qt message boxes and file dialogs, the progress window,
// QSettings for program settings, the profile-file registry stand-in.
#pragma once

#include "platform/Platform.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string_view>

class QDialog;

namespace platform {

class ProgressWindow;
class WaitWindow;

/// Model text (bytes as the files store them, Windows-1252) as a Qt string: the one conversion
/// every window uses for names and values it shows. Lossless: fromQt gives the bytes back.
QString toQt(std::string_view text);
/// A Qt string as model text (Windows-1252) for writing; a character the code page lacks
/// becomes '?' (*exact, when given, then turns false).
std::string fromQt(const QString& text, bool* exact = nullptr);
/// Model text (names, tags) as a window shows it: toQt with every byte below 32 a blank.
/// Never written back: what is stored keeps its bytes.
QString shownText(std::string_view text);
/// Text only shown, never written back, that may mix names from files with file paths
/// (messages, titles, progress texts): UTF-8 sequences stay, other bytes are Windows-1252, and
/// bytes below 32 other than CR and LF show as blanks.
QString displayToQt(std::string_view text);

class QtPlatform final : public Platform {
public:
    /// settingsOrganisation names the per-user settings area (~/.config/<it>/<app>.ini).
    explicit QtPlatform(QString settingsOrganisation = QStringLiteral("Pitchwright"));
    ~QtPlatform() override;

    /// Window that owns message boxes and dialogs when no window asks by name (AskingWindow), no
    /// window of the program is active, no modal dialog is up and no question has just closed
    /// (otherwise the window asking by name, else the active window, else the topmost modal
    /// dialog, else the window that owned the question just answered, owns them): the
    /// program's main window.
    void setOwner(QWidget* owner) { m_owner = owner; }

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
    /// Shows the wait window (WaitWindow) in front of the window that owns questions.
    void waitShow(std::string_view title, std::string_view text) override;
    /// Runs the window events, the wait window's clicks and keys among them; the other windows
    /// take none while it is up.
    bool waitGoesOn() override;
    void waitHide() override;
    bool waitHasCancel() override;

    /// The progress window while it is up (for tests), or null.
    QWidget* progressWindow() const;

private:
    std::optional<FileAnswer> fileDialog(const FileRequest& request, bool save);
    QWidget* owner() const;
    /// Runs a question's dialog, remembering the window that owns it as the one that asked.
    int ask(QDialog& dialog);

    QString m_organisation;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_progressOwner; // the window that started the work the progress shows
    // The owner of the question answered last, until a window of the program is activated.
    QPointer<QWidget> m_asker;
    std::unique_ptr<ProgressWindow> m_progress;
    QPointer<WaitWindow> m_wait;         // owned by the window it belongs to, which may close first
    bool m_waitArrow = false;            // the wait put the arrow over the busy pointer
    QObject m_activationWatch;           // ends the activation watch before the members it touches
    std::unique_ptr<QObject> m_warnings; // the save warnings' boxes wait in its queue
};

/// Names the window whose command asks every question while the object lives, whichever window
/// is active meanwhile: a command whose work refreshes other windows, which a window manager may
/// activate (a status window that goes away hands the focus to whichever window it likes).
/// Owned by the named window, each question opens over it and gives it the focus back; a
/// dialog of that window that is up when a question comes still owns it. Scopes nest.
class AskingWindow {
public:
    explicit AskingWindow(QWidget* window);
    ~AskingWindow();
    AskingWindow(const AskingWindow&) = delete;
    AskingWindow& operator=(const AskingWindow&) = delete;

private:
    QPointer<QWidget> m_previous;
};

/// Name filter text for a QFileDialog: "description (patterns)", the patterns separated by
/// blanks; a description that already ends in the same patterns in brackets stays as it is.
QString qtNameFilter(const std::string& description, const std::string& pattern);

} // namespace platform
