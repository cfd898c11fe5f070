// The main window: menus, toolbar, status bar, load, window events and the menu commands.
#include "pitchwright/app/vorn.h"

#include "pitchwright/app/StadiumImporter.h"
#include "pitchwright/app/VORNOptions.h"
#include "pitchwright/app/crowdwizard.h"
#include "pitchwright/app/editOps.h"
#include "pitchwright/app/lightingwizard.h"
#include "pitchwright/app/rhinoravconv.h"
#include "pitchwright/app/texturename.h"
#include "pitchwright/app/toolbarIcons.h"
#include "pitchwright/app/transformwiz.h"
#include "pitchwright/app/vornabout.h"
#include "pitchwright/app/vornoifform.h"
#include "pitchwright/app/vornselectobj.h"
#include "pitchwright/app/vorntexture.h"
#include "pitchwright/model/dialogOps.h"
#include "pitchwright/model/menuOps.h"
#include "pitchwright/model/projectCommands.h"
#include "platform/Platform.h"
#include "platform/qt/DocumentViewer.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/OIFOps.h"
#include "stadium/fileOps.h"
#include "stadium/mdlCommonDialog.h"
#include "stadium/usedCount.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace pitchwright {

namespace {

// Used as the main window's title, as the caption of the quit question, and as the caption of the
// toolbar's Options message box.
const char* const kTitle = "VORN Pitchwright";

// Items that the first project creation enables for good.
const char* const kProjectItems[] = {
    "mnuFileImport",    "mnuFileSave",       "mnuToolsImporter",   "mnuToolsCrowdWizard",
    "mnuToolsLighting", "mnuToolsTransform", "mnuViewOifEditor",   "mnuViewRefresh",
    "mnuViewSource",    "mnuProjectCrowds",  "mnuProjectAdboards", "mnuProjectBanners",
    "mnuProjectMerge",  "mnuProjectTextures"};

} // namespace

// ---- Editor services ------------------------------------------------------------------------

void VornEditorServices::refreshPartsInterface() {
    // Always refills from the window's own project OIF, whatever model the caller was working on,
    // so callers must write their changes into that project first.
    m_window.refreshPartsInterface(m_window.project().oif);
}

// Forwards to the window's gated refresh: nothing happens before a preview system is installed or
// while the gate is closed.
void VornEditorServices::refreshPreviews(const stadium::OIFFile& model,
                                         const stadium::SceneSettings& scene) {
    m_window.refreshPreviews(model, scene);
}

void VornEditorServices::refreshPreviewParts() {
    m_window.refreshPreviewParts();
}

void VornEditorServices::setObjectBoxDoIt(bool on) {
    // selectObj() builds the selection window if none exists yet, so this flag always lands on a
    // live window. The show-all and hide-all commands clear it around their bulk selection
    // changes.
    m_window.selectObj()->selectionReady = on;
}

void VornEditorServices::loadviews() {
    m_window.loadviews();
}

void VornEditorServices::selectFirstTextureSlot() {
    // textureManager() creates the Texture Manager, and the OIF Editor before it, when they do not
    // exist yet, so this call can build both windows hidden.
    m_window.textureManager()->selectTag(0);
}

// ---- Window ---------------------------------------------------------------------------------

vorn::vorn(QWidget* parent)
    : QMainWindow(parent), m_endProgram([](int code) { QCoreApplication::exit(code); }),
      m_workspace(new QMdiArea(this)) {
    setObjectName(QStringLiteral("vorn"));
    setWindowTitle(QString::fromLatin1(kTitle));
    // The program's icon also stands in the workspace children's title bars.
    QApplication::setWindowIcon(programIcon());
    setWindowIcon(programIcon());
    m_workspace->setObjectName(QStringLiteral("workspace"));
    m_workspace->setBackground(QColor(128, 128, 128));
    // As a multiple-document parent does, the workspace scrolls to any child window that
    // reaches past it, and Ctrl+F4 closes the active child window.
    m_workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_workspace->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The shortcut belongs to the main window with Qt's default window context, so it fires while
    // the focus is anywhere inside the main window, including in the workspace children.
    auto* closeChild = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    closeChild->setObjectName(QStringLiteral("closeActiveChild"));
    connect(closeChild, &QShortcut::activated, m_workspace, &QMdiArea::closeActiveSubWindow);
    setCentralWidget(m_workspace);
    // The order matters: load() looks actions up by object name and dereferences them unchecked,
    // and it adds labels to the status bar, so the menus and the status bar must exist before it
    // runs.
    buildMenus();
    buildToolbar();
    buildStatusBar();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { noteFocus(old, now); });
    // The filter is installed on the whole application, so eventFilter sees mouse presses sent to
    // every widget, not only to this window.
    qApp->installEventFilter(this);
    resize(1024, 720);
    // load() runs last because it needs the finished menus and status bar.
    load();
}

