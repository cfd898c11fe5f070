// The abstract image: one voxel buffer of width x height x depth voxels of one pixel code, a
// region of interest (ROI) inside it, voxel size, background value and display range, and the
// virtual operations that PvImage<T> implements per pixel type.
#pragma once

#include "pixvat/image/PvPixelCode.h"
#include "pixvat/image/PvRGB.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixvat {

/// Three signed integers x, y, z.
struct PvPoint3 {
    std::int32_t x = 0, y = 0, z = 0;
    PvPoint3() = default;
    PvPoint3(std::int32_t px, std::int32_t py, std::int32_t pz) : x(px), y(py), z(pz) {}
};

/// One contiguous stretch of ROI voxels: its first byte and its voxel count.
struct PvSpan {
    unsigned char* begin = nullptr;
    std::size_t voxels = 0;
};

/// Walks an image's ROI as contiguous stretches in storage order (x, then y, then z), one row
/// at a time, or one slice or the whole ROI at once where those are contiguous.
class PvSpanCursor {
public:
    explicit PvSpanCursor(const class PvImageBase& image);
    /// The next stretch, or false when the ROI is exhausted.
    bool Next(PvSpan& span);

private:
    unsigned char* m_row = nullptr;
    std::size_t m_rowVoxels = 0; // voxels per stretch
    std::size_t m_rowStep = 0;   // bytes from one stretch to the next within a slice
    std::size_t m_sliceStep = 0; // bytes from one slice's first stretch to the next's
    std::size_t m_rowsPerSlice = 0, m_slices = 0, m_rowIndex = 0, m_sliceIndex = 0;
    unsigned char* m_sliceStart = nullptr;
};

/// Gives the memory of an image spent on its write (spentOnWrite) back as its writer gets
/// through it, a huge page at a time; does nothing for an image that is not spent.
class PvSpentMemory {
public:
    explicit PvSpentMemory(const class PvImageBase& image);
    /// Nothing before `done`, inside the image's buffer, is read again.
    void DoneUpTo(const unsigned char* done);

private:
    const unsigned char* m_buffer = nullptr; // null: not spent
    const unsigned char* m_released = nullptr;
};

/// The abstract image. Fields are public: readers, writers and the per-type operations read
/// and set them directly. Sizes and counts in voxels or bytes are 64-bit.
class PvImageBase {
public:
    static constexpr unsigned kMagic = 123456789;

    unsigned magic = kMagic;
    unsigned char* data = nullptr;    ///< voxel buffer, owned; null when nothing is allocated
    unsigned char* dataEnd = nullptr; ///< one past the buffer's last byte
    unsigned roiX1 = 0, roiY1 = 0, roiZ1 = 0, roiX2 = 0, roiY2 = 0, roiZ2 = 0; ///< inclusive
    unsigned roiWidth = 0, roiHeight = 0, roiDepth = 0;
    unsigned char* roiBegin = nullptr; ///< voxel (roiX1, roiY1, roiZ1)
    unsigned char* roiEnd = nullptr;   ///< one past the last byte of voxel (roiX2, roiY2, roiZ2)
    std::size_t roiSliceVoxels = 0, roiVoxels = 0, roiRowBytes = 0, roiSliceBytes = 0;
    unsigned width = 0, height = 0, depth = 0;
    std::size_t sliceVoxels = 0, voxelCount = 0, rowBytes = 0, sliceBytes = 0;
    unsigned pixelCode = 0;
    unsigned bytesPerVoxel = 0;
    float voxelSizeX = 1.0f, voxelSizeY = 1.0f, voxelSizeZ = 1.0f;
    float background = 0.0f;
    float displayLow = -1.0f, displayHigh = -1.0f; ///< equal values: no display range set
    /// Set by the image's owner when nothing reads its voxels after the next write to a file:
    /// the writer may then give their memory back as the file takes them, and any later
    /// access to them faults.
    bool spentOnWrite = false;

    /// An empty image of the code: no buffer, sizes 0.
    explicit PvImageBase(int code);
    /// An image of w x h x d voxels: adopts buffer (from PvNewBuffer) or allocates a zeroed
    /// one.
    PvImageBase(unsigned w, unsigned h, unsigned d, unsigned char* buffer, int code);
    /// A copy of the source's ROI as a whole image, with its voxel size, background and
    /// display range; an invalid source gives an empty image of the source's code.
    PvImageBase(const PvImageBase& source);
    /// Frees the buffer.
    virtual ~PvImageBase();

    /// Assigns the source's ROI as the whole image (with voxel size, background and display
    /// range). A code other than 0 that differs from the source's is fatal ("Image =").
    PvImageBase& operator=(const PvImageBase& source);

