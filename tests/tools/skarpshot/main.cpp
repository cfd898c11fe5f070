// skarpshot: the README's picture of Skarp's atlas editor with a small model loaded and its
// textures mapped, and with --guide the user guide's picture of it, drawn in its frame with its
// title (scripts/screenshots runs it under Xvfb). Builds the model and its textures in a
// temporary folder.
//   skarpshot OUT.png | skarpshot --guide FOLDER   (writes FOLDER/skarp.png)
#include "platform/qt/DialogLook.h"
#include "skarp/app/frmMain.h"
#include "skarp/atlas/AtlasEditorWidget.h"
#include "tests/platform/ScriptedPlatform.h"
#include "tests/stadium/threeds_builder.h"
#include "tests/tools/guide_pictures.h"
#include "tests/tools/window_picture.h"

#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace {

/// A texture picture: a gradient with stripes, so the atlas shows where each one went.
void texture(const QString& path, int w, int h, QColor from, QColor to) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 3));
    for (int x = -h; x < w; x += 16)
        p.drawLine(x, h, x + h, 0);
    p.end();
    image.save(path, "BMP");
}

} // namespace

int main(int argc, char** argv) {
    const bool guide = argc == 3 && std::string_view(argv[1]) == "--guide";
    if (argc != 2 && !guide) {
        std::fprintf(stderr, "usage: skarpshot OUT.png | skarpshot --guide FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    platform::useDialogLook();
    std::setlocale(LC_NUMERIC, "C");
    platform::ScriptedPlatform ui;
    ui.lenient = true;
    platform::ScopedPlatform scope(ui);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    texture(folder + QStringLiteral("seats.bmp"), 256, 128, QColor(200, 40, 40), QColor(90, 0, 0));
    texture(folder + QStringLiteral("roof.bmp"), 128, 128, QColor(60, 90, 200), QColor(10, 20, 80));
    texture(folder + QStringLiteral("pitch.bmp"), 128, 256, QColor(40, 170, 60), QColor(0, 70, 20));
    const std::string edit = threedstest::threePartStadium("SEATS.BMP", "roof.bmp", "pitch.bmp");
    const std::string modelFile = (folder + QStringLiteral("stadium.3ds")).toStdString();
    std::ofstream(modelFile, std::ios::binary) << threedstest::file3ds(edit);

    skarp::frmMain window;
    window.show();
    if (!window.loadModel(modelFile, folder.toStdString()))
        return 1;
    auto& editor = window.editorWidget()->editor();
    // Seats across the top, the roof below on the left, the pitch beside it; the pitch stays
    // selected so its handles show.
    editor.placeBox(1, {0, 0, 3840, 1920, true});
    editor.placeBox(2, {0, 1920, 1920, 1920, true});
    editor.placeBox(3, {3840, 0, 1920, 3840, true});
    editor.lvTex_ItemClick(3);
    window.editorWidget()->sync();
    app.processEvents();
    if (guide) {
        // The guide's list names this picture as skarpshot's.
        const QString path = QString::fromLocal8Bit(argv[2]) + "/skarp.png";
        // In full colour: the textures' gradients would band in fewer.
        return guidepictures::takenBy("skarp", "skarpshot") &&
                       windowpicture::framed(window).save(path, "PNG", 9)
                   ? 0
                   : 1;
    }
    const QImage shot = window.grab().toImage();
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG", 9))
        return 1;
    return 0;
}