vorn::~vorn() = default;

void vorn::setPreviewSystem(std::unique_ptr<PreviewSystem> previews) {
    // Replaces any system installed earlier, which the unique_ptr then destroys.
    m_previews = std::move(previews);
}

void vorn::endProgram(int code) {
    // setEndProgram may install an empty function; endProgram then does nothing, and the program
    // keeps running.
    if (m_endProgram)
        m_endProgram(code);
}

QAction* vorn::action(const QString& name) const {
    // findChild searches every descendant recursively, so menu items, submenu items, toolbar
    // buttons and the context menu's items are all found. It returns null for an unknown name, and
    // the callers in this file dereference the result unchecked, so every name they pass must
    // exist.
    return findChild<QAction*>(name);
}

QAction* vorn::item(QMenu* menu, const char* name, const char* caption,
                    std::function<void()> command, const char* shortcut) {
    auto* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    // A null shortcut leaves the item without a key. A given one is parsed as portable text such
    // as "Ctrl+N".
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    // A null command leaves an item that does nothing when triggered; the disabled Hide All,
    // Select All and Object Browser items are made this way. The lambda holds its own copy of the
    // std::function, and the connection ends when this window is destroyed.
    if (command)
        connect(action, &QAction::triggered, this, [command] { command(); });
    return action;
}

