// Qt implementation of the platform services.
#include "platform/qt/QtPlatform.h"

#include "platform/SafeSave.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/FileDialogColumns.h"
#include "platform/qt/ProgressWindow.h"
#include "platform/qt/WaitWindow.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/settings/CodePage.h"
#include "platform/settings/RegistryStandIn.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QWindow>

namespace platform {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString toQt(std::string_view text) {
    return fromUtf8(ansiToUtf8(text));
}

std::string fromQt(const QString& text, bool* exact) {
    const QByteArray utf8 = text.toUtf8();
    return utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                      exact);
}

QString shownText(std::string_view text) {
    return toQt(shownBytes(text));
}

QString displayToQt(std::string_view text) {
    return fromUtf8(displayToUtf8(shownBytes(text, true)));
}

namespace {

QStringList patternList(const std::string& pattern) {
    QStringList list;
    for (const auto& item : displayToQt(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const auto trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            list << trimmed;
    }
    return list;
}

// Our own file dialog, not the desktop's, so it behaves the same everywhere and tests can
// drive it offscreen. Its detail view's columns keep the width of their longest value as the
// folder's entries come in (the dialog's own widths run past its edge and cut the dates).
void useOwnDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    fitColumnsToValues(dialog);
}

// The open and save dialog. Saving, a name typed without an extension takes that of the type
// chosen before the dialog itself looks at it, so that its replace question, where it asks one,
// names the file that is written, and the name box shows it.
class FileDialog final : public QFileDialog {
public:
    FileDialog(QWidget* owner, const QString& title, const FileRequest& request)
        : QFileDialog(owner, title), m_request(request) {}
    void setFilterTexts(const QStringList& filters) {
        m_filters = filters;
        setNameFilters(filters);
    }
    int chosenFilter() const {
        const auto chosen = m_filters.indexOf(selectedNameFilter());
        return chosen >= 0 ? static_cast<int>(chosen) + 1 : m_request.filterIndex;
    }

    void accept() override {
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = name ? name->text() : QString();
        // Several names in quotes, or none: the dialog's own rules.
        if (acceptMode() == AcceptSave && !typed.trimmed().isEmpty() &&
            !typed.contains(QLatin1Char('"'))) {
            // "~" names the home folder, as the dialog itself reads it.
            const QString path =
                typed == QStringLiteral("~") || typed.startsWith(QStringLiteral("~/"))
                    ? QDir::homePath() + typed.mid(1)
                    : typed;
            const std::string before =
                QDir(directory().absolutePath()).absoluteFilePath(path).toStdString();
            const std::string after = savedName(before, m_request, chosenFilter()).string();
            if (after.size() > before.size() && after.compare(0, before.size(), before) == 0)
                name->setText(typed + QString::fromStdString(after.substr(before.size())));
        }
        QFileDialog::accept();
    }

private:
    const FileRequest& m_request;
    QStringList m_filters;
};

} // namespace

QString qtNameFilter(const std::string& description, const std::string& pattern) {
    const auto patterns = patternList(pattern).join(QLatin1Char(' '));
    const auto desc = displayToQt(description);
    if (desc.endsWith(QLatin1Char(')')) &&
        desc.endsWith(QStringLiteral("(") + patterns + QStringLiteral(")")))
        return desc;
    return desc + QStringLiteral(" (") + (patterns.isEmpty() ? QStringLiteral("*") : patterns) +
           QStringLiteral(")");
}

namespace {

// The window named by the innermost AskingWindow scope.
QPointer<QWidget>& askingWindow() {
    static QPointer<QWidget> window;
    return window;
}

// True when `dialog` is `window` or a window opened over it, at any depth.
bool opensOver(const QWidget* dialog, const QWidget* window) {
    for (const QWidget* w = dialog; w; w = w->parentWidget()) {
        if (w == window)
            return true;
    }
    return false;
}

} // namespace

AskingWindow::AskingWindow(QWidget* window) : m_previous(askingWindow()) {
    askingWindow() = window;
}

AskingWindow::~AskingWindow() {
    askingWindow() = m_previous;
}

