// Uniform, Gaussian and Rician noise added to every ROI voxel, one value per voxel (the same
// on all three channels of a colour voxel), stored by the saturating store.

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvVoxel.h"

#include <cmath>

namespace pixvat {

namespace detail {
template <class T, class Draw>
void AddNoise(PvImageBase& image, Draw&& draw) {
    ForEachVoxelMutable<T>(image, [&draw](T& v) {
        const double n = draw();
        v = SaturateChannels(v, [n](double c) { return c + n; });
    });
}
} // namespace detail

template <class T>
void PvImage<T>::AddUniformNoise(float low, float high) {
    // low + w k / 32768 with k from the noise generator: in [low, high) for high > low.
    const float w = high - low;
    detail::AddNoise<T>(
        *this, [low, w] { return double(low) + double(w) * PvUniformNoiseDraw() / 32768.0; });
}

template <class T>
void PvImage<T>::AddGaussianNoise(float mean, float sigma) {
    SetRandomSeed(-10);
    detail::AddNoise<T>(*this, [mean, sigma] { return mean + sigma * GaussianRandom(); });
}

template <class T>
void PvImage<T>::AddRicianNoise(float sigma) {
    // The length of a two-dimensional normal vector: never negative.
    detail::AddNoise<T>(*this, [sigma] {
        const double a = sigma * GaussianRandom();
        const double b = sigma * GaussianRandom();
        return std::sqrt(a * a + b * b);
    });
}

} // namespace pixvat
