// vornnewproj: the new-project dialog "Open existing project..." (project name and the game
// stadium it is based on).
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pitchwright {

/// Modal dialog; OK hands the base entry (0 = none) and the name to `createnew` after the
/// dialog has disappeared. Every showing starts from "Project1" and entry 0.
class vornnewproj final : public QDialog {
    Q_OBJECT
public:
    using CreateNew = std::function<void(int thebig, const std::string& theprojectname)>;
    explicit vornnewproj(CreateNew createnew, QWidget* parent = nullptr);

    QLineEdit* projectbox() const { return m_projectbox; }
    QComboBox* stadiumbased() const { return m_stadiumbased; }

    /// True for the entries Brindle cannot convert (4, 19, 24, 25, 26, 27).
    static bool refusedEntry(int entry);

private:
    void okbutClick();

    CreateNew m_createnew;
    QLineEdit* m_projectbox;
    QComboBox* m_stadiumbased;
    QPushButton* m_okbut;
    QPushButton* m_cancelbut;
};

} // namespace pitchwright