void vorn::buildMenus() {
    QMenuBar* bar = menuBar();
    const auto menu = [bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    const auto checkable = [](QAction* action, bool checked) {
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    };

    QMenu* file = menu("mnuFile", "&File");
    item(
        file, "mnuFileNew", "&New Project", [this] { newProjectCommand(); }, "Ctrl+N");
    item(
        file, "mnuFileOpen", "&Open Project...", [this] { shownew(); }, "Ctrl+O");
    file->addSeparator();
    item(file, "mnuFileImport", "&Import to OIF...", [this] { importCommand(); });
    item(
        file, "mnuFileSave", "&Save OIF", [this] { saveCommand(); }, "Ctrl+S");
    file->addSeparator();
    item(
        file, "mnuFileExit", "E&xit", [this] { exitCommand(); }, "Ctrl+Q");

    QMenu* edit = menu("mnuEdit", "&Edit");
    item(
        edit, "mnuEditCut", "Cu&t", [this] { editCutCommand(); }, "Ctrl+X");
    item(
        edit, "mnuEditCopy", "&Copy", [this] { editCopyCommand(); }, "Ctrl+C");
    item(
        edit, "mnuEditPaste", "&Paste", [this] { editPasteCommand(); }, "Ctrl+V");
    item(edit, "mnuEditDelete", "Delete", [this] { deleteCommand(); });
    edit->addSeparator();
    item(edit, "mnuEditHideAll", "&Hide All", nullptr)->setEnabled(false);
    item(edit, "mnuEditSelectAll", "&Select All", nullptr, "Ctrl+A")->setEnabled(false);
    // The Edit items are re-enabled or disabled each time the menu opens, for whichever control
    // editControl() picks at that moment.
    connect(edit, &QMenu::aboutToShow, this, [this] { updateEditMenu(); });

    QMenu* view = menu("mnuView", "&View");
    // Checked at start to match previewsEnabled, which load() sets true; previewsCommand copies
    // the check mark into that flag after each toggle.
    checkable(item(view, "mnuViewPreviews", "Stadium Previews", [this] { previewsCommand(); }),
              true);
    checkable(item(view, "mnuViewObjectBrowser", "Object Browser", nullptr), true)
        ->setEnabled(false);
    view->addSeparator();
    // Checked exactly while the OIF Editor shows; no editor shows at start.
    checkable(item(view, "mnuViewOifEditor", "OIF Editor", [this] { oifEditorCommand(); }), false);
    view->addSeparator();
    checkable(item(view, "mnuViewStatusBar", "Status &Bar", [this] { statusBarCommand(); }), true);
    view->addSeparator();
    item(
        view, "mnuViewRefresh", "Refresh", [this] { refreshCommand(); }, "F5");
    view->addSeparator();
    // The submenu's own action carries the name "mnuViewSource", which is listed in kProjectItems,
    // so the whole submenu stays disabled until a project exists.
    QMenu* source = view->addMenu(QStringLiteral("Current VRML Source"));
    source->setObjectName(QStringLiteral("mnuViewSourceMenu"));
    source->menuAction()->setObjectName(QStringLiteral("mnuViewSource"));
    // The names are string literals with static storage, so each captured pointer stays valid for
    // the window's lifetime. The temporary std::string lives until the call returns, and item()
    // copies it at once; the names built are, for example, "mnuViewSourceTop".
    for (const char* name : {"Top", "Perspective", "Back", "Right"})
        item(source, (std::string("mnuViewSource") + name).c_str(), name,
             [this, name] { vrmlSourceCommand(name); });

    QMenu* projectMenu = menu("mnuProject", "&Project");
    item(projectMenu, "mnuProjectCrowds", "Import Crowds...", [this] { importCrowdsCommand(); });
    item(projectMenu, "mnuProjectAdboards", "Import Adboards...",
         [this] { importAdboardsCommand(); });
    item(projectMenu, "mnuProjectBanners", "Import Banners...", [this] { importBannersCommand(); });
    projectMenu->addSeparator();
    item(projectMenu, "mnuProjectMerge", "Merge parts with same texture...",
         [this] { mergeCommand(); });
    projectMenu->addSeparator();
    item(projectMenu, "mnuProjectTextures", "Import Textures for Previews...",
         [this] { previewTexturesCommand(); });

    QMenu* tools = menu("mnuTools", "&Tools");
    item(tools, "mnuToolsImporter", "Stadium Importer", [this] { stadiumImporterCommand(); });
    item(tools, "mnuToolsCrowdWizard", "Crowd Building Wizard", [this] { crowdWizardCommand(); });
    item(tools, "mnuToolsLighting", "Stadium Lighting Wizard", [this] { lightingWizardCommand(); });
    item(tools, "mnuToolsTransform", "Stadium Transformation Wizard",
         [this] { transformWizardCommand(); });
    tools->addSeparator();
    // Each call returns its own closure bound to one tool, which starts the program only when
    // toolStart yields a start description.
    const auto startTool = [](menuOps::Tool tool) {
        return [tool] {
            // Tools start silently: a tool that cannot be started does nothing visible.
            if (const auto start = menuOps::toolStart(tool))
                menuOps::startProgram(*start, false);
        };
    };
    // load() enables this item and the next three only when their tools are installed; Quorl is
    // not in that list and so stays enabled.
    item(tools, "mnuToolsKolvo", "Kolvo", startTool(menuOps::Tool::Kolvo));
    item(tools, "mnuToolsBrindle", "Brindle", startTool(menuOps::Tool::Brindle));
    tools->addSeparator();
    item(tools, "mnuToolsZModeler", "ZModeler", startTool(menuOps::Tool::ZModeler));
    item(tools, "mnuToolsRhino", "Rhinoceros 3D", startTool(menuOps::Tool::Rhinoceros));
    tools->addSeparator();
    QMenu* rhinoTools = tools->addMenu(QStringLiteral("Rhino3D Tools"));
    rhinoTools->setObjectName(QStringLiteral("mnuToolsRhinoToolsMenu"));
    rhinoTools->menuAction()->setObjectName(QStringLiteral("mnuToolsRhinoTools"));
    item(rhinoTools, "mnuToolsRavConvertor", "RAV Convertor", [this] { ravConvertorCommand(); });
    // Added to the Tools menu itself, after the Rhino3D Tools submenu, not inside that submenu.
    item(tools, "mnuToolsQuorl", "Quorl", startTool(menuOps::Tool::Quorl));
    tools->addSeparator();
    item(tools, "mnuToolsOptions", "&Options", [this] { optionsCommand(); });

    QMenu* help = menu("mnuHelp", "&Help");
    // Builds one closure per help item, which opens the chosen web page through the platform's
    // document viewer.
    const auto page = [this](menuOps::WebPage which) {
        return [this, which] { platform::showDocument(this, menuOps::webPageView(which)); };
    };
    item(help, "mnuHelpContents", "&Contents...", [this] { helpContentsCommand(); });
    item(help, "mnuHelpReadme", "View& Readme...", [this] { readmeCommand(); });
    help->addSeparator();
    item(help, "mnuHelpSupport", "&Technical Support", page(menuOps::WebPage::Contact));
    item(help, "mnuHelpOnline", "&Online Help", page(menuOps::WebPage::OnlineHelp));
    help->addSeparator();
    item(help, "mnuHelpOstrel", "VAVU Ostrel Online", page(menuOps::WebPage::OstrelHome));
    item(help, "mnuHelpForum", "VAVU Fan Forum", page(menuOps::WebPage::FanForum));
    item(help, "mnuHelpToolsOnline", "Kolvo/Brindle Online", page(menuOps::WebPage::ToolsHome));
    help->addSeparator();
    item(help, "mnuHelpAbout", "&About", [this] { aboutCommand(); });

    // Off until the first project exists.
    for (const char* name : kProjectItems)
        action(QString::fromLatin1(name))->setEnabled(false);

    // The context menu of the object selection window; never in the menu bar.
    m_objselect = new QMenu(QStringLiteral("Objects Select"), this);
    m_objselect->setObjectName(QStringLiteral("objselect"));
    // Both commands change only the selection window's list, then refresh the preview parts once.
    item(m_objselect, "showallmenu", "Show All", [this] { showAllCommand(); });
    item(m_objselect, "hideallmenu", "Hide All", [this] { hideAllCommand(); });
}

void vorn::buildToolbar() {
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    // The toolbar stays docked at the top, and its buttons use 16 by 16 pixel icons.
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    // key is used as the button's text, tooltip and object-name suffix; image names its icon,
    // which is why Options shows the "Properties" picture.
    const struct {
        const char* key;
        const char* image;
        std::function<void()> command;
    } buttons[] = {
        {"New", "New", [this] { newProjectCommand(); }},
        {"Open", "Open", [this] { shownew(); }},
        {"Save", "Save", [this] { toolbarSave(); }},
        {"Cut", "Cut", [this] { editCutCommand(); }},
        {"Copy", "Copy", [this] { editCopyCommand(); }},
        {"Paste", "Paste", [this] { editPasteCommand(); }},
        {"Delete", "Delete", [this] { deleteCommand(); }},
        {"Options", "Properties", [this] { toolbarOptions(); }},
        {"Help", "Help", [this] { helpContentsCommand(); }},
    };
    // Produces the object names "Toolbar1_New" through "Toolbar1_Help", which action() can look
    // up.
    for (const auto& b : buttons) {
        auto* action = m_toolbar->addAction(toolbarIcon(QString::fromLatin1(b.image)),
                                            QString::fromLatin1(b.key));
        action->setObjectName(QStringLiteral("Toolbar1_") + QString::fromLatin1(b.key));
        action->setToolTip(QString::fromLatin1(b.key));
        // The command is copied out of the row because the buttons array is local and is destroyed
        // when this method returns, while the connection outlives it.
        const auto command = b.command;
        connect(action, &QAction::triggered, this, [command] { command(); });
    }
}

void vorn::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
}

