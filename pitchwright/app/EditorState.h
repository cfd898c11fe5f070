// What the stadium editor's windows share: the one open project and the preview values.
#pragma once

#include "pitchwright/model/previewViews.h"
#include "stadium/Project.h"
#include "stadium/mdl3DS.h"

namespace pitchwright {

/// The editor's shared values; the main window owns the one instance.
struct EditorState {
    stadium::Project project;
    /// Set by the first project creation and never cleared: an empty project name is a
    /// project too.
    bool projectExists = false;
    /// Previews may be refreshed (View > "Stadium Previews").
    bool previewsEnabled = true;
    /// The cameras of the four views, from start-up on.
    PreviewViews previewViews = loadviewsCameras();
    /// The last 3DS model read, shared by the importers, the crowd wizard and the stadium
    /// importer.
    stadium::mdl3DS::Model3DS model3ds;
};

} // namespace pitchwright
