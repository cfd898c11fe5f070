// Skarp's main window and start-up.
#include "skarp/app/frmMain.h"

#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/WorkingWindow.h"
#include "skarp/SkarpCommands.h"
#include "skarp/app/frmPreview.h"
#include "skarp/app/skarp_dialogs.h"
#include "skarp/app/skarp_icons.h"
#include "skarp/atlas/AtlasEditorWidget.h"
#include "skarp/atlas/AtlasPainter.h"
#include "skarp/atlas/frmSettings.h"
#include "skarp/mdlTextures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

namespace skarp {

// Builds the window around the atlas editor. The settings come first and the editor second,
// because the command buttons are children of the editor and the window takes the editor's size.
// The dialogs are made once here and kept, so the paths typed into them stay between commands.
frmMain::frmMain() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Skarp"));
    setWindowIcon(skarpIcon());
    // The five settings, each with its default where missing or not a number.
    settings = readAtlasSettings("Skarp", kSkarpSettingDefaults);
    // The editor keeps the `table` member it is given; LoadTextures fills that table later in
    // loadModel, and m_editor->DoLoad then builds the editor's boxes from it.
    m_editor = new AtlasEditorWidget(kSkarpVariant, table, this);
    // The window is as large as the editor, so the buttons below are placed on the editor's own
    // surface rather than beside it.
    setFixedSize(m_editor->size());
    platform::centreOn(this, nullptr);
    // Skarp's command buttons below the editor's options, placed in twips.
    const auto button = [this](const char* name, const char* text, int left, int top, int width,
                               int height) {
        auto* b = new QPushButton(QString::fromUtf8(text), m_editor);
        b->setObjectName(QString::fromLatin1(name));
        // The twips are turned into pixels by integer division, which truncates. The dialogs' px()
        // rounds to the nearest pixel instead.
        b->setGeometry(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                       height / kTwipsPerPixel);
        return b;
    };
    auto* settingsButton = button("cmdSettings", "&Settings", 60, 6360, 1035, 375);
    auto* preview = button("cmdPreview", "&Preview", 1200, 6360, 1035, 375);
    auto* exportButton = button("cmdExport", "&Export Model and Texture", 60, 6840, 2175, 375);
    auto* about = button("cmdAbout", "&About", 60, 7320, 1035, 375);
    auto* exitButton = button("cmdExit", "E&xit", 1200, 7320, 1035, 375);
    // This runs after every button exists, so the window can grow to fit each caption.
    platform::growToCaptions(this);
    connect(exportButton, &QPushButton::clicked, this, &frmMain::cmdExport_Click);
    connect(preview, &QPushButton::clicked, this, &frmMain::cmdPreview_Click);
    connect(settingsButton, &QPushButton::clicked, this, &frmMain::cmdSettings_Click);
    connect(about, &QPushButton::clicked, this, &frmMain::cmdAbout_Click);
    // Exit ends the event loop directly instead of closing the window.
    connect(exitButton, &QPushButton::clicked, this, [] { QApplication::exit(0); });
    m_frmLoad = new frmLoad(this);
    m_frmExport = new frmExport(this);
    m_frmInfo = new frmInfo(this);
    // The load handler: the first atlas size and the empty atlas.
    m_editor->selectTexsize(0);
    m_editor->DrawBackground();
}

frmMain::~frmMain() = default;

void frmMain::ShowStatus(const char* text) {
    m_frmInfo->ShowStatus(QString::fromUtf8(text));
}
void frmMain::HideStatus() {
    m_frmInfo->HideStatus();
}

// The command steps report through this callback. An empty text hides the status window; any other
// text replaces the line shown.
StatusLine frmMain::statusLine() {
    return [this](std::string_view text) {
        if (text.empty())
            HideStatus();
        else
            ShowStatus(std::string(text).c_str());
    };
}

bool frmMain::Main() {
    if (!m_frmLoad->ask())
        return false;
    // This runs only after the load dialog was confirmed, with the model file and texture folder
    // that frmLoad::accept2 took from its boxes.
    return loadModel(m_frmLoad->ModelFile, m_frmLoad->TexPath);
}

bool frmMain::loadModel(const std::string& modelFile, const std::string& texPath) {
    // This is stored before anything is read, so that a later export session can compare its
    // output names against it.
    m_modelFile = modelFile;
    const platform::WorkingWindow working(this);
    ShowStatus("Loading 3DS Model...");
    stadium::mdl3DS::read3DS(modelFile, model, stadium::mdl3DS::kSkarpRead);
    ShowStatus("Loading Textures...");
    // If the textures fail to load, the editor is never filled and Main reports that the program
    // should end.
    if (!LoadTextures(model, texPath, table, loadAtlasPicture)) {
        HideStatus();
        return false;
    }
    ShowStatus("Preparing Interface...");
    // Among other steps, the editor's DoLoad enables the window again.
    m_editor->DoLoad();
    HideStatus();
    return true;
}

void frmMain::cmdExport_Click() {
    if (!m_frmExport->ask())
        return;
    // Only the export session receives the model file, which lets the export refuse to write over
    // it.
    SkarpSession session{model, m_editor->editor(), settings, built, m_modelFile};
    const platform::WorkingWindow working(this);
    ExportModelAndTexture(session, m_frmExport->OIFfile, m_frmExport->Texfile, paintAtlasDrawing,
                          statusLine());
    HideStatus();
    // Export steps can change the editor's state, so the widgets are brought back in line with it
    // afterwards.
    m_editor->sync();
    activateWindow();
}

void frmMain::cmdPreview_Click() {
    // An empty path means no temporary file could be made, so nothing is prepared.
    const std::filesystem::path texture = makePreviewTexturePath();
    if (texture.empty()) {
        platform::current().messageBox("Skarp", "Cannot create a temporary file for the preview.",
                                       platform::Icon::Exclamation, platform::Buttons::Ok);
        return;
    }
    SkarpSession session{model, m_editor->editor(), settings, built};
    // This is not const, because enableAgain below has to change it before the preview opens.
    platform::WorkingWindow working(this);
    const bool ready = PreparePreview(session, texture, paintAtlasDrawing, statusLine());
    HideStatus();
    m_editor->sync();
    // The preview belongs to this window: a disabled owner would disable it too.
    working.enableAgain();
    if (ready) {
        // The preview holds a reference to `built`, which PreparePreview has just filled, and
        // run() blocks until the preview is closed.
        frmPreview preview(built, texture, this);
        preview.run();
    }
    // The error_code overload keeps a failed removal from throwing. The file is removed whether or
    // not the preview ran.
    std::error_code error;
    std::filesystem::remove(texture, error);
    activateWindow();
}

void frmMain::cmdSettings_Click() {
    // The dialog edits `settings` in place, and later exports and previews take them from there.
    frmSettings::showSettings(kSkarpVariant, settings, this);
}

void frmMain::cmdAbout_Click() {
    frmAbout about(this);
    about.exec();
}

// The close box also hides a status line that may still be showing, then ends the event loop.
void frmMain::closeEvent(QCloseEvent* event) {
    HideStatus();
    event->accept();
    QApplication::exit(0);
}

} // namespace skarp
