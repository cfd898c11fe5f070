// Pitchwright's game axes and units from a 3DS model point: 100 game units per model unit,
// the model's z becomes up.
#pragma once

namespace stadium {

/// A point in game units (y up).
struct GamePoint {
    float x, y, z;
};

/// (x, y, z) of a 3DS model becomes (100 x, 100 z, -100 y), each a 32-bit float product.
inline GamePoint gamePointFrom3ds(float x, float y, float z) {
    return {100.0f * x, 100.0f * z, -100.0f * y};
}

} // namespace stadium
