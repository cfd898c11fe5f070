// The preview window.
#include "skarp/app/frmPreview.h"

#include "platform/qt/OpenGLViews.h"
#include "platform/qt/PictureFile.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/WindowPlacement.h"
#include "skarp/app/XDXView.h"

#include <QLabel>
#include <QPushButton>

namespace skarp {

frmPreview::frmPreview(const SkarpModel& built, const std::filesystem::path& texturePath,
                       QWidget* owner)
    : QDialog(owner, platform::ownedWindowFlags(Qt::MSWindowsFixedSizeDialogHint |
                                                Qt::WindowTitleHint | Qt::WindowCloseButtonHint)),
      m_built(built), m_texturePath(texturePath) {
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Skarp - Preview"));
    setFixedSize(557, 434); // 8355 x 6510 twips
    // A window holding an OpenGL view ends the program when it is drawn on a platform that
    // cannot show one: there the window gets no view, and run() fails as a view without a
    // device does.
    if (platform::openGLViewsWork()) {
        m_view = new XDXView(this);
        m_view->setObjectName(QStringLiteral("DXView"));
        m_view->setGeometry(0, 0, 557, 397);
    }
    m_lblDevice = new QLabel(this);
    m_lblDevice->setObjectName(QStringLiteral("lblDevice"));
    m_lblDevice->move(4, 416);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setGeometry(476, 404, 77, 25);
    connect(close, &QPushButton::clicked, this, [this] {
        m_tmrRender.stop();
        accept();
    });
    m_tmrRender.setObjectName(QStringLiteral("tmrRender"));
    m_tmrRender.setInterval(120);
    connect(&m_tmrRender, &QTimer::timeout, this, &frmPreview::tick);
    connect(this, &QDialog::finished, this, [this] { m_tmrRender.stop(); });
}

void frmPreview::run() {
    if (!m_view) {
        XDXView::tellNoDevice();
        return;
    }
    m_view->setViewDescription(QStringLiteral("Stadium Preview"));
    m_view->setViewMode(1);
    setModal(true);
    show();
    if (!m_view->Initialise()) {
        close();
        return;
    }
    m_lblDevice->setText(QStringLiteral("Device: ") + m_view->DeviceString);
    m_lblDevice->adjustSize();
    m_view->ViewTranslate(0, 50, 0);
    m_view->setScene(m_built.allVertices, m_built.triIndices,
                     platform::readPictureFile(m_texturePath));
    m_tmrRender.start();
    exec();
}

void frmPreview::tick() {
    // Off while drawing, so ticks never pile up.
    m_tmrRender.stop();
    m_view->renderFrame();
    if (isVisible())
        m_tmrRender.start();
}

} // namespace skarp