// n = 1 maps to "commentline" and any other n to "panel_n". load() creates only panels 2 and 3, so
// any other n returns null. The search covers only this window's status bar.
QLabel* vorn::statusPanel(int n) const {
    // The Texture Manager's status bar names its panels alike: look in this window's own.
    return statusBar()->findChild<QLabel*>(n == 1 ? QStringLiteral("commentline")
                                                  : QStringLiteral("panel_") + QString::number(n));
}

void vorn::load() {
    m_state.previewsEnabled = true;

    // The status bar's first panel, a third of the bar wide; two more for other windows' texts.
    auto* comment = new QLabel(QStringLiteral("VORN Pitchwright v1.0"), statusBar());
    comment->setObjectName(QStringLiteral("commentline"));
    // With stretch 1 on all three labels, the bar's width is shared equally among them.
    statusBar()->addWidget(comment, 1);
    for (int n = 2; n <= 3; ++n) {
        auto* panel = new QLabel(statusBar());
        panel->setObjectName(QStringLiteral("panel_") + QString::number(n));
        statusBar()->addWidget(panel, 1);
    }

    const struct {
        const char* name;
        menuOps::Tool tool;
    } tools[] = {{"mnuToolsKolvo", menuOps::Tool::Kolvo},
                 {"mnuToolsBrindle", menuOps::Tool::Brindle},
                 {"mnuToolsZModeler", menuOps::Tool::ZModeler},
                 {"mnuToolsRhino", menuOps::Tool::Rhinoceros}};
    // Each listed item is enabled only if its tool is installed when the window loads; the check
    // is not repeated later.
    for (const auto& t : tools)
        action(QString::fromLatin1(t.name))->setEnabled(menuOps::toolInstalled(t.tool));

    // Only the item's enabled state depends on the PreviewRefresh setting; its check mark and
    // previewsEnabled stay true either way.
    action(QStringLiteral("mnuViewPreviews"))
        ->setEnabled(menuOps::settingOn("Pitchwright", "PreviewRefresh"));
}

