// brindle: "/automation" serves the automation object on standard input and output (no
// window); "/run", or no argument, opens the Brindle window.
#include "platform/qt/QtPlatform.h"
#include "stadium/BrindleProtocol.h"
#include "standins/brindle/BrindleCore.h"
#include "standins/brindle/BrindleWindow.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 2 && argv[1] == stadium::BrindleProtocol::kAutomationSwitch) {
        std::setlocale(LC_ALL, "C");
        return brindle::runAutomation(std::cin, std::cout);
    }
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "/run") != 0)) {
        std::fprintf(stderr, "usage: brindle [/run | /automation]\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    platform::QtPlatform ui(QStringLiteral("Pitchwright"));
    platform::ScopedPlatform scope(ui);
    brindle::BrindleWindow window;
    window.show();
    return app.exec();
}
