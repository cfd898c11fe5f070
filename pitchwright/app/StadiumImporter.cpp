// The stadium importer window: its opening, import, settings, help and closing.
#include "pitchwright/app/StadiumImporter.h"

#include "pitchwright/model/dialogOps.h"
#include "pitchwright/model/menuOps.h"
#include "pitchwright/model/skarpOps.h"
#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/DocumentViewer.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/WorkingWindow.h"
#include "skarp/AtlasVariant.h"
#include "skarp/atlas/AtlasEditorWidget.h"
#include "skarp/atlas/AtlasPainter.h"
#include "skarp/atlas/frmSettings.h"
#include "stadium/fileOps.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace pitchwright {

namespace {

// This is the caption of the importer's own question boxes, the import question and the closing
// question. The note after a finished import uses "Pitchwright" instead.
constexpr std::string_view kImporterTitle = "Stadium Importer";

/// The texture slot tags the slot box offers.
constexpr const char* kSlotTags[] = {"tp00", "tp01", "tp02", "tp03", "tp04", "tp05", "SL00", "SL01",
                                     "SL02", "gras", "grsb", "grsc", "adba", "adbb", "adbc", "abna",
                                     "abnb", "abnc", "afla", "aflb", "aflc", "hbna", "hbnb", "hbnc",
                                     "hfla", "hflb", "hflc", "rwa0", "rwa1", "rwa2", "rwa3", "rwh0",
                                     "rwh1", "rwh2", "rwh3", "alga", "algb", "hlga", "hlgb"};

// This makes a named push button 25 pixels high at a fixed place on the parent. Auto-default is
// turned off, so none of these buttons becomes the default button.
QPushButton* button(QWidget* parent, const char* name, const char* caption, int x, int y, int w) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setGeometry(x, y, w, 25);
    return b;
}

} // namespace

