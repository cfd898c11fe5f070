// The stadium importer window (`skarp`): the atlas editor over the textures of one 3DS model or
// RAV exported text, the texture slot, the settings, and the import that writes the atlas
// bitmap and appends one part to the project.
#pragma once

#include "pitchwright/app/EditorState.h"
#include "stadium/EditorServices.h"

#include <QWidget>

class QComboBox;
class QPushButton;
class QLabel;

namespace skarp {
class AtlasEditorWidget;
}

namespace pitchwright {

class StadiumImporter final : public QWidget {
    Q_OBJECT
public:
    /// Creates the window and runs its opening: the source and texture folder dialogs, reading
    /// the source and loading its textures. Shows it and returns it, or returns null after
    /// unloading it again (a Cancel, a loader saying no, an unsupported source).
    static StadiumImporter* open(EditorState& state, stadium::EditorServices& services,
                                 QWidget* owner);

    ::skarp::AtlasEditorWidget* editorWidget() const { return m_editor; }

    /// The import (`cmdExport`).
    void cmdExport_Click();

protected:
    /// The closing question; No keeps the window.
    void closeEvent(QCloseEvent* event) override;

private:
    StadiumImporter(EditorState& state, stadium::EditorServices& services, QWidget* owner);
    bool Form_Load();
    /// The import's work with the window disabled: the bitmap's save dialog, the import and the
    /// refresh of the main window's lists and previews. False when nothing was added (a
    /// Cancel, a failure already told).
    bool importIntoProject();

    EditorState& m_state;
    stadium::EditorServices& m_services;
    ::skarp::AtlasEditorWidget* m_editor = nullptr;
    QComboBox* m_texturebox = nullptr;
    QLabel* m_dragStatus = nullptr;
};

} // namespace pitchwright
