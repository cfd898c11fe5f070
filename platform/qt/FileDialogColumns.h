// The detail view of our file dialogs: columns as wide as their longest value.
#pragma once

class QFileDialog;

namespace platform {

/// Keeps the columns of `dialog`'s detail view as wide as their longest value while the folder's
/// entries come in: where the view lacks the room the dialog grows, up to the width of the
/// screen, moved only as far as that needs; where even that is too narrow, the type and then
/// the name give way, elided with their whole text as a tooltip. Sizes and dates are never
/// cut. Call before the dialog is shown.
void fitColumnsToValues(QFileDialog& dialog);

} // namespace platform
