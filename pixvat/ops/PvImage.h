// The image class template: one concrete image per pixel type, implementing every virtual
// operation of PvImageBase for its element type. Bodies live in PvImage_<family>.inl and are
// instantiated once per type in instances/PvImage_<name>.cpp.
#pragma once

#include "pixvat/image/PvImageBase.h"
#include "pixvat/image/PvIterator.h"
#include "pixvat/image/PvPixelCode.h"

#include <cmath>
#include <type_traits>

namespace pixvat {

/// Per-channel helpers of the colour element loops, for the colour type P.
template <class P>
struct PvColourKernels {
    using C = typename P::ChannelType;
    /// A_k x B_k in single precision, stored by the saturating store.
    static P MulSaturate(const PvRGB<float>& a, const PvRGB<float>& b) {
        P out;
        return P::ClampFrom(out, PvRGB<float>(a.R * b.R, a.G * b.G, a.B * b.B));
    }
    /// A_k x (1 / B_k), the reciprocal and the product in single precision, saturated.
    static P DivSaturate(const PvRGB<float>& a, const PvRGB<float>& b) {
        return MulSaturate(a, PvRGB<float>(1.0f / b.R, 1.0f / b.G, 1.0f / b.B));
    }
    /// |A_k - B_k|, saturated.
    static P AbsDiffPixel(const PvRGB<float>& a, const PvRGB<float>& b) {
        P out;
        return P::ClampFrom(
            out, PvRGB<float>(std::fabs(a.R - b.R), std::fabs(a.G - b.G), std::fabs(a.B - b.B)));
    }
    /// A_k x B_k in single precision, held to the float channel limits.
    static PvRGB<float> ClampRGBFloat(const PvRGB<float>& a, const PvRGB<float>& b) {
        return MulSaturate(a, b);
    }
};

/// A type no operand has (see PvImage::FloatImageOperand).
struct PvNoOperand;

template <class T>
class PvImage : public PvImageBase {
public:
    using Traits = PvPixelTraits<T>;
    using Iterator = PvFastIterator<PvImage&, T, T*, T&>;
    using ConstIterator = PvFastIterator<const PvImage&, T, const T*, const T&>;
    using IteratorRef = PvIteratorRef<Iterator>;
    using ConstIteratorRef = PvIteratorRef<ConstIterator>;

    /// An empty image of the type's pixel code.
    PvImage() : PvImageBase(Traits::code) {}
    /// w x h x d voxels: adopts buffer (from PvNewBuffer) or allocates zeroed voxels.
    PvImage(unsigned w, unsigned h, unsigned d, unsigned char* buffer = nullptr)
        : PvImageBase(w, h, d, buffer, Traits::code) {}
    /// The source's ROI as a whole image, with voxel size, background and display range.
    PvImage(const PvImage& source) : PvImageBase(source) {}
    PvImage& operator=(const PvImage& source) {
        PvImageBase::operator=(source);
        return *this;
    }
    ~PvImage() override = default;

    /// Iterator at the ROI start, of the kind the ROI needs.
    IteratorRef Begin() { return IteratorRef(*this); }
    /// Read-only iterator at the ROI start.
    ConstIteratorRef ConstBegin() const { return ConstIteratorRef(*this); }
    /// Iterator at the ROI end; only its position is meant to be read.
    IteratorRef End() { return IteratorRef(*this, reinterpret_cast<T*>(roiEnd)); }

    /// Sets every ROI voxel to the value (unsigned char images only).
    void Fill(unsigned char value) requires std::is_same_v<T, unsigned char>;

    /// The value at fractional image coordinates: bilinear within a slice (depth 1),
    /// trilinear in a volume, each coordinate clamped into the whole image first (a
    /// non-finite one counts as 0). Integer channels are truncated toward zero.
    T Interpolate(float x, float y, float z) const;

    /// Multiplies (divides) by an image of this type, or by a float image, voxel by voxel in
    /// ROI order; unequal ROI voxel counts are fatal ("Size unmatched (%d vx. %d)!").
    void operator*=(const PvImage& other);
    void operator/=(const PvImage& other);
    // The float image operand. Float images use the operators above: for them the operand is a
    // placeholder type, since clang 14 compiles constrained members of an explicitly
    // instantiated class and two operators of one signature would clash.
    using FloatImageOperand =
        std::conditional_t<std::is_same_v<T, float>, PvNoOperand, PvImage<float>>;
    void operator*=(const FloatImageOperand& other) requires(!std::is_same_v<T, float>);
    void operator/=(const FloatImageOperand& other) requires(!std::is_same_v<T, float>);

