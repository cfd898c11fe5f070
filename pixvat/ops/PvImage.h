// The image class template: one concrete image per pixel type, implementing every virtual
// operation of PvImageBase for its element type. Bodies live in PvImage_<family>.inl and are
// instantiated once per type in instances/PvImage_<name>.cpp.
#pragma once

#include "pixvat/image/PvImageBase.h"
#include "pixvat/image/PvIterator.h"
#include "pixvat/image/PvPixelCode.h"

#include <type_traits>

namespace pixvat {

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
    /// w x h x d voxels: adopts buffer (from new unsigned char[]) or allocates zeroed voxels.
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
