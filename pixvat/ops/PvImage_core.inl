// Members every pixel type shares that belong to no other family: filling a ROI.

#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvWalk.h"

namespace pixvat {

template <class T>
void PvImage<T>::Fill(unsigned char value) requires std::is_same_v<T, unsigned char> {
    // Guarded although the constraint says the same: clang 14 compiles constrained members in
    // an explicit instantiation of the class even when the constraint is not met.
    if constexpr (std::is_same_v<T, unsigned char>)
        ForEachVoxelMutable<T>(*this, [value](T& v) { v = value; });
}

} // namespace pixvat