    // Element loops of the image arithmetic. Each pairs this ROI with the source's ROI in
    // storage order (the caller has checked the counts) and stores by the saturating store.
    // The source is of this type (Same), a colour float image (RGB), a double image (Float)
    // or a float image (FloatImage); division multiplies by the reciprocal of the source.
    void MulLoopSame(const PvImageBase& src);
    void MulLoopRGB(const PvImageBase& src);
    void MulLoopFloat(const PvImageBase& src);
    void MulLoopFloatImage(const PvImageBase& src);
    void DivLoopSame(const PvImageBase& src);
    void DivLoopRGB(const PvImageBase& src);
    void DivLoopFloat(const PvImageBase& src);
    void DivLoopFloatImage(const PvImageBase& src);
    /// |a - b| of each voxel pair, held below the upper limit (source of this type).
    void TransformAbsDiff(const PvImageBase& src);
    /// (a + b) x 0.5 of each pair; integer channels truncated toward zero.
    void TransformAverage(const PvImageBase& src);
    /// As TransformAverage, but a zero voxel takes its partner and a zero partner keeps a.
    void TransformAverageSkipZero(const PvImageBase& src);

    void SendPixelsTo(PvImageBase& dst) const override;
    void CopyPixelsTo(PvImageBase& dst, float outLow, float outHigh) const override;
    void Negative() override;
    PvImageBase* Reverse() const override;
    void operator+=(const PvImageBase& other) override;
    void operator+=(float value) override;
    void operator-=(const PvImageBase& other) override;
    void operator-=(float value) override;
    void operator*=(const PvImageBase& other) override;
    void operator*=(float value) override;
    void operator/=(const PvImageBase& other) override;
    void operator/=(float value) override;
    void ApplyMask(const PvImageBase& mask) override;
    void Diff(const PvImageBase& other) override;
    void Brighter(const PvImageBase& other) override;
    void Darker(const PvImageBase& other, bool skipZero) override;
    void Average(const PvImageBase& other, bool skipZero) override;
    void Mask(const PvImageBase& other) override;
    void Superimpose(const PvImageBase& other) override;
    void Mosaic(const PvImageBase& other, unsigned block) override;
    void GetMinMax(float* min, float* max, bool excludeBackground, int channel) const override;
    float GetMin(bool, int) const override;
    float GetMax(bool, int) const override;
    std::size_t GetMeanStdDev(float* mean, float* sd, bool excludeBackground,
                              int channel) const override;
    void GetHistogram(unsigned* bins, unsigned binCount, bool excludeBackground, int channel,
                      float min, float max) const override;
    void GetCentroid(int* x, int* y, int* z) const override;
    void AddBorder(int n, bool fill, float value) override;
    void AddBorder(int left, int right, int top, int bottom, int front, int back, bool fill,
                   float value) override;
    void AddBorder(int left, int right, int top, int bottom, bool fill, float value) override;
    void AddBorder2D(int n, bool fill, float value) override;
    void Mirror() override;
    void Flip() override;
    void Rotate(float degrees, bool keepSize) override;
    void Scale(float factor) override;
    void Scale(int w, int h, int d) override;
    void Isotropic(PvImageBase& dst) override;
    double GetIntensity(int x, int y, int z) const override;
    PvRGB<float> GetRGBIntensity(int x, int y, int z) const override;
    void SetIntensity(PvRGB<float> value, int x, int y, int z) override;
    double IGetIntensity(int x, int y, int z) const override;
    PvRGB<float> IGetRGBIntensity(int x, int y, int z) const override;
    void ISetIntensity(PvRGB<float> value, int x, int y, int z) override;
    double IGetInterpolatedIntensity(float x, float y, float z) const override;
    void AddUniformNoise(float low, float high) override;
    void AddGaussianNoise(float mean, float sigma) override;
    void AddRicianNoise(float sigma) override;
    void MedianFilter(int radius) override;
    void SetContrast(float contrast, float brightness) override;
    void GetAutoContrast(float* contrast, float* brightness) const override;
    void ApplyContrast(float contrast, float brightness) override;
    void GetOutline(PvImageBase& out) const override;
};

#define PV_DECLARE_INSTANCE(T, CODE, NAME) extern template class PvImage<T>;
PV_PIXEL_TYPES(PV_DECLARE_INSTANCE)
#undef PV_DECLARE_INSTANCE

} // namespace pixvat
