// Conversion of an image's ROI into another image of any pixel type: clamping to the
// destination's range (SendPixelsTo) or a linear window onto an output range (CopyPixelsTo).
// The source decides each voxel's value as doubles; PvStoreWorking writes the destination
// type, so each source type needs one loop rather than one per destination type.

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvFastLoops.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvPixelStore.h"
#include "pixvat/ops/PvWalk.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pixvat {

namespace detail {

constexpr std::size_t kConvertChunk = 512;

// Gives dst the source's voxel size and the source ROI's size; false (after the fatal report)
// for a destination code without an image type.
inline bool PrepareConversion(const PvImageBase& src, PvImageBase& dst, const char* context) {
    const int code = int(dst.pixelCode);
    if (!PvHasImageType(code)) {
        PvError(context, "Unsupported pixel format %d!", code);
        return false;
    }
    dst.voxelSizeX = src.voxelSizeX;
    dst.voxelSizeY = src.voxelSizeY;
    dst.voxelSizeZ = src.voxelSizeZ;
    dst.Resize(src.roiWidth, src.roiHeight, src.roiDepth);
    return dst.IsValid();
}

// Runs produce(const T* in, double* work, n) over both ROIs in chunks and stores the work
// values into the destination's voxels.
template <class T, class Produce>
void ConvertChunks(const PvImageBase& src, PvImageBase& dst, Produce&& produce) {
    const int code = int(dst.pixelCode);
    double work[kConvertChunk * 3];
    if constexpr (!PvPixelTraits<T>::isColour && kNarrowChannel<T>) {
        // A gray source of 8 or 16 bits has few enough values to convert each of them once,
        // through the very same steps, into a table of destination voxels; the pass over the
        // ROI is then a lookup per voxel. Worth it once the ROI holds a quarter of the table.
        constexpr std::size_t entries = std::size_t(1) << (8 * sizeof(T));
        if (UseVectorLoops() && src.roiVoxels >= entries / 4) {
            const std::size_t bytes = dst.bytesPerVoxel;
            std::vector<unsigned char> table(entries * bytes);
            T values[kConvertChunk];
            for (std::size_t first = 0; first < entries; first += kConvertChunk) {
                const std::size_t k = std::min(entries - first, kConvertChunk);
                for (std::size_t i = 0; i < k; ++i)
                    values[i] = TableValue<T>(first + i);
                produce(values, work, k);
                PvStoreWorking(code, work, table.data() + first * bytes, k);
            }
            ForEachPairedSpan(src, dst, [&](unsigned char* in, unsigned char* out, std::size_t n) {
                LookUpVoxels(reinterpret_cast<const T*>(in), out, n, table.data(), bytes);
            });
            return;
        }
    }
    ForEachPairedSpan(src, dst, [&](unsigned char* in, unsigned char* out, std::size_t n) {
        while (n > 0) {
            const std::size_t k = std::min(n, kConvertChunk);
            produce(reinterpret_cast<const T*>(in), work, k);
            PvStoreWorking(code, work, out, k);
            in += k * sizeof(T);
            out += k * dst.bytesPerVoxel;
            n -= k;
        }
    });
}

} // namespace detail

template <class T>
void PvImage<T>::SendPixelsTo(PvImageBase& dst) const {
    const int code = int(dst.pixelCode);
    if (code == 0 || code == int(pixelCode)) {
        dst = *this;
        return;
    }
    if (!detail::PrepareConversion(*this, dst, "PvImage::SendPixelsTo"))
        return;
    const double lo = PvTypeMin(code), hi = PvTypeMax(code);
    // NaN passes both tests and becomes 0 in the store; infinities take the nearer limit.
    const auto clamp = [lo, hi](double v) { return v > hi ? hi : v < lo ? lo : v; };
    const bool colourDst = PvIsColourCode(code);
    detail::ConvertChunks<T>(*this, dst, [&](const T* in, double* work, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (Traits::isColour) {
                if (colourDst) {
                    work[3 * i] = clamp(double(in[i].R));
                    work[3 * i + 1] = clamp(double(in[i].G));
                    work[3 * i + 2] = clamp(double(in[i].B));
                } else {
                    work[i] = clamp(double(in[i].Intensity()));
                }
            } else {
                const double v = clamp(double(in[i]));
                if (colourDst)
                    work[3 * i] = work[3 * i + 1] = work[3 * i + 2] = v;
                else
                    work[i] = v;
            }
        }
    });
}

