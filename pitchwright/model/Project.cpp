// Constructors of the project records.
#include "pitchwright/model/Project.h"

namespace pitchwright {

PolygonList newPolygonList() {
    return PolygonList{};
}

} // namespace pitchwright