// Turns on every item in kProjectItems; nothing in this file turns them off again after start-up.
void vorn::enableProjectItems() {
    for (const char* name : kProjectItems)
        action(QString::fromLatin1(name))->setEnabled(true);
}

void vorn::closeEvent(QCloseEvent* event) {
    // The workspace's children and the Texture Manager close first, then the question.
    m_workspace->closeAllSubWindows();
    // Closing the Texture Manager before the question keeps it from staying open on its own behind
    // an answer of No.
    closeTextureManager();
    const auto answer =
        platform::current().messageBox(kTitle, "Are you sure you want to quit VORN Pitchwright?   ",
                                       platform::Icon::Exclamation, platform::Buttons::YesNo);
    // Yes accepts the close and ends the program with code 0; by default that leaves the event
    // loop with 0.
    if (answer == platform::Answer::Yes) {
        event->accept();
        endProgram(0);
        return;
    }
    // No keeps the window open. Its children were already closed before the question, so with a
    // project the lists, the selection window and the views are rebuilt. Without a project the
    // workspace stays empty.
    event->ignore();
    if (m_state.projectExists) {
        refreshPartsInterface(m_state.project.oif);
        showselectobj();
        loadviews();
    }
}

// ---- Child windows --------------------------------------------------------------------------

void vorn::addChildWindow(QMdiSubWindow* child) {
    // The child is hidden right after it is added, so it appears only when the program shows it.
    m_workspace->addSubWindow(child);
    child->hide();
    // Ctrl+F4 belongs to the workspace. Each child's own window menu claims it too, and a key
    // that two children claim closes neither.
    if (QMenu* menu = child->systemMenu()) {
        // Every entry of the child's system menu stays in place; only their key sequences are
        // removed.
        for (QAction* entry : menu->actions())
            entry->setShortcuts({});
    }
}

vornselectobj* vorn::selectObj() {
    // QPointer turns null once the window is destroyed, so the next call builds a new one.
    if (!m_selectObj) {
        // A change of selection in the list refreshes the preview parts, and a context-menu
        // request pops up "Objects Select" at the given point.
        m_selectObj = new vornselectobj([this] { refreshPreviewParts(); },
                                        [this](const QPoint& at) { m_objselect->popup(at); });
        addChildWindow(m_selectObj);
    }
    return m_selectObj;
}

vornoifform* vorn::oifEditor() {
    // The editor receives the View menu's "OIF Editor" item, so the editor itself can set that
    // item's check mark.
    if (!m_oifEditor)
        m_oifEditor = new vornoifform(*this, action(QStringLiteral("mnuViewOifEditor")));
    return m_oifEditor;
}

vorntexture* vorn::textureManager() {
    if (!m_textureManager) {
        // The Texture Manager needs its OIF Editor, so the editor is created first when it is
        // missing.
        vornoifform* editor = oifEditor();
        m_textureManager = new vorntexture(*this, editor);
        // Its own Cut, Copy and Paste keys, which the main window's items give only to the
        // window they stand in.
        m_textureManager->addActions({action(QStringLiteral("mnuEditCut")),
                                      action(QStringLiteral("mnuEditCopy")),
                                      action(QStringLiteral("mnuEditPaste"))});
        // Made anew after the user closed it: the caption names the part the editor shows, as
        // it did before.
        editor->captionTextureManager();
    }
    return m_textureManager;
}

void vorn::showTextureManager() {
    // A combo box index below 0 means no tag is selected, which is the case for a window made anew
    // after project creation.
    vorntexture* manager = textureManager();
    // Only project creation selects a tag: a window made anew since shows the tag its caption
    // names, with its picture.
    if (manager->texturebox()->currentIndex() < 0)
        manager->selectCaptionedTag();
    // Qt sets WA_Moved once a window has been positioned, so the centring applies only to a window
    // that was never placed.
    if (!manager->isVisible()) {
        // First shown centred on the editor that opens it, then moved beside it where there
        // is room (below).
        if (!manager->testAttribute(Qt::WA_Moved))
            platform::centreOn(manager, m_oifEditor);
        manager->show();
    }
    manager->raise();
    manager->activateWindow();
    // Runs after show() because placeTextureManager returns early for a hidden window.
    placeTextureManager();
}