    /// True when constructed and holding a buffer.
    bool IsValid() const { return magic == kMagic && data != nullptr; }

    /// Gives the image w x h x d voxels: adopts buffer (from PvNewBuffer, freed here even on
    /// failure) or allocates zeroed bytes through PvNewBuffer, resets the
    /// ROI to the whole image. Zero or overflowing sizes are fatal ("ImageBase Allocate"),
    /// returning false. Voxel size, background and display range stay.
    bool Allocate(unsigned w, unsigned h, unsigned d, unsigned char* buffer = nullptr);
    /// Sets the inclusive ROI bounds (note the order: x1, x2, y1, y2, z1, z2). A first bound
    /// outside the image becomes 0, a last bound the extent - 1; reversed bounds are swapped.
    bool SetROI(unsigned x1, unsigned x2, unsigned y1, unsigned y2, unsigned z1, unsigned z2);
    /// Sets the ROI to the whole image.
    void ResetROI();
    /// ROI-relative coordinates of the voxel at p (negative ones become 0); -1 each when p
    /// lies outside the buffer.
    void GetROICoordinates(const void* p, int* x, int* y, int* z) const;
    /// Reallocates (zeroed, whole-image ROI) only when the size differs.
    void Resize(unsigned w, unsigned h, unsigned d);
    /// Copies the source's ROI into this ROI at the ROI-relative position, cut to fit. Warns
    /// ("PvImageBase::Replace") on another pixel code or a position outside the ROI.
    void Replace(const PvImageBase& source, unsigned x, unsigned y, unsigned z);
    /// A Windows BITMAPINFOHEADER (40 bytes, little-endian) for the ROI, top-down, followed by
    /// a 256-entry gray palette for gray images (1064 bytes); 24 bits for colour (40 bytes).
    bool MakeDIBHeader(std::vector<unsigned char>& out) const;
    /// Conversion range of the image's pixel code (colour: per component).
    double TypeMax() const { return PvTypeMax(int(pixelCode)); }
    double TypeMin() const { return PvTypeMin(int(pixelCode)); }
    /// Address of the voxel at image coordinates; no bounds check.
    unsigned char* VoxelAddress(int x, int y, int z) const;
    /// True when the ROI is not one contiguous stretch walkable by a plain step: narrower
    /// than the image, or of full width with fewer rows than the image and several slices.
    bool NeedsROIIterator() const {
        return roiWidth != width || (roiHeight != height && roiDepth != 1);
    }
    /// True when a display range is set (its two ends differ).
    bool HasDisplayRange() const { return displayLow != displayHigh; }

    // Virtual operations, one body per pixel type in PvImage<T>. Coordinates of the
    // non-I accessors are ROI-relative, those of the I accessors whole-image.

