// Storing working values into voxels of each pixel type.
#include "pixvat/ops/PvPixelStore.h"

#include "pixvat/image/PvClamp.h"
#include "pixvat/image/PvPixelCode.h"

namespace pixvat {

namespace {
// The bytes are read as T. work holds one double per gray voxel, or three per colour voxel in R,
// G, B order, so colour voxel 2 reads work[6], work[7] and work[8].
template <class T>
void Store(const double* work, unsigned char* bytes, std::size_t n) {
    T* out = reinterpret_cast<T*>(bytes);
    using Traits = PvPixelTraits<T>;
    using C = typename Traits::Channel;
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (Traits::isColour) {
            out[i].R = ClampTo<C>(work[3 * i]);
            out[i].G = ClampTo<C>(work[3 * i + 1]);
            out[i].B = ClampTo<C>(work[3 * i + 2]);
        } else {
            out[i] = ClampTo<C>(work[i]);
        }
    }
}
} // namespace

// The cases are expanded from PV_PIXEL_TYPES. An unknown code writes nothing and returns false.
bool PvStoreWorking(int code, const double* work, unsigned char* out, std::size_t n) {
    switch (code) {
#define PV_STORE_CASE(T, CODE, NAME)                                                               \
    case CODE:                                                                                     \
        Store<T>(work, out, n);                                                                    \
        return true;
        PV_PIXEL_TYPES(PV_STORE_CASE)
#undef PV_STORE_CASE
    default:
        return false;
    }
}

} // namespace pixvat
