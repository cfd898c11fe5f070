// The abstract conversion filter.
#include "quorl/ConversionFilter.h"

namespace quorl {

void ConversionFilter::SetOutput(OutputCallback callback) {
    Reroute(std::move(callback), GetName());
}

} // namespace quorl
