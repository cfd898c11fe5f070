// vrmlshot: shows one VRML view file in the preview view and saves its first frame as a PNG.
// Usage: vrmlshot FILE OUT.png [--size W H] [--untextured]   (FILE may be "None")
#include "pitchwright/app/VRMLView.h"

#include <QApplication>
#include <QImage>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

// Draws one VRML file in a VRMLView at the given size, with textures unless --untextured is given,
// and saves the grabbed frame as a PNG. Exits 2 on bad usage, 1 when the file does not load or the
// frame cannot be saved, else 0.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::string> args(argv + 1, argv + argc);
    int width = 400, height = 300;
    bool textured = true;
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--untextured") {
            textured = false;
        } else if (args[i] == "--size" && i + 2 < args.size()) {
            // A value atoi cannot read gives 0, which the range check rejects.
            width = std::atoi(args[i + 1].c_str());
            height = std::atoi(args[i + 2].c_str());
            i += 2;
        } else {
            plain.push_back(args[i]);
        }
    }
    if (plain.size() != 2 || width < 1 || height < 1 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "usage: vrmlshot FILE OUT.png [--size W H] [--untextured]\n");
        return 2;
    }
    pitchwright::VRMLView view;
    view.setTexturesEnabled(textured);
    view.resize(width, height);
    const QString file = QString::fromStdString(plain[0]);
    view.setSceneAddress(file);
    // "None" is not an error here: no load is checked, and the frame is still saved.
    if (file != QLatin1String("None") && !view.loaded()) {
        std::fprintf(stderr, "vrmlshot: %s\n", view.note().toLocal8Bit().constData());
        return 1;
    }
    view.show();
    QApplication::processEvents();
    const QImage frame = view.grabFramebuffer();
    if (frame.isNull() || !frame.save(QString::fromStdString(plain[1]), "PNG")) {
        std::fprintf(stderr, "vrmlshot: cannot save %s\n", plain[1].c_str());
        return 1;
    }
    return 0;
}
