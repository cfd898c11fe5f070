// Constructors of the project records.
#include "stadium/Project.h"

namespace pitchwright {

PolygonList newPolygonList() {
    return PolygonList{};
}

} // namespace pitchwright
