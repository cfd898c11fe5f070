// Event delivery that turns an escaping exception into a message and a failure exit.
#include "platform/qt/GuardedApplication.h"

#include "platform/Platform.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace platform {

namespace {

constexpr const char* kOutOfMemory = "Out of memory";

/// The message on standard error first (it needs no memory of its own), then in a message box
/// through the installed platform, which may itself fail when memory is short.
void tell(const char* reason) {
    std::fprintf(stderr, "%s. The program ends.\n", reason);
    std::fflush(stderr);
    try {
        const std::string title = QCoreApplication::applicationName().toStdString();
        current().messageBox(title, std::string(reason) + ". The program ends.", Icon::Critical,
                             Buttons::Ok);
    } catch (...) {
    }
}

} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        fail(kOutOfMemory);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return false;
}

void GuardedApplication::fail(const char* reason) {
    // One report: the message box's own events come back through here.
    if (!m_failed) {
        m_failed = true;
        tell(reason);
    }
    QCoreApplication::exit(1);
}

int GuardedApplication::run(const std::function<int()>& body) {
    int status = 1;
    try {
        status = body();
    } catch (const std::bad_alloc&) {
        fail(kOutOfMemory);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return m_failed ? 1 : status;
}

} // namespace platform
