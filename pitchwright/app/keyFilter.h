// The number boxes' key filter at the window edge.
#pragma once

class QLineEdit;

namespace pitchwright {

/// Lets only the keys of myOps::numericKeyFilter type into the box (digits, one "." but not
/// first, Backspace, Tab, Enter); keys with Ctrl, and keys that type nothing, pass.
void installNumericKeyFilter(QLineEdit* box);

} // namespace pitchwright
