// Window sizes designed in twips, shown in pixels.
#pragma once

#include <cmath>

namespace pitchwright {

/// Twips to pixels at 15 twips per pixel, halves to even (1850 twips are 123 pixels).
inline int twipsToPixels(int twips) {
    return static_cast<int>(std::nearbyint(twips / 15.0));
}

} // namespace pitchwright
