// vornoifform: the "OIF Editor" window with the part lists and part controls that the parts
// interface refresh fills.
#pragma once

#include <QWidget>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace pitchwright {

/// The OIF Editor: a modeless top-level window. Created hidden by the first part-list refill;
/// its load checks View > "OIF Editor" and its close unchecks it.
class vornoifform final : public QWidget {
    Q_OBJECT
public:
    explicit vornoifform(QAction* viewItem);

    /// Empties oifpartbox, oifpartvertices, indicesbox and oifvertexpointsel.
    void clearPartLists();
    /// Appends one entry to the part list.
    void addPartEntry(const QString& name);
    /// After a refill: part 0 current and the part controls enabled, or all of them disabled
    /// when the model has no parts.
    void finishPartList(int partCount);

    QComboBox* oifpartbox() const { return m_oifpartbox; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* m_viewItem;
    QComboBox* m_oifpartbox;
    QComboBox* m_oifpartvertices;
    QListWidget* m_indicesbox;
    QComboBox* m_oifvertexpointsel;
    QPushButton* m_oifpartdel;
    QPushButton* m_oifpartexp;
    QLineEdit* m_oifpartname;
    QComboBox* m_oifparttexture;
    QLabel* m_label0;
    QLabel* m_label1;
    QGroupBox* m_frame2;
    QGroupBox* m_frame3;
};

} // namespace pitchwright
