// vornoifform: the "OIF Editor" window: parts, their names and tags, vertices, predefined
// texture points, strip indices, Delete and Export of a part.
#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace stadium {
struct OIFPart;
struct OIFVertex;
} // namespace stadium

namespace pitchwright {

class vorn;

/// The OIF Editor: a modeless window of its own that belongs to the main window, so it stays in
/// front of it. Created hidden by the first part-list refill. View > "OIF Editor" is checked
/// exactly while the editor shows; the close box only hides it, keeping its lists and place.
/// Every edit goes into the main window's project at once; filling a box from the project
/// stores nothing.
class vornoifform final : public QWidget {
    Q_OBJECT
public:
    vornoifform(vorn& main, QAction* viewItem);

    /// Empties oifpartbox, oifpartvertices, indicesbox and oifvertexpointsel.
    void clearPartLists();
    /// Appends one entry to the part list.
    void addPartEntry(const QString& name);
    /// After a refill: part 0 selected and shown with the part controls enabled, or all of
    /// them disabled when the model has no parts.
    void finishPartList(int partCount);

    /// Rebuilds the predefined-point list from the tag box and stores the tag into the selected
    /// part.
    void oifparttexture_Change();
    /// Shows the selected vertex again (after the lighting wizard recoloured it).
    void oifpartvertices_Click();
    /// Captions the Texture Manager after the selected part: "Texture Manager - [" + its
    /// trimmed name + "] - " + its tag; nothing when no part is selected.
    void captionTextureManager();

    QComboBox* oifpartbox() const { return m_oifpartbox; }

protected:
    /// The first showing centres the window on the screen; every showing checks the item.
    void showEvent(QShowEvent* event) override;
    /// Hiding or closing unchecks the item and closes the Texture Manager.
    void hideEvent(QHideEvent* event) override;

private:
    void showPart(int i);
    void rebuildPointList();
    void copyPoint(int k);
    void storeVertexBox(QLineEdit* box);
    /// Cuts the name box to a part name's fixed size; false when it holds no more than that.
    bool cutNameBox(const QString& text);
    void setVertexControlsEnabled(bool on);
    void deletePart();
    void exportPart();
    stadium::OIFPart* selectedPart();
    stadium::OIFVertex* selectedVertex();

    vorn& m_main;
    QPointer<QAction> m_viewItem;
    /// True while the window fills its controls from the project: their change reactions
    /// then store nothing.
    bool m_filling = false;
    bool m_placed = false;

    QComboBox* m_oifpartbox;
    QPushButton* m_refreshoif;
    QPushButton* m_oifpartdel;
    QPushButton* m_oifpartexp;
    QLineEdit* m_oifpartname;
    QComboBox* m_oifparttexture;
    QComboBox* m_oifpartvertices;
    QLineEdit* m_oifvertexx;
    QLineEdit* m_oifvertexy;
    QLineEdit* m_oifvertexz;
    QComboBox* m_oifvertexpointsel;
    QLineEdit* m_oifvertextexx;
    QLineEdit* m_oifvertextexy;
    QLineEdit* m_oifvertexshadowbox;
    QLabel* m_percentbright;
    QPushButton* m_texturesmanagerbut;
    QListWidget* m_indicesbox;
    QGroupBox* m_frame1;
    QGroupBox* m_frame2;
    QGroupBox* m_frame3;
    QLabel* m_labels[10];
};

} // namespace pitchwright
