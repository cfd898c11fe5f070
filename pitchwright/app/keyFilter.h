// The number boxes' key filter at the window edge.
#pragma once

#include "stadium/myOps.h"

#include <string_view>

class QLineEdit;

namespace pitchwright {

/// A number box's key rule: the key code to enter, or 0 when the key is refused, given the
/// box's text before the key (Backspace 8, Tab 9, Enter 13, else the character's code).
using KeyRule = int (*)(int keyCode, std::string_view boxText);

/// Lets only the keys that the rule keeps type into the box; by default myOps::numericKeyFilter
/// (digits, one "." but not first, Backspace, Tab, Enter). Every other typed character, those
/// above 126 included, is refused. Keys with Ctrl or Alt, and keys that type nothing, pass;
/// pasted text is not filtered.
void installNumericKeyFilter(QLineEdit* box, KeyRule rule = &stadium::myOps::numericKeyFilter);

} // namespace pitchwright
