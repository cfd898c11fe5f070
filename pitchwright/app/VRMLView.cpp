// The OpenGL preview view: loading a view file (reusing the parsed geometry when only the view
// header changed), drawing it by VRML 97's rules and reporting mouse, focus and wheel events.
#include "pitchwright/app/VRMLView.h"

#include "platform/qt/PictureFile.h"
#include "platform/qt/QtPlatform.h"
#include "platform/settings/InputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <unistd.h>

namespace pitchwright {

namespace {

const char* const kVertexShader = R"(
attribute vec3 position;
attribute vec2 texCoord;
uniform mat4 matrix;
varying vec2 coord;
void main() {
    coord = texCoord;
    gl_Position = matrix * vec4(position, 1.0);
}
)";

const char* const kFragmentShader = R"(
uniform sampler2D picture;
uniform bool textured;
varying vec2 coord;
void main() {
    gl_FragColor = textured ? vec4(texture2D(picture, coord).rgb, 1.0) : vec4(1.0);
}
)";

// The end of a preview view header: just after its third "children [" line. 0 when the text
// does not start like one, so nothing is reused.
std::size_t headerEnd(std::string_view text) {
    constexpr std::string_view marker = "children [\r\n";
    std::size_t pos = 0;
    for (int n = 0; n < 3; ++n) {
        pos = text.find(marker, pos);
        if (pos == std::string_view::npos || pos > 4096)
            return 0;
        pos += marker.size();
    }
    return pos;
}

QMatrix4x4 rotationMatrix(const VRMLRotation& r) {
    QMatrix4x4 m;
    const QVector3D axis(r.axis[0], r.axis[1], r.axis[2]);
    if (axis.lengthSquared() > 0 && r.angle != 0)
        m.rotate(static_cast<float>(r.angle * 180.0 / M_PI), axis.normalized());
    return m;
}

