// The preview views as the main window drives them: file writing and the four view windows.
#pragma once

#include "pitchwright/model/previewViews.h"

namespace stadium {
struct OIFFile;
struct SceneSettings;
} // namespace stadium

namespace pitchwright {

/// The four VRML preview views. The main window checks the preview gate ([Pitchwright]
/// Previews "1" and previewsEnabled) before each call; without an installed system the calls
/// do nothing.
class PreviewSystem {
public:
    virtual ~PreviewSystem() = default;
    /// Writes every view file for the model and the cameras and reloads the four views.
    virtual void refreshPreviews(const stadium::OIFFile& model, const stadium::SceneSettings& scene,
                                 const PreviewViews& cameras) = 0;
    /// Rewrites the file of the parts selected in the object selection window and reloads.
    virtual void refreshPreviewParts() = 0;
    /// The window half of the view setup: viewer settings, scene addresses, labels, layout
    /// from 1850 twips right of the selection window, and showing the four views.
    virtual void showViews() = 0;
    /// Shows the Perspective view with textures or without; redraws it only when that changed.
    virtual void setPerspectiveTextures(bool textured) { (void)textured; }
};

} // namespace pitchwright