QtPlatform::QtPlatform(QString settingsOrganisation)
    : m_organisation(std::move(settingsOrganisation)), m_warnings(std::make_unique<QObject>()) {
    if (qGuiApp) {
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &m_activationWatch,
                         [this](QWindow* window) {
                             if (window)
                                 m_asker = nullptr;
                         });
    }
    // A save that succeeded with a warning (other hard links keep the old contents, a kept old
    // file stays) tells it in a box of its own once the window that saved is back in control;
    // a save may run on any thread, the box only on this one.
    QObject* context = m_warnings.get();
    setSaveWarningHook([this, context](const std::string& warning) {
        QMetaObject::invokeMethod(
            context,
            [this, warning] {
                messageBox(QCoreApplication::applicationName().toStdString(), warning,
                           Icon::Exclamation, Buttons::Ok);
            },
            Qt::QueuedConnection);
    });
}

QtPlatform::~QtPlatform() {
    setSaveWarningHook({});
    waitHide();
}

QWidget* QtPlatform::owner() const {
    // A question belongs to the window that asked it: the active one, or while the progress
    // window holds the focus the one that started the work. Owned by it, the box opens over
    // it and gives it the focus back, so that window stays in front of the main window.
    const auto canOwn = [this](const QWidget* window) {
        return window && window != m_progress.get() && window->isVisible() &&
               window->windowType() != Qt::Popup;
    };
    // A command that named its window: the window its work activated meanwhile did not ask.
    if (QWidget* asking = askingWindow(); canOwn(asking)) {
        QWidget* modal = QApplication::activeModalWidget();
        return canOwn(modal) && opensOver(modal, asking) ? modal : asking;
    }
    QWidget* active = QApplication::activeWindow();
    if (m_progress && active == m_progress.get())
        active = m_progressOwner;
    if (canOwn(active))
        return active;
    // No window of ours holds the focus (a click delivered without it, as accessibility tools
    // and some window managers send): while a modal dialog is up, only it can have asked.
    if (QWidget* modal = QApplication::activeModalWidget(); canOwn(modal))
        return modal;
    // A question or dialog has just closed, and the window manager has not yet given the focus
    // back to the window that asked: the next question of the same command is that window's.
    if (canOwn(m_asker))
        return m_asker;
    return m_owner ? m_owner.data() : active;
}

int QtPlatform::ask(QDialog& dialog) {
    QWidget* const asker = dialog.parentWidget();
    const int result = dialog.exec();
    m_asker = asker;
    return result;
}

Answer QtPlatform::messageBox(std::string_view title, std::string_view text, Icon icon,
                              Buttons buttons) {
    QMessageBox box(owner());
    box.setObjectName(QStringLiteral("messagebox"));
    box.setWindowTitle(displayToQt(title));
    // Message texts use CR LF pairs as the Windows programs wrote them.
    box.setText(displayToQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // As wide as its title bar needs, so the title shows whole.
    growToCaptions(&box);
    // The cursor of a long operation must not hide the question.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = ask(box);
    if (busy)
        QApplication::restoreOverrideCursor();
    switch (result) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        // Closing a Yes/No box without choosing counts as No, as Escape does.
        return buttons == Buttons::YesNo ? Answer::No
               : buttons == Buttons::Ok  ? Answer::Ok
                                         : Answer::Cancel;
    }
}