void vorn::closeTextureManager() {
    if (m_textureManager)
        m_textureManager->close();
}

void vorn::placeTextureManager() {
    vorntexture* manager = m_textureManager;
    // A missing or hidden Texture Manager is left where it is.
    if (!manager || !manager->isVisible())
        return;
    // It stands in front of the OIF Editor, but hides what the editor shows: beside it where
    // the screen has room.
    QRect editor;
    // While the editor is hidden or minimized, the rectangle stays null, so there is no editor
    // area for the manager to keep clear of.
    if (m_oifEditor && m_oifEditor->isVisible() && !m_oifEditor->isMinimized())
        editor = m_oifEditor->frameGeometry();
    platform::keepOnScreen(manager, editor);
}

// ---- Previews -------------------------------------------------------------------------------

bool vorn::previewsGateOpen() const {
    // The setting is read again on each call, so a change in the options applies to the next
    // refresh without a restart.
    return m_state.previewsEnabled && menuOps::settingOn("Pitchwright", "Previews");
}

void vorn::refreshPreviews(const stadium::OIFFile& model, const stadium::SceneSettings& scene) {
    // m_previews stays null until setPreviewSystem is called; until then this does nothing.
    if (m_previews && previewsGateOpen())
        m_previews->refreshPreviews(model, scene, m_state.previewViews);
}

void vorn::refreshPreviewParts() {
    if (m_previews && previewsGateOpen())
        m_previews->refreshPreviewParts();
}

// ---- Commands -------------------------------------------------------------------------------

void vorn::newProjectCommand() {
    // Passes 0 as the base-list entry and "Project1" as the default name.
    createnew(0, "Project1");
}

void vorn::exitCommand() {
    // close() raises closeEvent, so Exit asks the same quit question as the window's close box.
    close();
}

void vorn::deleteCommand() {
    vornselectobj* list = selectObj();
    // With no parts selected, nothing is asked and nothing is deleted.
    const int n = list->selectedCount();
    if (n < 1)
        return;
    const auto answer = platform::current().messageBox(
        "Pitchwright",
        "Are you sure you want to delete the " + std::to_string(n) + " selected parts?",
        platform::Icon::Question, platform::Buttons::YesNo);
    if (answer != platform::Answer::Yes)
        return;
    stadium::OIFFile& model = m_state.project.oif;
    // List entry i stands for part i. Example: with three parts and entries 0 and 2 selected, kept
    // holds only part 1, and partCount becomes 1.
    const std::size_t count = stadium::usedCount(model.header.partCount, model.parts.size());
    std::vector<stadium::OIFPart> kept;
    QListWidget* box = list->objectbox();
    for (std::size_t i = 0; i < count; ++i) {
        // A part that has no list entry, because the list is shorter than count, has nothing
        // selected and is kept.
        const QListWidgetItem* entry =
            static_cast<int>(i) < box->count() ? box->item(static_cast<int>(i)) : nullptr;
        if (!entry || !entry->isSelected())
            kept.push_back(std::move(model.parts[i]));
    }
    // The moved-from parts are discarded here, when the vector is replaced by the kept ones.
    model.parts = std::move(kept);
    // The header's count is set to the new number of parts so that later reads agree with the
    // vector.
    model.header.partCount = static_cast<std::int32_t>(model.parts.size());
    refreshPartsInterface(model);
    refreshPreviews(model, m_state.project.scene);
}

void vorn::showAllCommand() {
    vornselectobj* list = selectObj();
    // The flag is off only for the bulk change, and the previews are refreshed once after it
    // rather than item by item.
    list->selectionReady = false;
    list->objectbox()->selectAll();
    list->selectionReady = true;
    refreshPreviewParts();
}

void vorn::hideAllCommand() {
    vornselectobj* list = selectObj();
    list->selectionReady = false;
    list->objectbox()->clearSelection();
    list->selectionReady = true;
    refreshPreviewParts();
}

void vorn::previewsCommand() {
    QAction* previews = action(QStringLiteral("mnuViewPreviews"));
    // Triggering has already flipped the check mark, so the flag takes on the new state.
    m_state.previewsEnabled = previews->isChecked();
}

