// Whether the window system can show OpenGL views: the one answer every OpenGL view of the window
// programs asks before it is made.
#pragma once

namespace platform {

/// True when OpenGL views (QOpenGLWidget) can be shown on this platform: an OpenGL context can be
/// made and made current, and the platform puts OpenGL views into its windows. Asked once and then
/// remembered; needs the application object. False on "offscreen" and "minimal", where a window
/// holding such a view ends the program when it is drawn.
bool openGLViewsWork();

} // namespace platform
