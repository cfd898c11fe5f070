// shellshot: a picture of Pitchwright with a small stadium project, the object selection window
// and the four previews, for the README. Runs under xvfb-run (scripts/screenshots), with a
// program folder of its own; message boxes get their first button.
//   shellshot OUT.png [MODEL.oif]   (without a model: a pitch with four textured stands)
#include "pitchwright/app/CortonaViewer.h"
#include "pitchwright/app/vorn.h"
#include "platform/qt/DialogLook.h"
#include "stadium/OIFOps.h"
#include "tests/platform/ScriptedPlatform.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <fstream>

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

// A pitch with its surround and four stands rising away from it.
stadium::OIFFile demoStadium() {
    stadium::OIFFile model = stadium::OIFOps::newEmptyOif();
    const float w = 5500, d = 3600;
    stadium::OIFOps::appendOifPart(quad("Pitch", "pt00", vertex(-w, 0, -d, 0, 0),
                                        vertex(w, 0, -d, 1, 0), vertex(-w, 0, d, 0, 1),
                                        vertex(w, 0, d, 1, 1)),
                                   model);
    stadium::OIFOps::appendOifPart(quad("Surround", "sr00", vertex(-w - 900, -2, -d - 900, 0, 0),
                                        vertex(w + 900, -2, -d - 900, 8, 0),
                                        vertex(-w - 900, -2, d + 900, 0, 6),
                                        vertex(w + 900, -2, d + 900, 8, 6)),
                                   model);
    const float r = 900, h = 2200, o = 3400; // stand start, height, depth
    stadium::OIFOps::appendOifPart(quad("Stand North", "sl00", vertex(-w, 0, -d - r, 0, 1),
                                        vertex(w, 0, -d - r, 6, 1), vertex(-w, h, -d - r - o, 0, 0),
                                        vertex(w, h, -d - r - o, 6, 0)),
                                   model);
    stadium::OIFOps::appendOifPart(quad("Stand South", "sl00", vertex(-w, 0, d + r, 0, 1),
                                        vertex(w, 0, d + r, 6, 1), vertex(-w, h, d + r + o, 0, 0),
                                        vertex(w, h, d + r + o, 6, 0)),
                                   model);
    stadium::OIFOps::appendOifPart(quad("Stand East", "sl01", vertex(w + r, 0, -d, 0, 1),
                                        vertex(w + r, 0, d, 4, 1), vertex(w + r + o, h, -d, 0, 0),
                                        vertex(w + r + o, h, d, 4, 0)),
                                   model);
    stadium::OIFOps::appendOifPart(quad("Stand West", "sl01", vertex(-w - r, 0, -d, 0, 1),
                                        vertex(-w - r, 0, d, 4, 1), vertex(-w - r - o, h, -d, 0, 0),
                                        vertex(-w - r - o, h, d, 4, 0)),
                                   model);
    return model;
}

// The textures the Texture Manager would have put into the working folder.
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
    pitch.save(folder + "/PT00.png");
    QImage surround(32, 32, QImage::Format_RGB32);
    surround.fill(QColor(150, 118, 84));
    surround.save(folder + "/SR00.png");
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::useDialogLook();
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: shellshot OUT.png [MODEL.oif]\n");
        return 2;
    }
    QTemporaryDir home;
    {
        std::ofstream config(QDir(home.path()).filePath("config.ini").toStdString());
        config << "[Pitchwright]\r\nPreviews=1\r\n[Previews]\r\nPerspectiveTex=1\r\n"
                  "ZoomAmount=1000\r\n";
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
    window.project().oif = argc == 3 ? stadium::readOifFile(argv[2]) : demoStadium();
    window.refreshPartsInterface(window.project().oif);
    window.loadviews();
    // A closer look in the Perspective view, as a user would zoom it.
    auto* views = static_cast<VornPreviews*>(window.previewSystem());
    views->viewer(3)->zoomClick(8);
    int code = 1;
    QTimer::singleShot(500, [&] {
        QImage shot =
            window.grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        code = shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
        QApplication::exit(code);
    });
    QApplication::exec();
    return code;
}