void vorn::oifEditorCommand() {
    // The item's check mark has already flipped; the editor's showing and hiding set it again
    // to what the user sees.
    if (action(QStringLiteral("mnuViewOifEditor"))->isChecked()) {
        vornoifform* editor = oifEditor();
        editor->show();
        editor->raise();
        editor->activateWindow();
    } else if (m_oifEditor) {
        m_oifEditor->hide();
    }
}

void vorn::statusBarCommand() {
    statusBar()->setVisible(!statusBar()->isVisible());
    // The check mark is set from the bar's actual visibility instead of being toggled, so the two
    // cannot drift apart.
    action(QStringLiteral("mnuViewStatusBar"))->setChecked(statusBar()->isVisible());
}

void vorn::refreshCommand() {
    // F5 refreshes even after View > Stadium Previews was switched off. Example: with
    // previewsEnabled false, it is set true for this one refresh and then restored to false. The
    // Previews setting and an installed preview system are still required.
    const bool remembered = m_state.previewsEnabled;
    m_state.previewsEnabled = true;
    refreshPreviews(m_state.project.oif, m_state.project.scene);
    m_state.previewsEnabled = remembered;
}

void vorn::vrmlSourceCommand(const char* view) {
    // The view name, such as "Top", selects the source document to show.
    platform::showDocument(this, menuOps::vrmlSourceView(view));
}

void vorn::mergeCommand() {
    // Works in place on the project's OIF, so the part count and order can change.
    stadium::OIFOps::mergePartsWithSameTexture(m_state.project.oif, false);
    // The lists must follow the merged part set, or Delete would remove the wrong parts.
    refreshPartsInterface(m_state.project.oif);
    refreshPreviews(m_state.project.oif, m_state.project.scene);
}

void vorn::helpContentsCommand() {
    platform::showDocument(this, menuOps::helpContentsView());
}

void vorn::readmeCommand() {
    platform::showDocument(this, menuOps::readmeView());
}

void vorn::toolbarSave() {
    // Before any project the model is empty and its file could not be read back.
    if (m_state.projectExists)
        saveCommand();
}

void vorn::toolbarOptions() {
    platform::current().messageBox(kTitle, "Add 'Properties' button code.", platform::Icon::None,
                                   platform::Buttons::Ok);
}

void vorn::editCutCommand() {
    editOps::editCut(editControl());
}

void vorn::editCopyCommand() {
    editOps::editCopy(editControl());
}

void vorn::editPasteCommand() {
    editOps::editPaste(editControl());
}

void vorn::updateEditMenu() {
    // The three items are enabled or disabled according to the control the Edit commands would act
    // on.
    editOps::updateEditMenu(editControl(), action(QStringLiteral("mnuEditCut")),
                            action(QStringLiteral("mnuEditCopy")),
                            action(QStringLiteral("mnuEditPaste")));
}

bool vorn::eventFilter(QObject* watched, QEvent* event) {
    // A click in the workspace is work there, also on the control that has the focus already
    // (which no focus change tells).
    if (m_editInTextureManager && event->type() == QEvent::MouseButtonPress) {
        // Non-widget objects cast to null. isAncestorOf counts only widgets in the same window as
        // the workspace, so presses in the separate Texture Manager window do not count.
        if (const auto* widget = qobject_cast<const QWidget*>(watched);
            widget && m_workspace->isAncestorOf(widget))
            m_editInTextureManager = false;
    }
    // The filter only observes: the event always goes on to the base class and is never consumed
    // here.
    return QMainWindow::eventFilter(watched, event);
}

QWidget* vorn::editControl() const {
    // focusWidget is the manager's last focused control even when the manager is not active. A
    // hidden manager falls back to the workspace.
    if (m_editInTextureManager && m_textureManager && m_textureManager->isVisible())
        return m_textureManager->focusWidget();
    // Without a Texture Manager to work on, the Edit commands act on the focused control of the
    // active workspace child.
    return editOps::activeControl(m_workspace);
}

void vorn::noteFocus(QWidget* old, QWidget* now) {
    // No focus: the program is no longer active, and the user's last window stays the same.
    if (!now)
        return;
    // window() gives the top-level window, so any control inside the Texture Manager counts as
    // that window.
    const QWidget* to = now->window();
    // Example: focus moves from the Texture Manager to the main window's menu bar; old's window is
    // the manager, so neither branch resets the flag and the Edit items still act on the manager.
    if (m_textureManager && to == m_textureManager) {
        m_editInTextureManager = true;
    } else if (to != this || (old && old->window() == this)) {
        // Another window, or the focus moved on inside the main window. Coming back to the
        // main window (its menu bar clicked) keeps the Texture Manager as the Edit menu's.
        m_editInTextureManager = false;
    }
}

