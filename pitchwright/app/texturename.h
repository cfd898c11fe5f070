// texturename: "Select texture name...", which copies a chosen picture into the working folder
// as a slot's preview texture.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;

namespace pitchwright {

/// The texture name dialog: the combo box `texbox` (the 39 tags, "tp00" at first, free typing)
/// and `okbut`. OK copies `fromfile` to the working folder as NAME.png and closes.
class texturename final : public QDialog {
    Q_OBJECT
public:
    explicit texturename(QWidget* parent = nullptr);
    /// The full path of the picture to copy; the caller sets it before showing the dialog.
    std::string fromfile;
    QComboBox* texbox() const { return m_texbox; }

private:
    void okbut_Click();
    QComboBox* m_texbox;
};

} // namespace pitchwright
