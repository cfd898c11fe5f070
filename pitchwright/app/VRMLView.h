// VRMLView: the OpenGL view that shows one preview file, with the viewer and wheel events the
// preview windows use.
#pragma once

#include "pitchwright/model/VRMLScene.h"
#include "pitchwright/model/viewFiles.h"

#include <QDateTime>
#include <QHash>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

class QOpenGLShaderProgram;
class QOpenGLTexture;
class QOpenGLBuffer;

namespace pitchwright {

/// Shows the VRML file at its scene address as VRML 97 draws it: the Viewpoint's position and
/// orientation, a field of view of pi/4 across the smaller side, the Transforms nested as
/// written, both faces, no lighting, textures (or white) on a black background. A file that
/// cannot be read leaves the view empty with a one-line note.
class VRMLView final : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit VRMLView(QWidget* parent = nullptr);
    ~VRMLView() override;

    /// The address of the shown scene; "None" (or empty) unloads, setting it loads the file
    /// again.
    QString sceneAddress() const { return m_address; }
    void setSceneAddress(const QString& address);
    /// Textures drawn (true) or every face white; refresh() shows the change.
    void setTexturesEnabled(bool on) { m_texturesOn = on; }
    bool texturesEnabled() const { return m_texturesOn; }
    void refresh() { update(); }

    /// Why the last load failed (the one-line note shown); empty after a good load.
    QString note() const { return m_note; }
    /// True when the last address named a file that was read.
    bool loaded() const { return m_loaded; }
    const VRMLScene& scene() const { return m_scene; }

signals:
    void focusIn();
    void focusOut();
    void clicked();
    /// Mouse events: button (1 left, 2 right, 4 middle) or buttons held, Shift 1 / Ctrl 2 /
    /// Alt 4, position in pixels.
    void mouseDown(int button, int shift, float x, float y);
    void mouseMove(int buttons, int shift, float x, float y);
    void mouseUp(int button, int shift, float x, float y);
    /// Signed wheel notches.
    void wheel(int notches);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Mesh;
    void load();
    /// Takes the camera and the open rotations from a view header over the scene shown; false
    /// when the header does not fit it.
    bool readHeader(std::string_view text);
    void uploadGeometry();
    QOpenGLTexture* texture(const std::string& url);
    void releaseGL();

    QString m_address;
    QString m_note;
    bool m_loaded = false;
    bool m_texturesOn = true;
    VRMLScene m_scene;
    // What the geometry (everything after the view header) was read from, to reuse it when
    // only the header changed: the parts file's stamp when this process wrote the view file,
    // else the geometry's bytes.
    std::optional<viewFiles::FileStamp> m_body;
    std::string m_geometryBytes;
    std::size_t m_headerTransforms = 0;
    bool m_geometryDirty = false;
    std::vector<std::unique_ptr<Mesh>> m_meshes;
    QHash<QString, QOpenGLTexture*> m_textures; // by picture file and its change time
    // Picture files by texture address, valid while the folder's change time stays the same.
    QHash<QString, QString> m_textureFiles;
    QDateTime m_folderTime;
    float m_radius = 0; // the farthest point's distance from the origin
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    int m_wheelRemainder = 0;
    bool m_pressed = false;
};

/// The picture file of a texture address beside the view file: the exact name when it
/// exists, else a file of that name in another case; empty when there is none.
QString findTextureFile(const QString& viewFile, const QString& url);

} // namespace pitchwright
