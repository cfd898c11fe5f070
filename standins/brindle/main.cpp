// brindle: "/automation" serves the automation object on standard input and output (no
// window); "/run", or no argument, opens the Brindle window.
#include "platform/qt/GuardedApplication.h"
#include "platform/qt/QtPlatform.h"
#include "stadium/BrindleProtocol.h"
#include "standins/brindle/BrindleCore.h"
#include "standins/brindle/BrindleWindow.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

int main(int argc, char** argv) {
    // Automation is checked first, before any Qt object exists, so it runs with no window.
    if (argc == 2 && argv[1] == stadium::BrindleProtocol::kAutomationSwitch) {
        // The C locale for every category keeps number text in the replies independent of the
        // user's settings.
        std::setlocale(LC_ALL, "C");
        try {
            return brindle::runAutomation(std::cin, std::cout);
        } catch (const std::bad_alloc&) {
            std::fputs("Out of memory. The program ends.\n", stderr);
            return 1;
        }
    }
    // No argument or "/run" opens the window; anything else is a usage error.
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "/run") != 0)) {
        std::fprintf(stderr, "usage: brindle [/run | /automation]\n");
        return 2;
    }
    platform::GuardedApplication app(argc, argv);
    // Set after the application object, which can take the locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    platform::QtPlatform ui(QStringLiteral("Pitchwright"));
    platform::ScopedPlatform scope(ui);
    return app.run([] {
        brindle::BrindleWindow window;
        window.show();
        return QApplication::exec();
    });
}
