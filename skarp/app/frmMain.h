// Skarp's main window frmMain (the atlas editor with Skarp's command buttons) and its start-up
// routine mdlMain: settings, the load dialog, the model, the texture table.
#pragma once

#include "skarp/AtlasSettings.h"
#include "skarp/AtlasTexture.h"
#include "skarp/SkarpCommands.h"
#include "skarp/mdlModel.h"
#include "stadium/mdl3DS.h"

#include <QWidget>
#include <memory>
#include <string>

namespace skarp {

class AtlasEditorWidget;
class frmExport;
class frmInfo;
class frmLoad;

class frmMain final : public QWidget {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    AtlasEditorWidget* editorWidget() const { return m_editor; }
    frmLoad* loadDialog() const { return m_frmLoad; }
    frmExport* exportDialog() const { return m_frmExport; }
    frmInfo* statusWindow() const { return m_frmInfo; }

    /// The start-up after the window is shown: the load dialog, the model, the textures and the
    /// editor. False when the program is to end (load cancelled, a texture question cancelled,
    /// no textures).
    bool Main();
    /// Main's steps after the load dialog: reads the model, loads the textures (texPath ends in
    /// "/") and fills the editor; false when the program is to end.
    bool loadModel(const std::string& modelFile, const std::string& texPath);

    void cmdExport_Click();
    void cmdPreview_Click();
    void cmdSettings_Click();
    void cmdAbout_Click();

    stadium::mdl3DS::Model3DS model;
    AtlasTable table;
    AtlasSettings settings;
    SkarpModel built;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowStatus(const char* text);
    void HideStatus();
    /// The status window as the command steps report to it.
    StatusLine statusLine();

    /// The model file read at start-up: no export may write over it.
    std::string m_modelFile;
    AtlasEditorWidget* m_editor = nullptr;
    frmLoad* m_frmLoad = nullptr;
    frmExport* m_frmExport = nullptr;
    frmInfo* m_frmInfo = nullptr;
};

} // namespace skarp
