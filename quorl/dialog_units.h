// Quorl's windows are laid out in dialog units of the 8-point dialog font: 1.5 pixels across
// and 1.625 down.
#pragma once

#include <QRect>
#include <cmath>

namespace quorl {

/// A rectangle given in dialog units, in pixels.
inline QRect dialogUnits(int left, int top, int width, int height) {
    const auto x = [](int v) { return static_cast<int>(std::lround(v * 1.5)); };
    const auto y = [](int v) { return static_cast<int>(std::lround(v * 1.625)); };
    return QRect(x(left), y(top), x(left + width) - x(left), y(top + height) - y(top));
}

/// A size in dialog units, as a rectangle at the origin.
inline QRect dialogUnits(int width, int height) {
    return dialogUnits(0, 0, width, height);
}

} // namespace quorl
