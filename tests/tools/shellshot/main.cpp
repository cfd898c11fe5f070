// shellshot: a picture of Pitchwright with a small stadium project, the object selection window
// and the four previews, for the README; with --guide, the pictures of the user guide, each
// window opened through its own menu item and drawn in its frame with its title. Runs under
// xvfb-run (scripts/screenshots), with a program folder of its own; message boxes get their
// first button.
//   shellshot OUT.png [MODEL.oif]   (without a model: a pitch with four textured stands)
//   shellshot --guide FOLDER        (writes FOLDER/NAME.png for each picture of
//                                    tests/tools/guide_pictures.h that it takes)
#include "pitchwright/app/CortonaViewer.h"
#include "pitchwright/app/StadiumImporter.h"
#include "pitchwright/app/vorn.h"
#include "pitchwright/app/vornoifform.h"
#include "platform/qt/DialogLook.h"
#include "quorl/QuorlDialog.h"
#include "skarp/atlas/AtlasEditorWidget.h"
#include "stadium/OIFOps.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/stadium/threeds_builder.h"
#include "tests/tools/guide_pictures.h"
#include "tests/tools/window_picture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

namespace {

using namespace pitchwright;

stadium::OIFVertex vertex(float x, float y, float z, float u, float v) {
    return {x, y, z, 0xFFFFFFFF, u, v};
}

// A quad as one strip: corners a, b (one edge), c, d (the opposite edge).
stadium::OIFPart quad(const char* name, const char* tag, stadium::OIFVertex a, stadium::OIFVertex b,
                      stadium::OIFVertex c, stadium::OIFVertex d) {
    stadium::OIFPart part;
    part.name = name;
    part.texture = tag;
    part.vertices = {a, b, c, d};
    part.indices = {0, 1, 2, 3};
    part.vertexCount = 4;
    part.indexCount = 4;
    return part;
}

// A pitch with its surround and four stands rising away from it, textured through slots that
// every new project has.
stadium::OIFFile demoStadium() {
    stadium::OIFFile model = stadium::OIFOps::newEmptyOif();
    const float w = 5500, d = 3600;
    stadium::OIFOps::appendOifPart(quad("Pitch", "tp00", vertex(-w, 0, -d, 0, 0),
                                        vertex(w, 0, -d, 1, 0), vertex(-w, 0, d, 0, 1),
                                        vertex(w, 0, d, 1, 1)),
                                   model);
    stadium::OIFOps::appendOifPart(quad("Surround", "gras", vertex(-w - 900, -2, -d - 900, 0, 0),
                                        vertex(w + 900, -2, -d - 900, 8, 0),
                                        vertex(-w - 900, -2, d + 900, 0, 6),
                                        vertex(w + 900, -2, d + 900, 8, 6)),
                                   model);
    const float r = 900, h = 2200, o = 3400; // stand start, height, depth
    stadium::OIFOps::appendOifPart(quad("Stand North", "SL00", vertex(-w, 0, -d - r, 0, 1),
                                        vertex(w, 0, -d - r, 6, 1), vertex(-w, h, -d - r - o, 0, 0),
                                        vertex(w, h, -d - r - o, 6, 0)),
                                   model);
    stadium::OIFOps::appendOifPart(quad("Stand South", "SL00", vertex(-w, 0, d + r, 0, 1),
                                        vertex(w, 0, d + r, 6, 1), vertex(-w, h, d + r + o, 0, 0),
                                        vertex(w, h, d + r + o, 6, 0)),
                                   model);
    stadium::OIFOps::appendOifPart(quad("Stand East", "SL01", vertex(w + r, 0, -d, 0, 1),
                                        vertex(w + r, 0, d, 4, 1), vertex(w + r + o, h, -d, 0, 0),
                                        vertex(w + r + o, h, d, 4, 0)),
                                   model);
    stadium::OIFOps::appendOifPart(quad("Stand West", "SL01", vertex(-w - r, 0, -d, 0, 1),
                                        vertex(-w - r, 0, d, 4, 1), vertex(-w - r - o, h, -d, 0, 0),
                                        vertex(-w - r - o, h, d, 4, 0)),
                                   model);
    return model;
}

// The textures the Texture Manager would have put into the working folder, one per slot.
void writeTextures(const QString& folder) {
    QImage pitch(256, 256, QImage::Format_RGB32);
    QPainter p(&pitch);
    for (int i = 0; i < 8; ++i)
        p.fillRect(i * 32, 0, 32, 256, i % 2 ? QColor(46, 139, 60) : QColor(58, 160, 70));
    p.setPen(QPen(Qt::white, 3));
    p.drawRect(4, 4, 248, 248);
    p.drawLine(128, 4, 128, 252);
    p.drawEllipse(QPoint(128, 128), 30, 40);
    p.drawRect(4, 80, 40, 96);
    p.drawRect(212, 80, 40, 96);
    p.end();
    pitch.save(folder + "/tp00.png");
    QImage surround(32, 32, QImage::Format_RGB32);
    surround.fill(QColor(150, 118, 84));
    surround.save(folder + "/gras.png");
    for (const auto& [name, colour] :
         {std::pair{"SL00", QColor(200, 40, 40)}, std::pair{"SL01", QColor(40, 70, 190)}}) {
        QImage seats(64, 64, QImage::Format_RGB32);
        seats.fill(QColor(70, 70, 70));
        QPainter s(&seats);
        for (int y = 0; y < 64; y += 8) {
            for (int x = 0; x < 64; x += 8)
                s.fillRect(x + 1, y + 2, 6, 4, colour);
        }
        s.end();
        seats.save(folder + "/" + name + ".png");
    }
}

QWidget* shownTopLevel(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            return w;
    }
    return nullptr;
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void click(QWidget* window, const char* name) {
    if (auto* button = window ? window->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr)
        button->click();
    settle();
}

// The guide's pictures: every window as the user opens it, with the demo stadium loaded. Each
// picture is one of the list's; one of the list's that is not taken fails the run.
int guidePictures(vorn& window, const QString& home, const QString& folder) {
    int failures = 0;
    std::set<std::string> taken;
    const auto save = [&](QWidget* shown, const char* name, const QList<QWidget*>& above = {}) {
        settle();
        if (!guidepictures::takenBy(name, "shellshot")) {
            std::fprintf(stderr, "shellshot: %s is not a picture of the guide's list\n", name);
            ++failures;
        } else if (!shown || !windowpicture::save(windowpicture::framed(*shown, above),
                                                  folder + "/" + name + ".png")) {
            std::fprintf(stderr, "shellshot: no picture of %s\n", name);
            ++failures;
        } else {
            taken.insert(name);
        }
    };
    // A modal dialog is pictured once it is up, after `prepare`, then cancelled.
    const auto saveModal = [&](const char* item, const char* name,
                               std::function<QList<QWidget*>(QWidget*)> prepare = {}) {
        QTimer::singleShot(300, [&save, name, prepare] {
            QWidget* dialog = QApplication::activeModalWidget();
            const QList<QWidget*> above = dialog && prepare ? prepare(dialog) : QList<QWidget*>{};
            save(dialog, name, above);
            for (QWidget* shown : above)
                shown->hide();
            if (dialog)
                dialog->close();
        });
        window.action(QLatin1String(item))->trigger();
        settle();
    };
    // The project dialog with a name typed and its list of stadiums open, the pointer on the
    // first stadium. The list opens over the dialog, its chosen entry ("None") on the box: the
    // dialog stands near the top of the screen so that the whole list fits below.
    saveModal("mnuFileOpen", "newproject", [](QWidget* dialog) {
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("projectbox")))
            name->setText(QStringLiteral("Demo Park"));
        auto* stadiums = dialog->findChild<QComboBox*>(QStringLiteral("stadiumbased"));
        if (!stadiums)
            return QList<QWidget*>{};
        dialog->move(dialog->x(), 40);
        settle();
        stadiums->showPopup();
        settle();
        auto* list = stadiums->view();
        list->setCurrentIndex(list->model()->index(1, 0));
        settle();
        return QList<QWidget*>{list->window()};
    });
    save(&window, "mainwindow");

    window.action(QStringLiteral("mnuViewOifEditor"))->trigger();
    QWidget* editor = shownTopLevel("vornoifform");
    if (editor) {
        auto* parts = editor->findChild<QComboBox*>(QStringLiteral("oifpartbox"));
        parts->setCurrentIndex(0);
        auto* vertices = editor->findChild<QComboBox*>(QStringLiteral("oifpartvertices"));
        vertices->setCurrentIndex(-1);
        vertices->setCurrentIndex(0);
    }
    save(editor, "oifeditor");
    // The pitch's slot tp00, which the Texture Manager shows first, with one point.
    click(editor, "texturesmanagerbut");
    QWidget* manager = shownTopLevel("vorntexture");
    if (manager) {
        auto* tags = manager->findChild<QComboBox*>(QStringLiteral("texturebox"));
        tags->setCurrentIndex(-1);
        tags->setCurrentIndex(0);
    }
    click(manager, "addtexturepart");
    if (auto* name =
            manager ? manager->findChild<QLineEdit*>(QStringLiteral("texturepartchange")) : nullptr)
        name->setText(QStringLiteral("Centre spot"));
    for (const auto& [box, value] : {std::pair{"uvbox_0", "0.5"}, {"uvbox_1", "0.5"}}) {
        if (auto* edit = manager ? manager->findChild<QLineEdit*>(QLatin1String(box)) : nullptr)
            edit->setText(QLatin1String(value));
    }
    save(manager, "texturemanager");
    if (manager)
        manager->close();
    window.action(QStringLiteral("mnuViewOifEditor"))->trigger();
    window.action(QStringLiteral("mnuToolsCrowdWizard"))->trigger();
    QWidget* crowds = shownTopLevel("crowdwizard");
    click(crowds, "nextbut");
    save(crowds, "crowdwizard-source");
    click(crowds, "polyfrom_1");
    click(crowds, "nextbut");
    // The north stand of the demo stadium: its front edge at the pitch, its back edge high up.
    const struct {
        int corner;
        const char *x, *y, *z;
    } corners[] = {{0, "-5500", "0", "-4500"},
                   {1, "5500", "0", "-4500"},
                   {2, "5500", "2200", "-7900"},
                   {3, "-5500", "2200", "-7900"}};
    for (const auto& c : corners) {
        const QString n = QString::number(c.corner);
        for (const auto& [box, value] : {std::pair{"xbox_", c.x}, {"ybox_", c.y}, {"zbox_", c.z}}) {
            if (auto* edit = crowds ? crowds->findChild<QLineEdit*>(box + n) : nullptr)
                edit->setText(QLatin1String(value));
        }
    }
    save(crowds, "crowdwizard-plane");
    click(crowds, "nextbut");
    save(crowds, "crowdwizard-options");
    if (crowds)
        crowds->hide();

    for (const auto& [item, name, picture] :
         {std::tuple{"mnuToolsLighting", "lightingwizard", "lightingwizard"},
          std::tuple{"mnuToolsTransform", "transformwiz", "transformationwizard"}}) {
        window.action(QLatin1String(item))->trigger();
        QWidget* wizard = shownTopLevel(name);
        click(wizard, "nextbut");
        save(wizard, picture);
        if (wizard)
            wizard->hide();
    }
    saveModal("mnuToolsRavConvertor", "ravconvertor");
    saveModal("mnuToolsOptions", "options");

    // The Stadium Importer on a small model of three textures, the pitch's box placed.
    const QString source = home + "/importer";
    QDir(home).mkpath("importer");
    const std::string edit = threedstest::threePartStadium("seats.png", "roof.png", "pitch.png");
    std::ofstream((source + "/stadium.3ds").toStdString(), std::ios::binary)
        << threedstest::file3ds(edit);
    QFile::copy(home + "/temp/SL00.png", source + "/seats.png");
    QFile::copy(home + "/temp/SL01.png", source + "/roof.png");
    QFile::copy(home + "/temp/tp00.png", source + "/pitch.png");
    auto& ui = static_cast<platform::ScriptedPlatform&>(platform::current());
    ui.expectOpenFile([source](const platform::FileRequest&) {
        return platform::FileAnswer{(source + "/stadium.3ds").toStdString()};
    });
    ui.expectFolder(source.toStdString());
    window.action(QStringLiteral("mnuToolsImporter"))->trigger();
    if (auto* importer = static_cast<StadiumImporter*>(shownTopLevel("skarp"))) {
        // Seats and roof side by side along the top, the pitch below; the pitch stays selected
        // so its handles show. The importer counts in screen pixels.
        auto& atlas = importer->editorWidget()->editor();
        atlas.placeBox(1, {0, 0, 256, 128, true});
        atlas.placeBox(2, {256, 0, 256, 128, true});
        atlas.placeBox(3, {0, 128, 512, 384, true});
        atlas.lvTex_ItemClick(3);
        importer->editorWidget()->sync();
        save(importer, "stadiumimporter");
    } else {
        save(nullptr, "stadiumimporter");
    }

    // Quorl, which Tools > Quorl starts as a program of its own.
    quorl::QuorlDialog quorlDialog;
    quorlDialog.show();
    save(&quorlDialog, "quorl");

    for (const auto& picture : guidepictures::kPictures) {
        if (guidepictures::takenBy(picture.name, "shellshot") && !taken.count(picture.name)) {
            std::fprintf(stderr, "shellshot: %s of the guide's list was not taken\n", picture.name);
            ++failures;
        }
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::useDialogLook();
    std::setlocale(LC_NUMERIC, "C");
    const bool guide = argc == 3 && std::string_view(argv[1]) == "--guide";
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: shellshot OUT.png [MODEL.oif] | shellshot --guide FOLDER\n");
        return 2;
    }
    QTemporaryDir home;
    {
        std::ofstream config(QDir(home.path()).filePath("config.ini").toStdString());
        config << "[Pitchwright]\r\nPreviews=1\r\n[Previews]\r\nPerspectiveTex=1\r\n"
                  "ZoomAmount=1000\r\n[Crowd Wizard]\r\nCrowdHeight=300\r\nNoOfRows=10\r\n"
                  "CrowdSpacing=150\r\nHome=1\r\n";
    }
    qputenv("PITCHWRIGHT_HOME", home.path().toLocal8Bit());
    platform::ScriptedPlatform ui;
    ui.lenient = true;
    platform::ScopedPlatform scope(ui);

    vorn window;
    window.setPreviewSystem(std::make_unique<VornPreviews>(window));
    window.resize(1040, 700);
    window.show();
    window.createnew(0, "Demo Park");
    QDir(home.path()).mkpath("temp");
    writeTextures(QDir(home.path()).filePath("temp"));
    window.project().oif = argc == 3 && !guide ? stadium::readOifFile(argv[2]) : demoStadium();
    // The guide's OIF Editor shows a vertex shaded as the Lighting Wizard leaves it.
    for (auto& part : window.project().oif.parts) {
        for (auto& v : part.vertices) {
            if (guide)
                v.colour = 0xFFB4B4B4u;
        }
    }
    window.refreshPartsInterface(window.project().oif);
    window.loadviews();
    // A closer look in the Perspective view, as a user would zoom it.
    auto* views = static_cast<VornPreviews*>(window.previewSystem());
    views->viewer(3)->zoomClick(8);
    int code = 1;
    if (guide) {
        QTimer::singleShot(500, [&] {
            code = guidePictures(window, home.path(), QString::fromLocal8Bit(argv[2])) ? 1 : 0;
            QApplication::exit(code);
        });
        QApplication::exec();
        return code;
    }
    QTimer::singleShot(500, [&] {
        QImage shot =
            window.grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        code = shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
        QApplication::exit(code);
    });
    QApplication::exec();
    return code;
}
