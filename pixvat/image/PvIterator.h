// Voxel iterators over an image's region of interest (ROI) and their counted handle. The
// plain-step PvFastIterator serves contiguous ROIs; PvROIIterator skips the voxels between
// rows and slices. Operations hold either kind through PvIteratorRef.
#pragma once

#include "pixvat/image/PvImageBase.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace pixvat {

template <class ImageRef, class T, class Ptr, class Ref>
struct PvROIIterator;

/// Walks a contiguous ROI from roiBegin to roiEnd by a plain step. ImageRef is a reference
/// to the (possibly const) image; Ptr and Ref the voxel pointer and reference types.
template <class ImageRef, class T, class Ptr, class Ref>
struct PvFastIterator {
    using Image = std::remove_reference_t<ImageRef>;
    using Pointer = Ptr;
    /// The row-by-row kind with the same arguments.
    using ROIKind = PvROIIterator<ImageRef, T, Ptr, Ref>;

    Image* image;
    Ptr current;
    Ptr end;
    std::int32_t refCount = 1;

    /// Positioned at start, or at the ROI start when start is null.
    explicit PvFastIterator(ImageRef img, Ptr start = nullptr)
        : image(&img), current(start ? start : First(img)), end(Last(img)) {}
    virtual ~PvFastIterator() = default;

    /// Back to the ROI start, reading the image's ROI afresh.
    virtual void Reset() {
        current = First(*image);
        end = Last(*image);
    }
    /// Same as Next.
    virtual void operator++(int) { Next(); }
    /// One voxel on; after the last ROI voxel current equals end.
    virtual void Next() { ++current; }
    /// n voxels on, stopping at the end.
    virtual void Advance(std::size_t n) {
        const auto left = static_cast<std::size_t>(end - current);
        current += n < left ? n : left;
    }

    /// The voxel at the position.
    Ref operator*() const { return *current; }

protected:
    static Ptr First(const PvImageBase& img) { return reinterpret_cast<Ptr>(img.roiBegin); }
    static Ptr Last(const PvImageBase& img) { return reinterpret_cast<Ptr>(img.roiEnd); }
};

/// Walks a ROI that is not contiguous, row by row and slice by slice.
template <class ImageRef, class T, class Ptr, class Ref>
struct PvROIIterator : PvFastIterator<ImageRef, T, Ptr, Ref> {
    using Base = PvFastIterator<ImageRef, T, Ptr, Ref>;
    using Base::current;
    using Base::end;
    using Base::image;

    std::size_t width = 0;       ///< image width, voxels
    std::size_t sliceStride = 0; ///< voxels per image slice
    std::size_t roiWidth = 0;    ///< ROI width, voxels
    std::size_t rowSpan = 0;     ///< (roiHeight - 1) x width: first to last ROI row of a slice
    Ptr rowEnd = nullptr;        ///< one past the current row's last ROI voxel
    Ptr sliceEnd = nullptr;      ///< one past the last ROI voxel of the slice's last ROI row

    /// Positioned at start (a ROI voxel or the ROI end), or at the ROI start when null.
    explicit PvROIIterator(ImageRef img, Ptr start = nullptr) : Base(img, start) {
        Init();
        if (!start)
            return;
        int x, y, z;
        img.GetROICoordinates(start, &x, &y, &z);
        if (x < 0 || start == end) {
            current = rowEnd = sliceEnd = end;
            return;
        }
        unsigned char* row =
            img.roiBegin + std::size_t(z) * img.sliceBytes + std::size_t(y) * img.rowBytes;
        rowEnd = reinterpret_cast<Ptr>(row) + roiWidth;
        unsigned char* lastRow = img.roiBegin + std::size_t(z) * img.sliceBytes +
                                 std::size_t(img.roiHeight - 1) * img.rowBytes;
        sliceEnd = reinterpret_cast<Ptr>(lastRow) + roiWidth;
    }

    void Reset() override {
        Base::Reset();
        Init();
    }

    void Next() override {
        ++current;
        if (current < rowEnd)
            return;
        if (rowEnd == end) {
            current = end;
            return;
        }
        NextRow();
    }

    /// n voxels on in ROI order, ending at the ROI end when the ROI is exhausted.
    void Advance(std::size_t n) override {
        while (n > 0) {
            const auto left = static_cast<std::size_t>(rowEnd - current);
            if (n < left) {
                current += n;
                return;
            }
            n -= left;
            if (rowEnd == end) {
                current = end;
                return;
            }
            NextRow();
        }
    }

private:
    void Init() {
        const PvImageBase& img = *image;
        width = img.width;
        sliceStride = img.sliceVoxels;
        roiWidth = img.roiWidth;
        rowSpan = img.roiHeight ? std::size_t(img.roiHeight - 1) * img.width : 0;
        rowEnd = current + roiWidth;
        sliceEnd = rowEnd + rowSpan;
    }

    // To the first voxel of the next ROI row, moving to the next slice after its last row.
    void NextRow() {
        rowEnd += width;
        if (rowEnd > sliceEnd) {
            sliceEnd += sliceStride;
            rowEnd = sliceEnd - rowSpan;
        }
        current = rowEnd - roiWidth;
    }
};

/// Counted handle on an iterator of either kind. Copies share one iterator (moving it
/// through one copy moves it for all); the last handle deletes it.
template <class It>
class PvIteratorRef {
public:
    using Pointer = typename It::Pointer;

    /// Takes over a new iterator with its count of 1.
    explicit PvIteratorRef(It* fresh) : m_it(fresh) {}
    /// A new iterator on the image at start (null: the ROI start), of the kind its ROI needs.
    PvIteratorRef(typename It::Image& img, Pointer start = nullptr)
        : m_it(img.NeedsROIIterator() ? new typename It::ROIKind(img, start) : new It(img, start)) {
    }
    PvIteratorRef(const PvIteratorRef& o) : m_it(o.m_it) {
        if (m_it)
            ++m_it->refCount;
    }
    PvIteratorRef(PvIteratorRef&& o) noexcept : m_it(std::exchange(o.m_it, nullptr)) {}
    PvIteratorRef& operator=(PvIteratorRef o) noexcept {
        std::swap(m_it, o.m_it);
        return *this;
    }
    ~PvIteratorRef() {
        if (m_it && --m_it->refCount == 0)
            delete m_it;
    }

    It* operator->() const { return m_it; }
    It& operator*() const { return *m_it; }
    It* get() const { return m_it; }

private:
    It* m_it;
};

} // namespace pixvat
