// vorn: Pitchwright's main window, a workspace of child windows with the menus, the toolbar
// and the status bar, and the shared project.
#pragma once

#include "pitchwright/app/EditorState.h"
#include "pitchwright/app/PreviewSystem.h"
#include "pitchwright/app/VornEditorServices.h"
#include "pitchwright/model/projectCommands.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace pitchwright {

class StadiumImporter;
class crowdwizard;
class lightingwizard;
class transformwiz;
class vornoifform;
class vornselectobj;
class vorntexture;

/// The main window. Every command works on the one project it owns (`state().project`).
class vorn final : public QMainWindow {
    Q_OBJECT
public:
    explicit vorn(QWidget* parent = nullptr);
    ~vorn() override;

    EditorState& state() { return m_state; }
    stadium::Project& project() { return m_state.project; }
    /// The real editor services over this window, for the model's operations.
    stadium::EditorServices& services() { return m_services; }

    /// Installs the preview views; until then preview refreshes and the view layout do nothing.
    /// Install them before the window is first shown, so that it keeps its native window.
    void setPreviewSystem(std::unique_ptr<PreviewSystem> previews);
    PreviewSystem* previewSystem() const { return m_previews.get(); }

    /// How the program ends at once (quit question Yes, start-up download); the default
    /// leaves the event loop with the code.
    void setEndProgram(std::function<void(int)> endProgram) {
        m_endProgram = std::move(endProgram);
    }
    void endProgram(int code);

    // Project operations.
    /// Shows the new-project dialog modally, its name text selected; returns when it closed.
    void shownew();
    /// Creates the project (thebig: entry of the dialog's base list, 0 none) and prepares the
    /// window: caption, project items, views, selection window, OIF Editor.
    void createnew(int thebig, const std::string& theprojectname);
    /// Sets the preview cameras, refreshes the previews and shows the views ([Pitchwright]
    /// Previews "1" only).
    void loadviews();
    /// Places the object selection window at the workspace's top left (1850 x 9500 twips).
    void showselectobj();
    /// Refills the part lists of the OIF Editor and the object selection window, every entry
    /// selected. Refreshes no preview.
    void refreshPartsInterface(const stadium::OIFFile& model);
    /// The preview refreshes behind the gate ([Pitchwright] Previews "1" and previewsEnabled).
    void refreshPreviews(const stadium::OIFFile& model, const stadium::SceneSettings& scene);
    void refreshPreviewParts();
    /// True when previews may be written now.
    bool previewsGateOpen() const;

    // Windows, created on first access.
    vornselectobj* selectObj();
    /// The OIF Editor, created hidden on first access; its close box only hides it.
    vornoifform* oifEditor();
    /// The Texture Manager, created hidden on first access as a window belonging to the OIF
    /// Editor, captioned after the editor's selected part.
    vorntexture* textureManager();
    /// Shows the Texture Manager in front of the OIF Editor and activates it (the editor's
    /// "Textures Manager"). Made anew after the user closed it, it first selects the tag its
    /// caption names.
    void showTextureManager();
    /// Closes the Texture Manager when it is open (its OIF Editor was hidden or closed): it
    /// never stays behind without the editor it belongs to.
    void closeTextureManager();
    /// Moves the shown Texture Manager only as far as needed for its frame to lie wholly on the
    /// available area of its screen (its title bar at least, when it is larger), and off the OIF
    /// Editor where the screen has room beside it: after it opens and after it grows.
    void placeTextureManager();
    QMdiArea* workspace() const { return m_workspace; }
    /// Adds a child window to the workspace, hidden until the program shows it.
    void addChildWindow(QMdiSubWindow* child);
    /// The context menu "Objects Select" of the selection window.
    QMenu* objselect() const { return m_objselect; }
    /// A menu item or toolbar button by its object name, or null.
    QAction* action(const QString& name) const;
    /// Status bar panel n (1 = "commentline").
    QLabel* statusPanel(int n) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    /// Watches the program's mouse presses: one in the workspace ends the Edit commands' work
    /// on the Texture Manager.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void load();
    QAction* item(QMenu* menu, const char* name, const char* caption, std::function<void()> command,
                  const char* shortcut = nullptr);
    void enableProjectItems();

    // Commands (menus, toolbar, context menu).
    void newProjectCommand();
    void saveCommand();
    void importCommand();
    void exitCommand();
    void editCutCommand();
    void editCopyCommand();
    void editPasteCommand();
    void updateEditMenu();
    /// The control the Edit commands work on: the Texture Manager's focused control when the
    /// user worked in that window last, else that of the active workspace child.
    QWidget* editControl() const;
    /// Follows the focus to tell whether the user worked in the Texture Manager last.
    void noteFocus(QWidget* old, QWidget* now);
    void deleteCommand();
    void showAllCommand();
    void hideAllCommand();
    void previewsCommand();
    void oifEditorCommand();
    void statusBarCommand();
    void refreshCommand();
    void vrmlSourceCommand(const char* view);
    void importCrowdsCommand();
    void importAdboardsCommand();
    void importBannersCommand();
    void mergeCommand();
    void previewTexturesCommand();
    void stadiumImporterCommand();
    void crowdWizardCommand();
    void lightingWizardCommand();
    void transformWizardCommand();
    void ravConvertorCommand();
    void optionsCommand();
    void aboutCommand();
    void helpContentsCommand();
    void readmeCommand();
    void toolbarSave();
    /// Runs one of the import and export commands on this window's project.
    void runProjectCommand(void (*command)(projectCommands::CommandContext&));
    void toolbarOptions();

    EditorState m_state;
    VornEditorServices m_services{*this};
    std::unique_ptr<PreviewSystem> m_previews;
    std::function<void(int)> m_endProgram;
    QMdiArea* m_workspace = nullptr;
    QMenu* m_objselect = nullptr;
    QToolBar* m_toolbar = nullptr;
    QPointer<vornselectobj> m_selectObj;
    QPointer<vornoifform> m_oifEditor;
    QPointer<vorntexture> m_textureManager;
    /// True while the Texture Manager is the window the Edit commands work on.
    bool m_editInTextureManager = false;
    QPointer<crowdwizard> m_crowdWizard;
    QPointer<lightingwizard> m_lightingWizard;
    QPointer<transformwiz> m_transformWizard;
    QPointer<StadiumImporter> m_importer;
};

} // namespace pitchwright
