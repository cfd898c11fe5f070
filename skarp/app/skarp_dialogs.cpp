// Skarp's load, export, status and about windows.
#include "skarp/app/skarp_dialogs.h"

#include "platform/Platform.h"
#include "platform/qt/DialogLook.h"
#include "platform/qt/DocumentViewer.h"
#include "platform/qt/ProgressWindow.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/WindowPlacement.h"
#include "skarp/app/skarp_icons.h"
#include "skarp/mdlTextures.h"
#include "stadium/mdlCommonDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace skarp {

namespace {

namespace cd = stadium::mdlCommonDialog;

/// Twips to pixels.
constexpr int px(int twips) {
    // Rounds to the nearest pixel at 15 twips to a pixel, for non-negative input. For example, 7
    // twips gives 14/15 = 0 and 8 twips gives 15/15 = 1.
    return (twips + 7) / 15;
}

void warn(const char* text) {
    // Every validation message in the dialogs goes through this one exclamation box with a single
    // OK button.
    platform::current().messageBox("Skarp", text, platform::Icon::Exclamation,
                                   platform::Buttons::Ok);
}

} // namespace

// Builds two identical rows, each with a label, a path box and a browse button, then the OK and
// Cancel buttons. Subclasses supply the captions and names, the browse handlers and the check that
// runs on OK.
PathDialog::PathDialog(const char* name, const char* caption, Row first, Row second, QWidget* owner)
    : QDialog(owner, platform::ownedWindowFlags(Qt::MSWindowsFixedSizeDialogHint |
                                                Qt::WindowTitleHint | Qt::WindowCloseButtonHint)) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QString::fromLatin1(caption));
    setModal(true);
    setFixedSize(px(4995), px(2010));
    // These are pointers to the two members, so that one loop can fill both m_first and m_second.
    QLineEdit** boxes[2] = {&m_first, &m_second};
    const Row rows[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        // The second row sits 50 pixels below the first, at 58.
        const int top = 8 + 50 * k;
        auto* label = new QLabel(QString::fromLatin1(rows[k].label), this);
        label->setGeometry(8, top, 300, 16);
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(rows[k].box));
        box->setGeometry(8, top + 18, 282, 21);
        box->setAccessibleName(QString::fromLatin1(rows[k].label));
        label->setBuddy(box);
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        browse->setObjectName(QString::fromLatin1(rows[k].browse));
        browse->setGeometry(294, top + 18, 31, 21);
        browse->setAccessibleName(QString::fromLatin1(rows[k].label) + QStringLiteral(" browse"));
        // Only the OK button may become the default button, so Enter in a path box reaches OK
        // rather than a browse button.
        browse->setAutoDefault(false);
        connect(browse, &QPushButton::clicked, this,
                [this, k] { k == 0 ? browseFirst() : browseSecond(); });
        *boxes[k] = box;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdLoad"));
    ok->setGeometry(170, 106, 75, 23);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setGeometry(252, 106, 75, 23);
    cancel->setAutoDefault(false);
    // This runs after all the children exist, so that every caption fits.
    platform::growToCaptions(this);
    connect(ok, &QPushButton::clicked, this, [this] {
        // If the subclass's check fails, it has already shown its message; the dialog stays open
        // with the boxes unchanged.
        if (!accept2())
            return;
        // OKed is set before done() so that ask(), which returns as soon as exec ends, reads true.
        OKed = true;
        hide();
        done(QDialog::Accepted);
    });
    // Cancel goes through the overridden reject, the same path as the Escape key, so OKed is
    // cleared there.
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool PathDialog::ask() {
    // OKed is cleared first so that an earlier OK cannot count for this showing. The result comes
    // from OKed, not from exec's return value.
    OKed = false;
    // Centred on the editor even when the editor has only just been shown.
    platform::centreOn(this, parentWidget());
    exec();
    return OKed;
}

void PathDialog::reject() {
    // Unlike the close box, this keeps the boxes' text.
    OKed = false;
    QDialog::reject();
}

void PathDialog::closeEvent(QCloseEvent* event) {
    // The close box unloads the dialog: it opens empty the next time.
    m_first->clear();
    m_second->clear();
    // This repeats reject's reset for the close box, which may not pass through reject.
    OKed = false;
    QDialog::closeEvent(event);
}

frmLoad::frmLoad(QWidget* owner)
    : PathDialog("frmLoad", "Skarp - Load", {"3DS Model:", "txt3DSModel", "cmdSel3DS"},
                 {"Textures Path:", "txtTextures", "cmdSelTexPath"}, owner) {}

void frmLoad::browseFirst() {
    // The open dialog starts from whatever the box holds, and the box changes only when a file is
    // confirmed.
    cd::OpenArgs args;
    args.fileName = platform::fromQt(m_first->text());
    args.filter = "3DS Files (*.3ds)|*.3ds";
    args.filterIndex = 1;
    args.title = "Select 3DS Model";
    args.defaultExtension = "3ds";
    args.fileMustExist = true;
    args.hideReadOnly = true;
    if (cd::ShowOpen(args))
        m_first->setText(platform::toQt(args.fileName));
}

void frmLoad::browseSecond() {
    const std::string folder = cd::BrowseForFolder(-1, "Select Textures Path");
    // An empty result leaves the box as it was.
    if (!folder.empty())
        m_second->setText(platform::toQt(folder));
}

