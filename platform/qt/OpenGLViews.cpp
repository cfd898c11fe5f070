// Whether OpenGL views can be shown, found by making a context before any view exists.
#include "platform/qt/OpenGLViews.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <cassert>

namespace platform {

namespace {

bool probe() {
    // The offscreen platform keeps windows in memory and draws widgets without OpenGL: where an
    // X display is at hand it makes OpenGL contexts, yet an OpenGL view in one of its windows
    // still cannot be drawn. Qt tells which platforms put OpenGL views into windows only
    // through its private interface; of the plugins that make contexts, this one does not.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return false;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

} // namespace

bool openGLViewsWork() {
    assert(qGuiApp && "the application object asks the window system");
    static const bool works = probe();
    return works;
}

} // namespace platform