void vorn::previewTexturesCommand() {
    stadium::mdlCommonDialog::OpenArgs args;
    args.filter = "Portable Network Graphics (*.png)|*.png";
    args.filterIndex = 1;
    args.initialFolder = dialogOps::userFilesFolder().string();
    args.title = "Import texture for preview...";
    args.defaultExtension = "png";
    args.fileMustExist = true;
    args.hideReadOnly = true;
    // The texture dialog opens only when the user confirmed a file and the name is not empty.
    if (stadium::mdlCommonDialog::ShowOpen(args) && !args.fileName.empty()) {
        texturename dialog(this);
        dialog.fromfile = args.fileName;
        dialog.exec();
    }
    // The previews are refreshed even when the file dialog was cancelled.
    refreshCommand();
}

void vorn::aboutCommand() {
    vornabout dialog(this);
    dialog.exec();
}

// Commands whose operations and windows live elsewhere in the editor: the project commands
// get the project, the editor services and the program folder; the tools open their windows.

void vorn::runProjectCommand(void (*command)(projectCommands::CommandContext&)) {
    // The context is built anew for each command, so it always carries the current program folder
    // and this window's own project and services.
    projectCommands::CommandContext context{m_state.project, m_services, platform::programFolder(),
                                            m_state.model3ds};
    command(context);
}

void vorn::saveCommand() {
    runProjectCommand(projectCommands::exportoif);
}
void vorn::importCommand() {
    runProjectCommand(projectCommands::importfile);
}
void vorn::importCrowdsCommand() {
    runProjectCommand(projectCommands::importcrowd);
}
void vorn::importAdboardsCommand() {
    runProjectCommand(projectCommands::importadboard);
}
void vorn::importBannersCommand() {
    runProjectCommand(projectCommands::importbanner);
}
void vorn::stadiumImporterCommand() {
    // An open importer comes forward; a closed one opens afresh with its dialogs.
    if (m_importer) {
        m_importer->raise();
        m_importer->activateWindow();
        return;
    }
    // The returned window is kept only through a QPointer, so once it is destroyed the next call
    // opens a new importer.
    m_importer = StadiumImporter::open(m_state, m_services, this);
}
void vorn::crowdWizardCommand() {
    // One wizard at a time; a closed one opens afresh on its first page.
    if (!m_crowdWizard) {
        // The wizard works directly on the window's project and its model3ds data.
        m_crowdWizard = new crowdwizard(m_state.project, m_services, m_state.model3ds, this);
        // Centred only when first made; later calls show the same wizard where it was left.
        platform::centreOn(m_crowdWizard, this);
    }
    m_crowdWizard->show();
    m_crowdWizard->raise();
    m_crowdWizard->activateWindow();
}
void vorn::lightingWizardCommand() {
    // One window at a time; a closed one opens afresh on its first page.
    if (!m_lightingWizard) {
        m_lightingWizard = new lightingwizard(
            m_state.project,
            [this] {
                // The OIF Editor's vertex shows its new brightness, also in an editor that is
                // hidden now: View > "OIF Editor" shows it again as it is, without a refill.
                if (m_oifEditor)
                    m_oifEditor->oifpartvertices_Click();
            },
            this);
        // Centred on the main window only when created.
        platform::centreOn(m_lightingWizard, this);
    }
    m_lightingWizard->show();
    m_lightingWizard->raise();
    m_lightingWizard->activateWindow();
}

void vorn::transformWizardCommand() {
    if (!m_transformWizard) {
        m_transformWizard = new transformwiz(m_state.project, m_services, this);
        // Like the other wizards, it is centred only on creation and then reused while it lives.
        platform::centreOn(m_transformWizard, this);
    }
    m_transformWizard->show();
    m_transformWizard->raise();
    m_transformWizard->activateWindow();
}
void vorn::ravConvertorCommand() {
    // The modal dialogs in these commands live on the stack and are destroyed once exec() returns.
    rhinoravconv dialog(this);
    dialog.exec();
}
void vorn::optionsCommand() {
    // The callback hands the current PerspectiveTex setting to the previews, and does nothing when
    // no preview system is installed.
    VORNOptions dialog(
        [this] {
            if (m_previews)
                m_previews->setPerspectiveTextures(
                    menuOps::settingOn("Previews", "PerspectiveTex"));
        },
        this);
    dialog.exec();
}

} // namespace pitchwright