int buttonCode(Qt::MouseButtons buttons) {
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

int shiftCode(Qt::KeyboardModifiers modifiers) {
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

} // namespace

struct VRMLView::Mesh {
    QOpenGLBuffer buffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer indices{QOpenGLBuffer::IndexBuffer}; // created when drawn by index
    int vertices = 0;
    std::size_t shape = 0;
};

QString findTextureFile(const QString& viewFile, const QString& url) {
    const QDir folder = QFileInfo(viewFile).absoluteDir();
    if (url.isEmpty() || url.contains(QLatin1Char('/')))
        return {};
    if (QFileInfo::exists(folder.filePath(url)))
        return folder.filePath(url);
    // A part may carry "sl00" while the Texture Manager wrote "SL00.png".
    const QStringList names = folder.entryList(QDir::Files);
    for (const QString& name : names) {
        if (name.compare(url, Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return {};
}

VRMLView::VRMLView(QWidget* parent) : QOpenGLWidget(parent) {
    // Mesa's software renderer allocates and frees megabytes of working memory in every frame.
    // glibc's allocator, left to itself, first hands such blocks back to the system after each
    // frame (which then maps them in again, page by page) and only settles on keeping them
    // after a while; start from the limits it settles on.
    static const bool settled = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)settled;
    setObjectName(QStringLiteral("Cortona1"));
    setFocusPolicy(Qt::ClickFocus);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    setFormat(format);
}

VRMLView::~VRMLView() {
    if (context()) {
        makeCurrent();
        releaseGL();
        doneCurrent();
    }
}

void VRMLView::releaseGL() {
    m_meshes.clear();
    qDeleteAll(m_textures);
    m_textures.clear();
    m_program.reset();
}

void VRMLView::setSceneAddress(const QString& address) {
    m_address = address;
    load();
    update();
}

void VRMLView::load() {
    m_loaded = false;
    m_note.clear();
    const QString address = m_address;
    // Unloading keeps the geometry read last, for the reload that follows a camera change.
    if (address.isEmpty() || address == QLatin1String("None"))
        return;
    // Through the shared opener: a regular file only (a pipe in its place would block the
    // window), and no larger than a documented cap far above any stadium's view.
    constexpr std::uintmax_t kMaxViewFileSize = 1u << 30;
    std::string openError;
    const int fd =
        platform::openInputFile(platform::fromQt(address), nullptr, &openError, kMaxViewFileSize);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        m_note = (platform::isTooLarge(openError) ? QStringLiteral("Too large to show: ")
                                                  : QStringLiteral("Cannot read ")) +
                 address;
        return;
    }
    // A camera change rewrites only the header. When this process wrote the file from the same
    // parts file as the geometry shown, only the header is read.
    const auto origin = viewFiles::viewFileOrigin(file.handle());
    if (origin && m_body && origin->body == *m_body && m_headerTransforms != 0) {
        const QByteArray head = file.read(static_cast<qint64>(origin->headerBytes));
        const std::string_view text(head.constData(), static_cast<std::size_t>(head.size()));
        if (headerEnd(text) == origin->headerBytes && readHeader(text))
            return;
        file.seek(0);
    }

    // Mapped rather than read: an unknown file with the same geometry is only compared.
    QByteArray bytes;
    std::string_view text;
    if (const qint64 size = file.size(); size > 0) {
        if (const uchar* mapped = file.map(0, size))
            text = std::string_view(reinterpret_cast<const char*>(mapped),
                                    static_cast<std::size_t>(size));
    }
    if (text.empty() && file.size() > 0) {
        bytes = file.readAll();
        text = std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    const std::size_t split = headerEnd(text);
    const std::string_view tail = text.substr(split);
    // The geometry's identity when this process wrote the file; else its bytes, to compare.
    const bool knownBody = origin && origin->headerBytes == split;
    if (split != 0 && m_headerTransforms != 0 && !m_geometryBytes.empty() &&
        tail == m_geometryBytes && readHeader(text.substr(0, split))) {
        if (knownBody) {
            m_body = origin->body;
            m_geometryBytes = std::string();
        }
        return;
    }

    VRMLScene scene;
    std::string error;
    if (!readVRML(text, scene, &error)) {
        m_scene = VRMLScene{};
        m_geometryBytes = std::string();
        m_body.reset();
        m_headerTransforms = 0;
        m_geometryDirty = true;
        m_note = QStringLiteral("Cannot show ") + QFileInfo(address).fileName() +
                 QStringLiteral(": ") + QString::fromStdString(error);
        return;
    }
    m_scene = std::move(scene);
    m_headerTransforms = 0;
    m_geometryBytes = std::string();
    m_body.reset();
    if (split != 0) {
        VRMLScene header;
        if (readVRML(text.substr(0, split), header, nullptr, {true}))
            m_headerTransforms = header.transforms.size();
        if (m_headerTransforms != 0 && knownBody)
            m_body = origin->body;
        else if (m_headerTransforms != 0)
            m_geometryBytes.assign(tail);
    }
    m_geometryDirty = true;
    m_loaded = true;
}

bool VRMLView::readHeader(std::string_view text) {
    VRMLScene header;
    if (!readVRML(text, header, nullptr, {true}) || header.transforms.size() != m_headerTransforms)
        return false;
    for (std::size_t i = 0; i < m_headerTransforms; ++i)
        m_scene.transforms[i] = header.transforms[i];
    m_scene.hasViewpoint = header.hasViewpoint;
    m_scene.position = header.position;
    m_scene.orientation = header.orientation;
    m_loaded = true;
    return true;
}

QOpenGLTexture* VRMLView::texture(const std::string& url) {
    // A texture address names a file: its bytes as they are.
    const QString address = platform::toQt(url);
    auto found = m_textureFiles.find(address);
    if (found == m_textureFiles.end())
        found = m_textureFiles.insert(address, findTextureFile(m_address, address));
    const QString path = found.value();
    if (path.isEmpty())
        return nullptr;
    const QString key = path + QLatin1Char('|') +
                        QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
    auto it = m_textures.find(key);
    if (it != m_textures.end())
        return it.value();
    // Read through the input opener: a pipe named like a texture is refused, never waited on.
    const QImage image = platform::readPictureFile(platform::fromQt(path));
    QOpenGLTexture* made = nullptr;
    if (!image.isNull()) {
        // VRML's texture rows count from the bottom: the first row uploaded is the bottom one.
        made = new QOpenGLTexture(image.convertToFormat(QImage::Format_RGBA8888).mirrored());
        made->setWrapMode(QOpenGLTexture::Repeat);
        made->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
        made->setMagnificationFilter(QOpenGLTexture::Linear);
    }
    m_textures.insert(key, made);
    return made;
}

void VRMLView::initializeGL() {
    initializeOpenGLFunctions();
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    m_program->bindAttributeLocation("position", 0);
    m_program->bindAttributeLocation("texCoord", 1);
    m_program->link();
    m_geometryDirty = true;
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGL();
        doneCurrent();
    });
}

void VRMLView::resizeGL(int, int) {}

void VRMLView::uploadGeometry() {
    m_meshes.clear();
    std::vector<float> vertexData;
    for (std::size_t s = 0; s < m_scene.shapes.size(); ++s) {
        const VRMLShape& shape = m_scene.shapes[s];
        if (shape.coordTriangles.empty())
            continue;
        vertexData.clear();
        auto mesh = std::make_unique<Mesh>();
        mesh->shape = s;
        mesh->vertices = static_cast<int>(shape.coordTriangles.size());
        const std::size_t points = shape.points.size() / 3;
        // Texture indices equal to the point indices (as the preview files write them): one
        // vertex per point, drawn by index. Otherwise every corner gets a vertex of its own.
        const bool shared =
            shape.texTriangles == shape.coordTriangles && shape.texPoints.size() / 2 >= points;
        if (shared) {
            vertexData.reserve(points * 5);
            for (std::size_t p = 0; p < points; ++p) {
                vertexData.insert(vertexData.end(), shape.points.begin() + std::ptrdiff_t(p * 3),
                                  shape.points.begin() + std::ptrdiff_t(p * 3 + 3));
                vertexData.push_back(shape.texPoints[p * 2]);
                vertexData.push_back(shape.texPoints[p * 2 + 1]);
            }
            mesh->indices.create();
            mesh->indices.bind();
            mesh->indices.allocate(shape.coordTriangles.data(),
                                   static_cast<int>(shape.coordTriangles.size() * 4));
            mesh->indices.release();
        } else {
            const bool hasTex = shape.texTriangles.size() == shape.coordTriangles.size();
            vertexData.reserve(shape.coordTriangles.size() * 5);
            for (std::size_t k = 0; k < shape.coordTriangles.size(); ++k) {
                const auto p = static_cast<std::size_t>(shape.coordTriangles[k]) * 3;
                vertexData.insert(vertexData.end(), shape.points.begin() + std::ptrdiff_t(p),
                                  shape.points.begin() + std::ptrdiff_t(p + 3));
                const std::int32_t t = hasTex ? shape.texTriangles[k] : -1;
                vertexData.push_back(t >= 0 ? shape.texPoints[std::size_t(t) * 2] : 0.0f);
                vertexData.push_back(t >= 0 ? shape.texPoints[std::size_t(t) * 2 + 1] : 0.0f);
            }
        }
        mesh->buffer.create();
        mesh->buffer.bind();
        mesh->buffer.allocate(vertexData.data(),
                              static_cast<int>(vertexData.size() * sizeof(float)));
        mesh->buffer.release();
        m_meshes.push_back(std::move(mesh));
    }
    // Rotations keep distances from the origin: the farthest point bounds the depth range.
    float radius = 0;
    for (const VRMLShape& shape : m_scene.shapes) {
        for (std::size_t i = 0; i + 2 < shape.points.size(); i += 3) {
            const float d = shape.points[i] * shape.points[i] +
                            shape.points[i + 1] * shape.points[i + 1] +
                            shape.points[i + 2] * shape.points[i + 2];
            radius = std::max(radius, d);
        }
    }
    m_radius = std::sqrt(radius);
    m_geometryDirty = false;
}

void VRMLView::paintGL() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_geometryDirty)
        uploadGeometry();
    // Picture files are looked up again once the folder changed (a picture added or replaced).
    const QDateTime folderTime = QFileInfo(QFileInfo(m_address).absolutePath()).lastModified();
    if (folderTime != m_folderTime) {
        m_folderTime = folderTime;
        m_textureFiles.clear();
    }
    if (m_loaded && m_program && m_program->isLinked() && !m_meshes.empty()) {
        const float radius = m_radius;
        const QVector3D eye(m_scene.position[0], m_scene.position[1], m_scene.position[2]);
        const float farPlane = eye.length() + radius + 1.0f;
        const float nearPlane = std::max(eye.length() - radius, farPlane * 1e-5f);

        // VRML's field of view (pi/4) spans the smaller side of the window.
        const float w = static_cast<float>(std::max(1, width()));
        const float h = static_cast<float>(std::max(1, height()));
        const float halfTan = std::tan(static_cast<float>(M_PI) / 8.0f);
        const float vertical =
            w >= h ? 45.0f : static_cast<float>(2.0 * std::atan(halfTan * h / w) * 180.0 / M_PI);
        QMatrix4x4 projection;
        projection.perspective(vertical, w / h, nearPlane, farPlane);
        QMatrix4x4 camera;
        camera.translate(eye);
        camera *= rotationMatrix(m_scene.orientation);
        const QMatrix4x4 view = projection * camera.inverted();

        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE); // solid FALSE: both faces
        m_program->bind();
        m_program->setUniformValue("picture", 0);
        for (const auto& mesh : m_meshes) {
            const VRMLShape& shape = m_scene.shapes[mesh->shape];
            QMatrix4x4 model;
            for (int t = shape.parent; t >= 0 && t < static_cast<int>(m_scene.transforms.size());
                 t = m_scene.transforms[static_cast<std::size_t>(t)].parent)
                model = rotationMatrix(m_scene.transforms[static_cast<std::size_t>(t)].rotation) *
                        model;
            m_program->setUniformValue("matrix", view * model);
            QOpenGLTexture* picture = m_texturesOn ? texture(shape.url) : nullptr;
            m_program->setUniformValue("textured", picture != nullptr);
            if (picture)
                picture->bind(0);
            mesh->buffer.bind();
            m_program->enableAttributeArray(0);
            m_program->enableAttributeArray(1);
            m_program->setAttributeBuffer(0, GL_FLOAT, 0, 3, 5 * sizeof(float));
            m_program->setAttributeBuffer(1, GL_FLOAT, 3 * sizeof(float), 2, 5 * sizeof(float));
            if (mesh->indices.isCreated()) {
                mesh->indices.bind();
                glDrawElements(GL_TRIANGLES, mesh->vertices, GL_UNSIGNED_INT, nullptr);
                mesh->indices.release();
            } else {
                glDrawArrays(GL_TRIANGLES, 0, mesh->vertices);
            }
            mesh->buffer.release();
            if (picture)
                picture->release(0);
        }
        m_program->release();
        glDisable(GL_DEPTH_TEST);
    }
    if (!m_note.isEmpty()) {
        QPainter painter(this);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop, m_note);
    }
}

void VRMLView::focusInEvent(QFocusEvent* event) {
    QOpenGLWidget::focusInEvent(event);
    emit focusIn();
}

void VRMLView::focusOutEvent(QFocusEvent* event) {
    QOpenGLWidget::focusOutEvent(event);
    emit focusOut();
}

void VRMLView::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    const QPointF at = event->position();
    emit mouseDown(buttonCode(event->button()), shiftCode(event->modifiers()),
                   static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void VRMLView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    emit mouseMove(buttonCode(event->buttons()), shiftCode(event->modifiers()),
                   static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void VRMLView::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    emit mouseUp(buttonCode(event->button()), shiftCode(event->modifiers()),
                 static_cast<float>(at.x()), static_cast<float>(at.y()));
    if (m_pressed && rect().contains(at.toPoint()))
        emit clicked();
    m_pressed = false;
}

void VRMLView::wheelEvent(QWheelEvent* event) {
    // One notch is 120 eighths of a degree; finer wheels add up until a notch is complete.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        emit wheel(notches);
    event->accept();
}

} // namespace pitchwright
