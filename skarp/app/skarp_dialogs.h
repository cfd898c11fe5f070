// Skarp's small windows: the load and export dialogs (two paths each, hidden rather than
// destroyed so their paths come back), the status window and the about window.
#pragma once

#include <QDialog>
#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace skarp {

/// A dialog of two path boxes with browse buttons, OK and Cancel. OK with both boxes filled
/// hides it with OKed true; otherwise a message and it stays. Cancel hides it with OKed false
/// (the boxes keep their text); the close box also empties them.
class PathDialog : public QDialog {
    Q_OBJECT
public:
    bool OKed = false;
    /// Shows the dialog modally; the boxes as they were left.
    bool ask();

protected:
    struct Row {
        const char* label;
        const char* box;
        const char* browse;
    };
    PathDialog(const char* name, const char* caption, Row first, Row second, QWidget* owner);
    virtual void browseFirst() = 0;
    virtual void browseSecond() = 0;
    /// Takes the boxes' texts; false (after the dialog's message) when one is empty.
    virtual bool accept2() = 0;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
};

/// "Skarp - Load": the 3DS model file and the texture folder.
class frmLoad final : public PathDialog {
    Q_OBJECT
public:
    explicit frmLoad(QWidget* owner);
    std::string ModelFile;
    /// The texture folder, ending in exactly one "/".
    std::string TexPath;

private:
    void browseFirst() override;
    void browseSecond() override;
    bool accept2() override;
};

/// "Skarp - Export": the OIF file and the atlas bitmap to write.
class frmExport final : public PathDialog {
    Q_OBJECT
public:
    explicit frmExport(QWidget* owner);
    std::string OIFfile;
    std::string Texfile;

private:
    void browseFirst() override;
    void browseSecond() override;
    bool accept2() override;
};

/// The status window: one line, no caption, shown without waiting over its owner.
class frmInfo final : public QWidget {
    Q_OBJECT
public:
    explicit frmInfo(QWidget* owner);
    /// Shows the line at once (repainted before returning).
    void ShowStatus(const QString& text);
    void HideStatus();

private:
    QLabel* m_lblInfo = nullptr;
};

/// "About": heading, version, credits; a click on a credit opens the web page.
class frmAbout final : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);
    /// "Version 0.2 rev 14".
    static QString versionText();
    static constexpr const char* kWebPage = "https://pitchwright.example.org/skarp/";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace skarp