std::optional<FileAnswer> QtPlatform::fileDialog(const FileRequest& request, bool save) {
    FileDialog dialog(owner(), displayToQt(request.title), request);
    dialog.setObjectName(save ? QStringLiteral("savedialog") : QStringLiteral("opendialog"));
    useOwnDialog(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (request.flags & kOfnAllowMultiSelect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (request.flags & kOfnFileMustExist)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    if (save && !(request.flags & kOfnOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);

    QStringList filters;
    for (const auto& [description, pattern] : request.filters)
        filters << qtNameFilter(description, pattern);
    if (!filters.isEmpty()) {
        dialog.setFilterTexts(filters);
        const int index = std::clamp(request.filterIndex, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(toQt(request.defaultExtension));
    if (!request.initialFolder.empty())
        dialog.setDirectory(QString::fromStdString(request.initialFolder.string()));
    if (!request.fileName.empty())
        dialog.selectFile(displayToQt(request.fileName));

    if (ask(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    FileAnswer answer;
    answer.path = dialog.selectedFiles().front().toStdString();
    answer.flags = request.flags;
    answer.filterIndex = dialog.chosenFilter();
    if (save)
        answer.path = savedName(answer.path, request, answer.filterIndex);
    return answer;
}

std::optional<FileAnswer> QtPlatform::openFile(const FileRequest& request) {
    return fileDialog(request, false);
}

std::optional<FileAnswer> QtPlatform::saveFile(const FileRequest& request) {
    return fileDialog(request, true);
}

std::optional<std::filesystem::path> QtPlatform::browseFolder(std::string_view title) {
    QFileDialog dialog(owner(), displayToQt(title));
    dialog.setObjectName(QStringLiteral("folderdialog"));
    useOwnDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ask(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

void QtPlatform::pumpEvents() {
    // Repaints and timers run, but clicks and keys wait until the long work has ended, so no
    // second command can change the project under the one that is running.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::optional<ProcessId> QtPlatform::openUrl(std::string_view address) {
    // Through our own program start, not the window library's: its look-up of an opener takes
    // "." and relative PATH entries as the current folder, and starts it there with PATH as it
    // is, and tells nothing of how the opener ended. The address is completed as the library
    // would have it ("example.org" is a web page).
    const QUrl parsed = QUrl::fromUserInput(displayToQt(address));
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;
    const QByteArray url = parsed.toEncoded();
    return Platform::openUrl(
        std::string_view(url.constData(), static_cast<std::size_t>(url.size())));
}

std::string QtPlatform::registryRead(std::string_view fullPath) {
    return readRegistryValue(fullPath);
}

std::string QtPlatform::settingGet(std::string_view app, std::string_view section,
                                   std::string_view key, std::string_view fallback) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_organisation, toQt(app));
    const auto value = settings.value(toQt(section) + QLatin1Char('/') + toQt(key));
    return value.isValid() ? fromQt(value.toString()) : std::string(fallback);
}

void QtPlatform::settingSet(std::string_view app, std::string_view section, std::string_view key,
                            std::string_view value) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_organisation, toQt(app));
    settings.setValue(toQt(section) + QLatin1Char('/') + toQt(key), toQt(value));
}

void QtPlatform::progressShow(std::string_view text) {
    if (!m_progress) {
        m_progressOwner = QApplication::activeWindow();
        if (!m_progressOwner)
            m_progressOwner = m_asker;
        m_progress = std::make_unique<ProgressWindow>();
    }
    m_progress->setText(displayToQt(text));
    m_progress->show();
    m_progress->raise();
    m_progress->activateWindow();
    // Paint once now: most long operations let no events run until they end.
    m_progress->repaint();
}

void QtPlatform::progressHide() {
    m_progress.reset();
}

void QtPlatform::waitShow(std::string_view title, std::string_view text) {
    waitHide();
    QWidget* const asker = owner();
    m_wait = new WaitWindow(displayToQt(title), displayToQt(text), asker);
    // The program waits for the user here, not the user for the program.
    m_waitArrow = QApplication::overrideCursor() != nullptr;
    if (m_waitArrow)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    centreOn(m_wait, asker);
    m_wait->show();
    m_wait->raise();
    m_wait->activateWindow();
    m_wait->repaint();
}

bool QtPlatform::waitGoesOn() {
    if (!m_wait) {
        pumpEvents();
        return true;
    }
    // Clicks and keys too: the wait window is modal, so only it takes them. A wait whose
    // window went with the window it belonged to is over.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return m_wait && !m_wait->cancelled();
}

void QtPlatform::waitHide() {
    if (m_waitArrow)
        QApplication::restoreOverrideCursor();
    m_waitArrow = false;
    delete m_wait.data();
}

bool QtPlatform::waitHasCancel() {
    return true;
}

QWidget* QtPlatform::progressWindow() const {
    return m_progress.get();
}

} // namespace platform
