// What the model's importers and generators ask of the editor windows after they change the
// project: refill the part lists and rewrite the previews. The application implements it.
#pragma once

namespace stadium {

struct OIFFile;
struct SceneSettings;

/// Refresh hooks of the stadium editor, called after every change of the part set.
class EditorServices {
public:
    virtual ~EditorServices() = default;
    /// Refills the part lists of the OIF Editor, the object selection window and the rest.
    virtual void refreshPartsInterface() = 0;
    /// Rewrites the preview files of the four views for the model (when previews are on).
    virtual void refreshPreviews(const OIFFile& model, const SceneSettings& scene) = 0;
    /// Rewrites only the file of the parts selected in the object selection window.
    virtual void refreshPreviewParts() = 0;
    /// The object selection window's flag that lets a click in its list refresh the previews.
    virtual void setObjectBoxDoIt(bool on) = 0;
    /// Selects the first entry of the Texture Manager's slot list (creating the window when
    /// needed), which shows that slot. Batch use has nothing to select.
    virtual void selectFirstTextureSlot() {}
    /// Sets the preview cameras to their start values, rewrites the previews and lays the views
    /// out (after an OIF import). Batch use has no views.
    virtual void loadviews() {}
};

/// Does nothing: for batch use, where no window shows the project.
class NoEditorServices final : public EditorServices {
public:
    void refreshPartsInterface() override {}
    void refreshPreviews(const OIFFile&, const SceneSettings&) override {}
    void refreshPreviewParts() override {}
    void setObjectBoxDoIt(bool) override {}
};

} // namespace stadium
