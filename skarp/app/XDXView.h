// The 3D view control of the preview: an OpenGL surface that draws 24-byte vertices with a
// texture modulated by their colour, under a toolbar of view modes and mouse tools that turn,
// zoom and pan the object or the camera.
#pragma once

#include "skarp/d3dxMath.h"
#include "stadium/OIFFile.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QString>
#include <cstdint>
#include <vector>

class QLabel;
class QToolButton;
class QWidget;

namespace skarp {

class XDXView final : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit XDXView(QWidget* parent = nullptr);
    ~XDXView() override;

    /// Makes the drawing context and sets it up; false after the message "Could not initalize
    /// Direct3D" when there is none. The window must be shown.
    bool Initialise();
    /// The message of an Initialise that finds no device: "Could not initalize Direct3D",
    /// caption "Skarp", OK, no icon.
    static void tellNoDevice();
    /// "HAL Hardware VP" on a hardware context, "SW" on a software renderer.
    QString DeviceString;

    void ResetViewMatrix() { m_state.ResetViewMatrix(); }
    void WorldRotate(float x, float y, float z) { m_state.WorldRotate(x, y, z); }
    void ViewRotate(float x, float y, float z) { m_state.ViewRotate(x, y, z); }
    void WorldTranslate(float x, float y, float z) { m_state.WorldTranslate(x, y, z); }
    void ViewTranslate(float x, float y, float z) { m_state.ViewTranslate(x, y, z); }

    QString ViewDescription() const;
    void setViewDescription(const QString& text);
    bool HideToolbar() const;
    void setHideToolbar(bool hide);
    std::int32_t ViewMode() const { return m_state.viewMode; }
    /// Stores the mode; 0 and 1 also select their toolbar button.
    void setViewMode(std::int32_t mode);

    /// What to draw: a triangle list and the texture (copied).
    void setScene(const std::vector<stadium::OIFVertex>& vertices,
                  const std::vector<std::uint32_t>& triangles, const QImage& texture);
    /// One frame: clear, draw, present.
    void renderFrame() { update(); }

    XDXViewState& state() { return m_state; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeLabel();

    XDXViewState m_state;
    QWidget* m_picToolbar = nullptr;
    QLabel* m_lblView = nullptr;
    QToolButton *m_optWorldView = nullptr, *m_optCameraView = nullptr;
    bool m_glReady = false;
    bool m_initialised = false;
    std::vector<stadium::OIFVertex> m_vertices;
    std::vector<std::uint8_t> m_colours; // RGBA bytes per vertex
    std::vector<std::uint32_t> m_triangles;
    QImage m_texture;
    unsigned m_textureId = 0;
    bool m_textureDirty = false;
};

} // namespace skarp
