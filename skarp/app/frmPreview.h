// "Skarp - Preview": the plain triangle list textured with the atlas, drawn about eight times a
// second in the 3D view control.
#pragma once

#include "skarp/mdlModel.h"

#include <QDialog>
#include <QTimer>
#include <filesystem>

class QLabel;

namespace skarp {

class XDXView;

class frmPreview final : public QDialog {
    Q_OBJECT
public:
    frmPreview(const SkarpModel& built, const std::filesystem::path& texturePath, QWidget* owner);
    /// Shows the window modally; closes again at once (after the view's message) when the view
    /// has no drawing context. Where the platform cannot show OpenGL views the window has no
    /// view: the same message comes, and the window does not open.
    void run();

    /// The 3D view; null where the platform cannot show OpenGL views.
    XDXView* view() const { return m_view; }
    const std::filesystem::path& texturePath() const { return m_texturePath; }
    QTimer& timer() { return m_tmrRender; }

private:
    void tick();

    const SkarpModel& m_built;
    std::filesystem::path m_texturePath;
    XDXView* m_view = nullptr;
    QLabel* m_lblDevice = nullptr;
    QTimer m_tmrRender;
};

} // namespace skarp