template <class T>
void PvImage<T>::CopyPixelsTo(PvImageBase& dst, float outLow, float outHigh) const {
    const int code = int(dst.pixelCode);
    const bool defaultRange = outLow == 0.0f && outHigh == 0.0f;
    if ((code == 0 || code == int(pixelCode)) && defaultRange) {
        dst = *this;
        return;
    }
    if (!detail::PrepareConversion(*this, dst, "PvImage::CopyPixelsTo"))
        return;

    const bool intDst = PvIsIntegerKind(code);
    const bool intSrc = PvIsIntegerKind(int(pixelCode));
    float m, M;
    GetMinMax(&m, &M, false, 0);

    // Default output bounds: the destination's range for an integer destination, else the
    // source's for an integer source, else the data span.
    float qLow = m, qHigh = M;
    if (intDst) {
        qLow = float(PvTypeMin(code));
        qHigh = float(PvTypeMax(code));
    } else if (intSrc) {
        qLow = float(TypeMin());
        qHigh = float(TypeMax());
    }

    // Window: the display range into an integer destination, else the data span (for colour,
    // the channel span widened to at least 0 .. 256).
    float lo = m, hi = M;
    if (HasDisplayRange() && intDst) {
        lo = displayLow;
        hi = displayHigh;
    } else if constexpr (Traits::isColour) {
        lo = 0.0f;
        hi = 256.0f;
        for (int c = 1; c <= 3; ++c) {
            float cMin, cMax;
            GetMinMax(&cMin, &cMax, false, c);
            lo = std::min(lo, cMin);
            hi = std::max(hi, cMax);
        }
    }

    if (defaultRange) {
        outLow = qLow;
        outHigh = qHigh;
        // A destination that holds every source value keeps the window's values.
        if (intSrc && TypeMax() <= double(qHigh)) {
            outLow = lo;
            outHigh = hi;
        }
    }
    if (outLow < qLow)
        outLow = qLow;
    if (outHigh > qHigh)
        outHigh = qHigh;
    const float scale =
        hi == lo ? 1.0f : float(std::fabs((double(outHigh) - outLow) / (double(hi) - lo)));

    const double dLo = lo, dHi = hi, dOutLow = outLow, dOutHigh = outHigh, dScale = scale;
    // The map of one value. The upper test sees the exact value; the lower test and the map
    // see it as the single-precision operand it is held as (only int values can differ).
    const auto map = [=](double exact) {
        if (intDst && !std::isfinite(exact))
            return 0.0; // NaN and infinities are stored as 0 in integer images
        if (exact > dHi)
            return dOutHigh;
        const double v = std::is_same_v<T, double> ? exact : double(float(exact));
        if (v < dLo)
            return dOutLow;
        return (v - dLo) * dScale + dOutLow;
    };
    const bool colourDst = PvIsColourCode(code);

    detail::ConvertChunks<T>(*this, dst, [&](const T* in, double* work, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (Traits::isColour) {
                if (colourDst) {
                    work[3 * i] = map(double(in[i].R));
                    work[3 * i + 1] = map(double(in[i].G));
                    work[3 * i + 2] = map(double(in[i].B));
                    continue;
                }
                // Colour into gray: outside the window by intensity the output bound;
                // otherwise each component is mapped in the component type (each step
                // rounded to single precision) and the intensity of the result is stored.
                using C = typename Traits::Channel;
                const double intensity = double(in[i].Intensity());
                if (intDst && !std::isfinite(intensity)) {
                    work[i] = 0.0;
                } else if (intensity > dHi) {
                    work[i] = dOutHigh;
                } else if (intensity < dLo) {
                    work[i] = dOutLow;
                } else {
                    const auto mapComponent = [&](C c) {
                        const double inWindow = std::clamp(double(float(c)), dLo, dHi);
                        const float a = float(inWindow - dLo);
                        const float b = float(double(a) * dScale);
                        const float mapped = float(dOutLow + double(b));
                        return ClampTo<C>(mapped);
                    };
                    PvRGB<C> p;
                    p.R = mapComponent(in[i].R);
                    p.G = mapComponent(in[i].G);
                    p.B = mapComponent(in[i].B);
                    work[i] = double(p.Intensity());
                }
            } else {
                const double v = map(double(in[i]));
                if (colourDst)
                    work[3 * i] = work[3 * i + 1] = work[3 * i + 2] = v;
                else
                    work[i] = v;
            }
        }
    });
}

} // namespace pixvat
