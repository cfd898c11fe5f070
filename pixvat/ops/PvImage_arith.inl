// The arithmetic of every pixel type: the four operators with a value, addition and
// subtraction of images, multiplication and division by images with their element loops,
// and the difference and average loops. Every result goes through the saturating store.

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvFastLoops.h"
#include "pixvat/ops/PvImage.h"
#include "pixvat/ops/PvVoxel.h"

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace pixvat {

namespace detail {

// Rewrites every ROI voxel channel by channel with the saturated op(channel). Channels of
// one or two bytes go through a table of every possible value, which gives the same
// result as computing each voxel and costs one lookup per channel.
template <class T, class Op>
void ApplyValueOp(PvImageBase& image, Op op) {
    using C = typename PvPixelTraits<T>::Channel;
    if constexpr (std::is_integral_v<C> && sizeof(C) <= 2) {
        using U = std::make_unsigned_t<C>;
        std::vector<C> table(std::size_t(1) << (8 * sizeof(C)));
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = PvSaturate<C>(op(double(static_cast<C>(static_cast<U>(i)))));
        const C* t = table.data();
        if (UseVectorLoops()) {
            // Every channel takes the same table, so a stretch of voxels is one run of
            // channels.
            constexpr std::size_t channels = sizeof(T) / sizeof(C);
            PvSpanCursor cursor(image);
            PvSpan span;
            while (cursor.Next(span))
                LookUpInPlace(reinterpret_cast<C*>(span.begin), span.voxels * channels, t);
            return;
        }
        ForEachVoxelMutable<T>(image, [t](T& v) {
            if constexpr (PvPixelTraits<T>::isColour) {
                v.R = t[static_cast<U>(v.R)];
                v.G = t[static_cast<U>(v.G)];
                v.B = t[static_cast<U>(v.B)];
            } else {
                v = t[static_cast<U>(v)];
            }
        });
    } else {
        ForEachVoxelMutable<T>(image, [&op](T& v) { v = SaturateChannels(v, op); });
    }
}

// this +/- other, voxel by voxel; another pixel code is first converted with the default
// output range into a temporary of this type.
template <class T>
void AddImage(PvImage<T>& self, const PvImageBase& other, bool subtract, const char* context) {
    PvImage<T> converted;
    const PvImageBase* operand = &other;
    if (other.pixelCode != self.pixelCode) {
        other.CopyPixelsTo(converted, 0.0f, 0.0f);
        operand = &converted;
    }
    if (!CountsMatchOrReport(self, *operand, context))
        return;
    if (subtract)
        PairLoop<T, T>(self, *operand, [](T& a, const T& b) {
            a = SaturatePairs(a, b, [](double x, double y) { return x - y; });
        });
    else
        PairLoop<T, T>(self, *operand, [](T& a, const T& b) {
            a = SaturatePairs(a, b, [](double x, double y) { return x + y; });
        });
}

// One element loop of multiplication or division: T the destination, S the source (T itself,
// a float colour, double or float).
template <class T, class S, bool divide>
void MulDivLoop(PvImageBase& dst, const PvImageBase& src) {
    if constexpr (!PvPixelTraits<T>::isColour) {
        // Gray: a x b or a x (1 / b) in double; a colour source acts by its intensity.
        PairLoop<T, S>(dst, src, [](T& a, const S& b) {
            double f;
            if constexpr (PvPixelTraits<S>::isColour)
                f = double(b.Intensity());
            else
                f = double(b);
            a = PvSaturate<T>(divide ? double(a) * (1.0 / f) : double(a) * f);
        });
    } else {
        // Colour: channel by channel in single precision; a gray source acts on all three
        // channels, a colour source channel by channel.
        PairLoop<T, S>(dst, src, [](T& a, const S& b) {
            const PvRGB<float> A = ToFloatColour(a);
            if constexpr (!PvPixelTraits<S>::isColour && std::is_same_v<T, PvRGB<float>> &&
                          !divide) {
                // The float colour is multiplied by the source value as it is.
                const double v = double(b);
                T::ClampFrom(a, PvRGB<float>(float(A.R * v), float(A.G * v), float(A.B * v)));
            } else {
                const PvRGB<float> B = ToFloatColour(b);
                a = divide ? PvColourKernels<T>::DivSaturate(A, B)
                           : PvColourKernels<T>::MulSaturate(A, B);
            }
        });
    }
}

template <class T, bool divide>
void MulDivImage(PvImage<T>& self, const PvImageBase& other) {
    const char* context = divide ? "PvImage::/=" : "PvImage::*=";
    const int code = int(other.pixelCode);
    if (code == int(self.pixelCode)) {
        if (CountsMatchOrReport(self, other, context))
            MulDivLoop<T, T, divide>(self, other);
    } else if (PvIsIntegerKind(code)) {
        // Integer operands are first mapped into this type with the default output range.
        PvImage<T> converted;
        other.CopyPixelsTo(converted, 0.0f, 0.0f);
        if (CountsMatchOrReport(self, converted, context))
            MulDivLoop<T, T, divide>(self, converted);
    } else if (code == PvPixelTraits<PvRGB<float>>::code) {
        if (CountsMatchOrReport(self, other, context))
            MulDivLoop<T, PvRGB<float>, divide>(self, other);
    } else if (code == PvPixelTraits<double>::code) {
        if (CountsMatchOrReport(self, other, context))
            MulDivLoop<T, double, divide>(self, other);
    } else if (code == PvPixelTraits<float>::code) {
        if (CountsMatchOrReport(self, other, context))
            MulDivLoop<T, float, divide>(self, other);
    } else {
        PvError(context, "Unsupported Pixel Format %s!", PixelTypeName(code));
    }
}

} // namespace detail

template <class T>
void PvImage<T>::operator+=(float value) {
    const double v = value;
    detail::ApplyValueOp<T>(*this, [v](double c) { return c + v; });
}

template <class T>
void PvImage<T>::operator-=(float value) {
    const double v = -value; // negated once, as a float
    detail::ApplyValueOp<T>(*this, [v](double c) { return c + v; });
}

template <class T>
void PvImage<T>::operator*=(float value) {
    const double v = value;
    detail::ApplyValueOp<T>(*this, [v](double c) { return c * v; });
}

template <class T>
void PvImage<T>::operator/=(float value) {
    // One reciprocal in single precision, then a product per voxel: 0 / 0 gives NaN, which
    // integer types store as 0.
    const double r = 1.0f / value;
    detail::ApplyValueOp<T>(*this, [r](double c) { return c * r; });
}

template <class T>
void PvImage<T>::operator+=(const PvImageBase& other) {
    detail::AddImage(*this, other, false, "PvImage::+=");
}

template <class T>
void PvImage<T>::operator-=(const PvImageBase& other) {
    detail::AddImage(*this, other, true, "PvImage::-=");
}

template <class T>
void PvImage<T>::operator*=(const PvImageBase& other) {
    detail::MulDivImage<T, false>(*this, other);
}

template <class T>
void PvImage<T>::operator/=(const PvImageBase& other) {
    detail::MulDivImage<T, true>(*this, other);
}

template <class T>
void PvImage<T>::operator*=(const PvImage& other) {
    if (detail::CountsMatchOrReport(*this, other, "PvImage::*="))
        MulLoopSame(other);
}

template <class T>
void PvImage<T>::operator/=(const PvImage& other) {
    if (detail::CountsMatchOrReport(*this, other, "PvImage::/="))
        DivLoopSame(other);
}

template <class T>
void PvImage<T>::operator*=(const FloatImageOperand& other) requires(!std::is_same_v<T, float>) {
    if constexpr (!std::is_same_v<T, float>)
        if (detail::CountsMatchOrReport(*this, other, "PvImage::*="))
            MulLoopFloatImage(other);
}

template <class T>
void PvImage<T>::operator/=(const FloatImageOperand& other) requires(!std::is_same_v<T, float>) {
    if constexpr (!std::is_same_v<T, float>)
        if (detail::CountsMatchOrReport(*this, other, "PvImage::/="))
            DivLoopFloatImage(other);
}

template <class T>
void PvImage<T>::MulLoopSame(const PvImageBase& src) {
    detail::MulDivLoop<T, T, false>(*this, src);
}
template <class T>
void PvImage<T>::MulLoopRGB(const PvImageBase& src) {
    detail::MulDivLoop<T, PvRGB<float>, false>(*this, src);
}
template <class T>
void PvImage<T>::MulLoopFloat(const PvImageBase& src) {
    detail::MulDivLoop<T, double, false>(*this, src);
}
template <class T>
void PvImage<T>::MulLoopFloatImage(const PvImageBase& src) {
    detail::MulDivLoop<T, float, false>(*this, src);
}
template <class T>
void PvImage<T>::DivLoopSame(const PvImageBase& src) {
    detail::MulDivLoop<T, T, true>(*this, src);
}
template <class T>
void PvImage<T>::DivLoopRGB(const PvImageBase& src) {
    detail::MulDivLoop<T, PvRGB<float>, true>(*this, src);
}
template <class T>
void PvImage<T>::DivLoopFloat(const PvImageBase& src) {
    detail::MulDivLoop<T, double, true>(*this, src);
}
template <class T>
void PvImage<T>::DivLoopFloatImage(const PvImageBase& src) {
    detail::MulDivLoop<T, float, true>(*this, src);
}

template <class T>
void PvImage<T>::TransformAbsDiff(const PvImageBase& src) {
    detail::PairLoop<T, T>(*this, src, [](T& a, const T& b) {
        if constexpr (Traits::isColour) {
            a = PvColourKernels<T>::AbsDiffPixel(detail::ToFloatColour(a),
                                                 detail::ToFloatColour(b));
        } else {
            // Exact in double and never below 0: only the upper limit can apply.
            const double d = std::fabs(double(a) - double(b));
            a = d > PvLimits<T>::Max ? T(PvLimits<T>::Max) : TruncTo<T>(d);
        }
    });
}

namespace detail {
// (a + b) x 0.5: in double for gray (no overflow of int sums, integers toward zero); for
// colour the float sum times the single-precision half, channels truncated without a clamp.
template <class T>
T Mean(const T& a, const T& b) {
    if constexpr (PvPixelTraits<T>::isColour) {
        PvRGB<float> sum = ToFloatColour(a);
        sum += b;
        const PvRGB<float> half = sum / 2.0f;
        if constexpr (std::is_same_v<T, PvRGB<float>>)
            return half;
        else
            return T(half);
    } else {
        return TruncTo<T>((double(a) + double(b)) * 0.5);
    }
}
} // namespace detail

template <class T>
void PvImage<T>::TransformAverage(const PvImageBase& src) {
    detail::PairLoop<T, T>(*this, src, [](T& a, const T& b) { a = detail::Mean(a, b); });
}

template <class T>
void PvImage<T>::TransformAverageSkipZero(const PvImageBase& src) {
    detail::PairLoop<T, T>(*this, src, [](T& a, const T& b) {
        if (detail::IsZeroVoxel(a))
            a = b;
        else if (!detail::IsZeroVoxel(b))
            a = detail::Mean(a, b);
    });
}

} // namespace pixvat
