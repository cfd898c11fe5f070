// Writes the programs' icons as PNG files for the desktop's icon theme, from the same drawings
// the windows carry: FOLDER/hicolor/SIZExSIZE/apps/NAME.png for each size and program.
#include "pitchwright/app/toolbarIcons.h"
#include "quorl/QuorlDialog.h"
#include "skarp/app/skarp_icons.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

// Exits with 2 on a wrong argument count and with 1 when a folder or file cannot be made.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: program_icons FOLDER\n");
        return 2;
    }
    // QPixmap needs a running QGuiApplication, so this comes before any drawing.
    QApplication app(argc, argv);
    // Each entry pairs the file name with the function that draws that program's picture at a
    // given pixel size.
    const struct {
        const char* name;
        QPixmap (*draw)(int);
    } programs[] = {{"pitchwright", pitchwright::programPicture},
                    {"skarp", skarp::skarpPicture},
                    {"quorl", quorl::quorlPicture}};
    for (const int size : {48, 128, 256}) {
        // %2 fills both sides, so folder "out" and size 48 give out/hicolor/48x48/apps.
        const QString folder =
            QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "program_icons: cannot make %s\n", qPrintable(folder));
            return 1;
        }
        for (const auto& program : programs) {
            const QString file =
                folder + QLatin1Char('/') + QLatin1String(program.name) + QStringLiteral(".png");
            // The first failed save stops the run; files already written are left in place.
            if (!program.draw(size).save(file, "PNG")) {
                std::fprintf(stderr, "program_icons: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