bool frmLoad::accept2() {
    // Only emptiness is checked here: any text in both boxes passes.
    if (m_first->text().isEmpty() || m_second->text().isEmpty()) {
        warn("Please select the 3DS Model file and the Texture path!");
        return false;
    }
    ModelFile = platform::fromQt(m_first->text());
    // textureFolder turns the folder into the form the texture loader expects, ending in one "/".
    TexPath = textureFolder(platform::fromQt(m_second->text()));
    return true;
}

frmExport::frmExport(QWidget* owner)
    : PathDialog("frmExport", "Skarp - Export", {"OIF File:", "txtOIF", "cmdOIF"},
                 {"Texture File:", "txtTex", "cmdSelTex"}, owner) {}

namespace {

// Both export browse buttons share this save dialog, which asks before an existing file is
// replaced.
void browseSave(QLineEdit* box, const char* filter, const char* title, const char* extension) {
    cd::SaveArgs args;
    args.fileName = platform::fromQt(box->text());
    args.filter = filter;
    args.filterIndex = 1;
    args.title = title;
    args.defaultExtension = extension;
    args.overwritePrompt = true;
    if (cd::ShowSave(args))
        box->setText(platform::toQt(args.fileName));
}

} // namespace

void frmExport::browseFirst() {
    browseSave(m_first, "O Intermediate Files (*.oif)|*.oif", "Select OIF File", "oif");
}

void frmExport::browseSecond() {
    browseSave(m_second, "Bitmap Files (*.bmp)|*.bmp", "Select Texture File", "bmp");
}

bool frmExport::accept2() {
    if (m_first->text().isEmpty() || m_second->text().isEmpty()) {
        warn("Please select the OIF file and the texture file!");
        return false;
    }
    OIFfile = platform::fromQt(m_first->text());
    // Unlike the load dialog, both texts are taken exactly as typed.
    Texfile = platform::fromQt(m_second->text());
    return true;
}

frmInfo::frmInfo(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmInfo"));
    setFixedSize(px(4890), px(555));
    // The selector matches the object name set just above, so renaming the window would lose its
    // border.
    setStyleSheet(QStringLiteral("#frmInfo { border: 1px solid gray; }"));
    m_lblInfo = new QLabel(this);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    // The height works out to 13 + 2 = 15 pixels.
    m_lblInfo->setGeometry(px(180), px(180), px(4515), px(195) + 2);
    // Texture files the loader cannot find are asked for while the line shows.
    platform::keepModalDialogsAbove(this);
}

void frmInfo::ShowStatus(const QString& text) {
    m_lblInfo->setText(text);
    // The window is centred again on every call, following the owner wherever it has moved.
    platform::centreOn(this, parentWidget());
    show();
    // Callers do long work right after this call, before the event loop runs again, so the new
    // text is painted immediately instead of being queued.
    repaint();
}

void frmInfo::HideStatus() {
    hide();
}

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, platform::ownedWindowFlags(Qt::MSWindowsFixedSizeDialogHint |
                                                Qt::WindowTitleHint | Qt::WindowCloseButtonHint)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    // This gives 280 by 189 pixels. width() and height() below read this fixed size.
    setFixedSize(px(4200), px(2835));
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("picTop"));
    // A strip 56 pixels high across the top, with a white background; the heading, version and
    // icon are laid on it.
    top->setGeometry(0, 0, width(), 56);
    top->setAutoFillBackground(true);
    QPalette white = top->palette();
    white.setColor(QPalette::Window, Qt::white);
    top->setPalette(white);
    auto* heading = new QLabel(QStringLiteral("Skarp"), top);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont bold(QStringLiteral("Arial"), 14, QFont::Bold);
    heading->setFont(bold);
    heading->setGeometry(56, 8, 200, 24);
    auto* version = new QLabel(versionText(), top);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setGeometry(56, 32, 200, 16);
    auto* icon = new QLabel(top);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setGeometry(8, 8, 40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(skarpIcon().pixmap(32, 32));
    // The entry at index 1 is the web page address, coloured like a link below.
    const char* credits[5] = {"Written by the Pitchwright team", kWebPage, "Special Thanks",
                              "The VAVU modding community", "Everyone who tested it"};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromLatin1(credits[i]), this);
        label->setObjectName(QStringLiteral("lblInfo_%1").arg(i));
        // The lines start at 64 and sit 18 pixels apart.
        label->setGeometry(12, 64 + 18 * i, width() - 24, 16);
        label->setCursor(Qt::PointingHandCursor);
        if (i == 1) {
            QPalette link = label->palette();
            link.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
            label->setPalette(link);
        }
        // Every credit line is filtered, not just the address, so a click on any of them opens the
        // page.
        label->installEventFilter(this);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // The button is placed from the fixed size set above, before growToCaptions may enlarge the
    // dialog.
    ok->setGeometry(width() - 83, height() - 31, 75, 23);
    ok->setDefault(true);
    platform::growToCaptions(this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString frmAbout::versionText() {
    const int major = 0, minor = 2, revision = 14;
    return QStringLiteral("Version %1.%2 rev %3").arg(major).arg(minor).arg(revision);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    // The page opens on the button's release, matched by object-name prefix, and the event is
    // consumed.
    if (event->type() == QEvent::MouseButtonRelease &&
        watched->objectName().startsWith(QStringLiteral("lblInfo_"))) {
        // Skarp has no settings file that could name a browser: a page that cannot be shown
        // says what to install.
        platform::showDocument(this, platform::webPageView(kWebPage, "Skarp"));
        return true;
    }
    // Any other event or object is handled as usual.
    return QDialog::eventFilter(watched, event);
}

} // namespace skarp
