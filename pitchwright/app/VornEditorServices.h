// The editor services of the running application: refresh hooks over the main window.
#pragma once

#include "stadium/EditorServices.h"

namespace pitchwright {

class vorn;

/// What the model's operations call after changing the project: the part lists and the
/// previews of the main window `vorn`.
class VornEditorServices final : public stadium::EditorServices {
public:
    explicit VornEditorServices(vorn& window) : m_window(window) {}
    void refreshPartsInterface() override;
    void refreshPreviews(const stadium::OIFFile& model,
                         const stadium::SceneSettings& scene) override;
    void refreshPreviewParts() override;
    void setObjectBoxDoIt(bool on) override;
    void selectFirstTextureSlot() override;
    void loadviews() override;

private:
    vorn& m_window;
};

} // namespace pitchwright