// The constructor only builds the window: the editor over the importer's shared table, then its
// own controls placed on the editor at fixed coordinates. Nothing is loaded here; open runs
// Form_Load afterwards and deletes the window if that fails.
StadiumImporter::StadiumImporter(EditorState& state, stadium::EditorServices& services,
                                 QWidget* owner)
    : QWidget(owner, platform::ownedWindowFlags()), m_state(state), m_services(services) {
    setObjectName("skarp");
    // Once a close is accepted, the window deletes itself, so the pointer returned by open must
    // not be used after the window has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Stadium Importer (Pitchwright atlas importer)");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The editor works on the table in skarpOps::importerState(), which the settings dialog and
    // the import also reach. What one of them changes, the others see.
    m_editor = new ::skarp::AtlasEditorWidget(::skarp::kImporterVariant,
                                              skarpOps::importerState().table, nullptr);
    // On a screen smaller than the window, the window is fitted to it and the editor scrolls.
    layout->addWidget(new platform::ScrollingContent(m_editor, this));

    // The importer's own controls sit below the editor's options, left of the atlas.
    auto* label = new QLabel("Texture name:", m_editor);
    label->setObjectName("Label1");
    label->setGeometry(8, 424, 140, 16);
    m_texturebox = new QComboBox(m_editor);
    m_texturebox->setObjectName("texturebox");
    m_texturebox->setEditable(true);
    // The box lists the slot tags in kSlotTags order. Because the box is editable, a name that is
    // not in the list is accepted too: the import reads currentText, not an index.
    for (const char* tag : kSlotTags)
        m_texturebox->addItem(tag);
    m_texturebox->setEditText("tp00");
    m_texturebox->setGeometry(8, 440, 140, 22);
    label->setBuddy(m_texturebox);
    m_texturebox->setAccessibleName("Texture name:");
    auto* cmdSettings = button(m_editor, "cmdSettings", "&Settings", 8, 466, 68);
    auto* command1 = button(m_editor, "Command1", "&Help", 80, 466, 68);
    auto* cmdExport = button(m_editor, "cmdExport", "&Import Model and Texture", 8, 494, 140);
    // The button is first made at (80, 4) and then moved to (8, 522), below the import button,
    // which ends at y 519.
    auto* cmdExit = button(m_editor, "cmdExit", "Close", 80, 4, 68);
    cmdExit->move(8, 522);

    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar1");
    status->setSizeGripEnabled(false);
    m_dragStatus = new QLabel(status);
    m_dragStatus->setObjectName("StatusBar1_2");
    auto* panel = new QLabel(status);
    // The panels keep the width they ask for, but do not hold the window that wide when it is
    // fitted to a smaller screen.
    for (QLabel* shown : {panel, m_dragStatus})
        shown->setMinimumWidth(1);
    status->addWidget(panel, 1);
    status->addWidget(m_dragStatus, 1);
    layout->addWidget(status);
    // With Close at y 522 and 25 pixels high, the control column ends at 547. A minimum height of
    // 552 keeps that column inside the editor even when the atlas needs less height.
    m_editor->setMinimumHeight(552);
    platform::growToCaptions(this);
    // The right-hand panel follows the editor's drag status text as it changes.
    connect(m_editor, &::skarp::AtlasEditorWidget::dragStatusChanged, m_dragStatus,
            &QLabel::setText);

    // The settings dialog edits the shared importer settings for the importer variant and has this
    // window as its parent.
    connect(cmdSettings, &QPushButton::clicked, this, [this] {
        ::skarp::frmSettings::showSettings(::skarp::kImporterVariant,
                                           skarpOps::importerState().settings, this);
    });
    connect(cmdExport, &QPushButton::clicked, this, &StadiumImporter::cmdExport_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(command1, &QPushButton::clicked, this, [this] {
        platform::showDocument(this, menuOps::helpTopicView("stadiumimporter.html"));
    });
}

StadiumImporter* StadiumImporter::open(EditorState& state, stadium::EditorServices& services,
                                       QWidget* owner) {
    auto* window = new StadiumImporter(state, services, owner);
    // Form_Load runs before the window is ever shown, so a Cancel in either dialog leaves nothing
    // on screen.
    if (!window->Form_Load()) {
        // Unloaded before it was shown: no closing question.
        delete window;
        return nullptr;
    }
    // As large as its content: Qt would give a window that can shrink two thirds of the screen
    // at most. centreOn fits it to a smaller screen.
    window->resize(window->sizeHint());
    platform::centreOn(window, owner);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// The opening asks for the source first and then the texture folder. Each answer is stored in the
// shared importer state, so the next opening starts from it. A Cancel, an empty folder or a failed
// load returns false before the editor is touched.
bool StadiumImporter::Form_Load() {
    skarpOps::ImporterState& importer = skarpOps::importerState();
    platform::FileRequest request;
    request.fileName = importer.sourcePath;
    request.title = "Select file to import...";
    request.filters = {{"All supported files", "*.3ds;*.txt"},
                       {"Autodesk 3DS (*.3ds)", "*.3ds"},
                       {"RAV Exported Text (*.txt)", "*.txt"}};
    request.filterIndex = 1;
    request.flags = platform::kOfnFileMustExist | platform::kOfnHideReadOnly;
    const auto source = platform::current().openFile(request);
    if (!source)
        return false;
    // The source path is kept even if the folder dialog is cancelled afterwards.
    importer.sourcePath = source->path.string();
    const auto folder = platform::current().browseFolder("Select Textures Path");
    if (!folder || folder->empty())
        return false;
    importer.texturePath = folder->string();
    // This guarantees a trailing slash, so "/tex" becomes "/tex/" and file names can be added
    // directly. The folder was checked to be non-empty, so back() has a character to read.
    if (importer.texturePath.back() != '/')
        importer.texturePath += '/';
    // The source is read into the state's model3ds. The other importers and the crowd wizard share
    // that model, so it replaces the last model any of them read.
    if (!skarpOps::loadSource(importer, m_state.model3ds, ::skarp::loadAtlasPicture))
        return false;
    // The editor takes in the loaded data only after a successful load. It then starts at texture
    // size 0 and draws its background.
    m_editor->DoLoad();
    m_editor->selectTexsize(0);
    m_editor->DrawBackground();
    return true;
}

// The import runs in this order: the Yes/No question, the editor's bounds check, then the work
// itself. Each step can stop it quietly. After success, AutoClose "1" in the "Stadium Importer"
// config closes the window instead of showing the done note.
void StadiumImporter::cmdExport_Click() {
    // The import refreshes the main window's lists and previews, and a window manager may
    // activate the main window meanwhile: the questions from then on are still this window's.
    const platform::AskingWindow asking(this);
    platform::Platform& ui = platform::current();
    if (ui.messageBox(kImporterTitle, skarpOps::kImportQuestion, platform::Icon::Question,
                      platform::Buttons::YesNo) != platform::Answer::Yes)
        return;
    if (!skarpOps::importBoundsReady(m_editor->editor()))
        return;
    if (!importIntoProject())
        return;
    if (stadium::fileOps::getConfig("Stadium Importer", "AutoClose") == "1") {
        // close() goes through closeEvent, so the closing question still comes and No keeps the
        // window open. Either way the done note is skipped.
        close();
        return;
    }
    ui.messageBox("Pitchwright", skarpOps::kImportDoneNote, platform::Icon::Information,
                  platform::Buttons::Ok);
}

bool StadiumImporter::importIntoProject() {
    // The working window keeps the importer disabled until this function returns, including
    // through the save dialog and the main window's refresh.
    const platform::WorkingWindow working(this);
    // The slot name is the box's current text, whether chosen or typed. It also serves as the
    // bitmap's suggested file name.
    const std::string slot = m_texturebox->currentText().toStdString();
    platform::FileRequest request;
    request.fileName = slot;
    request.title = "Save Bitmap As...";
    request.filters = {{"Windows Bitmap (*.bmp)", "*.bmp"}};
    request.filterIndex = 1;
    request.initialFolder = dialogOps::userFilesFolder();
    request.defaultExtension = "bmp";
    request.flags = platform::kOfnOverwritePrompt;
    const auto bitmap = platform::current().saveFile(request);
    if (!bitmap)
        return false;
    // The new part goes into the open project's OIF file, which the refresh calls below then read.
    stadium::OIFFile& target = m_state.project.oif;
    const bool appended =
        skarpOps::importPart(skarpOps::importerState(), m_editor->editor(), m_state.model3ds,
                             bitmap->path, ::skarp::paintAtlasDrawing, slot, target);
    // The editor is synced and redrawn whether or not a part was appended, so it shows whatever
    // importPart changed.
    m_editor->sync();
    update();
    if (!appended)
        return false;
    // The main window's parts list is refreshed first, then its previews from the updated file and
    // the project's scene.
    m_services.refreshPartsInterface();
    m_services.refreshPreviews(target, m_state.project.scene);
    return true;
}

// Every close asks this question, including the Close button and AutoClose. Answering Yes accepts
// the close, and the window then deletes itself. The failed opening in open deletes the window
// directly, without asking.
void StadiumImporter::closeEvent(QCloseEvent* event) {
    if (platform::current().messageBox(kImporterTitle, skarpOps::kCloseQuestion,
                                       platform::Icon::Question,
                                       platform::Buttons::YesNo) != platform::Answer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace pitchwright
