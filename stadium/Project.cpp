// Constructors of the project records.
#include "stadium/Project.h"

namespace stadium {

PolygonList newPolygonList() {
    return PolygonList{};
}

} // namespace stadium