    /// ROI converted into the destination's pixel type, values clamped to its range.
    virtual void SendPixelsTo(PvImageBase& dst) const = 0;
    /// ROI mapped through a linear window into [outLow, outHigh]; (0, 0) is the default range.
    virtual void CopyPixelsTo(PvImageBase& dst, float outLow, float outHigh) const = 0;
    /// Negative of every ROI voxel, in place.
    virtual void Negative() = 0;
    /// New float (colour float) image of 1 / v; the caller owns it.
    virtual PvImageBase* Reverse() const = 0;
    /// Adds another image voxel by voxel.
    virtual void operator+=(const PvImageBase& other) = 0;
    /// Adds a value.
    virtual void operator+=(float value) = 0;
    /// Subtracts another image.
    virtual void operator-=(const PvImageBase& other) = 0;
    /// Subtracts a value.
    virtual void operator-=(float value) = 0;
    /// Multiplies by another image.
    virtual void operator*=(const PvImageBase& other) = 0;
    /// Multiplies by a value.
    virtual void operator*=(float value) = 0;
    /// Divides by another image.
    virtual void operator/=(const PvImageBase& other) = 0;
    /// Divides by a value.
    virtual void operator/=(float value) = 0;
    /// Zero where the mask is 0.
    virtual void ApplyMask(const PvImageBase& mask) = 0;
    /// Absolute difference.
    virtual void Diff(const PvImageBase& other) = 0;
    /// Voxel-wise maximum.
    virtual void Brighter(const PvImageBase& other) = 0;
    /// Voxel-wise minimum.
    virtual void Darker(const PvImageBase& other, bool skipZero) = 0;
    /// Voxel-wise mean.
    virtual void Average(const PvImageBase& other, bool skipZero) = 0;
    /// Zero where the other image is 0.
    virtual void Mask(const PvImageBase& other) = 0;
    /// Nonzero voxels of the other image replace this image's.
    virtual void Superimpose(const PvImageBase& other) = 0;
    /// Checkerboard of the two images in blocks of the given side.
    virtual void Mosaic(const PvImageBase& other, unsigned block) = 0;
    /// Smallest and largest ROI value (colour: channel 1-3 or intensity); 0 and 0 when none.
    virtual void GetMinMax(float* min, float* max, bool excludeBackground, int channel) const = 0;
    /// Smallest ROI value; both arguments are ignored.
    virtual float GetMin(bool, int) const = 0;
    /// Largest ROI value; both arguments are ignored.
    virtual float GetMax(bool, int) const = 0;
    /// Mean and population standard deviation; returns the number of voxels used.
    virtual std::size_t GetMeanStdDev(float* mean, float* sd, bool excludeBackground,
                                      int channel) const = 0;
    /// Histogram of the ROI into binCount counters; min = max = 0 chooses the range.
    virtual void GetHistogram(unsigned* bins, unsigned binCount, bool excludeBackground,
                              int channel, float min, float max) const = 0;
    /// Centre of the voxels greater than 0, ROI-relative; the ROI centre when there are none.
    virtual void GetCentroid(int* x, int* y, int* z) const = 0;
    /// n voxels on all six sides.
    virtual void AddBorder(int n, bool fill, float value) = 0;
    /// Six margins; negative ones crop.
    virtual void AddBorder(int left, int right, int top, int bottom, int front, int back, bool fill,
                           float value) = 0;
    /// Four in-plane margins.
    virtual void AddBorder(int left, int right, int top, int bottom, bool fill, float value) = 0;
    /// n voxels on the four in-plane sides.
    virtual void AddBorder2D(int n, bool fill, float value) = 0;
    /// Left-right reversal of the ROI.
    virtual void Mirror() = 0;
    /// Top-bottom reversal of the ROI.
    virtual void Flip() = 0;
    /// Clockwise rotation of every ROI slice, in degrees.
    virtual void Rotate(float degrees, bool keepSize) = 0;
    /// Resample by one factor.
    virtual void Scale(float factor) = 0;
    /// Resample to a size (depth -1 keeps the depth).
    virtual void Scale(int width, int height, int depth) = 0;
    /// Resample to voxel size 1 into the destination (which may be this image).
    virtual void Isotropic(PvImageBase& dst) = 0;
    /// Value at ROI coordinates (colour: intensity).
    virtual double GetIntensity(int x, int y, int z) const = 0;
    /// Value at ROI coordinates as a colour.
    virtual PvRGB<float> GetRGBIntensity(int x, int y, int z) const = 0;
    /// Writes one voxel at ROI coordinates.
    virtual void SetIntensity(PvRGB<float> value, int x, int y, int z) = 0;
    /// Value at image coordinates (colour: intensity).
    virtual double IGetIntensity(int x, int y, int z) const = 0;
    /// Value at image coordinates as a colour.
    virtual PvRGB<float> IGetRGBIntensity(int x, int y, int z) const = 0;
    /// Writes one voxel at image coordinates.
    virtual void ISetIntensity(PvRGB<float> value, int x, int y, int z) = 0;
    /// Value at fractional image coordinates.
    virtual double IGetInterpolatedIntensity(float x, float y, float z) const = 0;
    /// Uniform noise in [low, high].
    virtual void AddUniformNoise(float low, float high) = 0;
    /// Gaussian noise.
    virtual void AddGaussianNoise(float mean, float sigma) = 0;
    /// Rician noise.
    virtual void AddRicianNoise(float sigma) = 0;
    /// In-plane median filter of side 2 radius + 1.
    virtual void MedianFilter(int radius) = 0;
    /// Sets the display range from a contrast and brightness pair.
    virtual void SetContrast(float contrast, float brightness) = 0;
    /// The pair that clips 0.2 % of the voxels at each end of the value range.
    virtual void GetAutoContrast(float* contrast, float* brightness) const = 0;
    /// Remaps the voxel values for a contrast and brightness pair.
    virtual void ApplyContrast(float contrast, float brightness) = 0;
    /// Outline of the nonzero voxels into an unsigned char image.
    virtual void GetOutline(PvImageBase& out) const = 0;

private:
    void Release();
    void SetSizes(unsigned w, unsigned h, unsigned d);
    static void CopyROI(const PvImageBase& source, unsigned char* to);
    void CopyAttributes(const PvImageBase& source);
};

/// Product of sizes, or false when it overflows 64 bits.
bool PvCheckedMul(std::size_t a, std::size_t b, std::size_t& out);

} // namespace pixvat
