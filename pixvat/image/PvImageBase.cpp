// The abstract image: allocation, region of interest, copies, block replacement and the
// bitmap header of the BMP writer.
#include "pixvat/image/PvImageBase.h"

#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>
#include <cstring>

namespace pixvat {

// __builtin_mul_overflow returns true on overflow. The result is true only when `out` holds the
// exact product.
bool PvCheckedMul(std::size_t a, std::size_t b, std::size_t& out) {
    return !__builtin_mul_overflow(a, b, &out);
}

// For an image not flagged spentOnWrite the buffer is null, and DoneUpTo does nothing. Releasing
// starts at the buffer's first byte.
PvSpentMemory::PvSpentMemory(const PvImageBase& image)
    : m_buffer(image.spentOnWrite ? image.data : nullptr), m_released(m_buffer) {}

// PvReleaseSpent returns where the next release must begin. Keeping that position means pages
// already given back are never passed again, and a partial page waits for a later call.
void PvSpentMemory::DoneUpTo(const unsigned char* done) {
    if (m_buffer)
        m_released = PvReleaseSpent(m_buffer, m_released, done);
}

// An image with no data or an empty ROI returns before any count is set. Otherwise one of three
// layouts is chosen. For example, a 100-wide ROI of 100 x 10 x 3 in a 50-high image gives 3 spans
// of 1000 voxels, each sliceBytes apart.
PvSpanCursor::PvSpanCursor(const PvImageBase& image) {
    if (!image.data || image.roiVoxels == 0)
        return;
    m_sliceStart = image.roiBegin;
    m_sliceStep = image.sliceBytes;
    if (!image.NeedsROIIterator()) {
        // Full rows and either full slices or a single slice: one stretch.
        m_rowVoxels = image.roiVoxels;
        m_rowsPerSlice = 1;
        m_slices = 1;
    } else if (image.roiWidth == image.width) {
        // Full rows, some rows per slice: one stretch per slice.
        m_rowVoxels = image.roiSliceVoxels;
        m_rowsPerSlice = 1;
        m_slices = image.roiDepth;
    } else {
        // For partial rows there is one span per ROI row, rowBytes apart within a slice. m_rowStep
        // is set only here; in the other layouts m_rowsPerSlice is 1, so m_row never advances by
        // it.
        m_rowVoxels = image.roiWidth;
        m_rowStep = image.rowBytes;
        m_rowsPerSlice = image.roiHeight;
        m_slices = image.roiDepth;
    }
    m_row = m_sliceStart;
}

// Hands out the current span and then advances. For an ROI of 2 rows by 2 slices the spans start
// at roiBegin, +rowBytes, +sliceBytes and +sliceBytes+rowBytes; the fifth call returns false.
bool PvSpanCursor::Next(PvSpan& span) {
    if (m_sliceIndex >= m_slices)
        return false;
    span.begin = m_row;
    span.voxels = m_rowVoxels;
    if (++m_rowIndex < m_rowsPerSlice) {
        m_row += m_rowStep;
    } else {
        m_rowIndex = 0;
        if (++m_sliceIndex < m_slices) {
            m_sliceStart += m_sliceStep;
            m_row = m_sliceStart;
        }
    }
    return true;
}

// A code whose byte count is 0 is reported as unsupported by Allocate, not here.
PvImageBase::PvImageBase(int code)
    : pixelCode(unsigned(code)), bytesPerVoxel(PvBytesPerVoxel(code)) {}

PvImageBase::PvImageBase(unsigned w, unsigned h, unsigned d, unsigned char* buffer, int code)
    : PvImageBase(code) {
    // A given buffer is adopted when Allocate succeeds and freed when it fails.
    Allocate(w, h, d, buffer);
}

// Copies only the source's ROI, so the copy's full extent equals that ROI. An invalid source, or a
// failed allocation, leaves an empty image that keeps the source's pixel code, with no attributes
// copied.
PvImageBase::PvImageBase(const PvImageBase& source)
    : pixelCode(source.pixelCode), bytesPerVoxel(source.bytesPerVoxel) {
    if (!source.IsValid())
        return;
    if (!Allocate(source.roiWidth, source.roiHeight, source.roiDepth, nullptr))
        return;
    CopyROI(source, data);
    CopyAttributes(source);
}

void PvImageBase::CopyAttributes(const PvImageBase& source) {
    voxelSizeX = source.voxelSizeX;
    voxelSizeY = source.voxelSizeY;
    voxelSizeZ = source.voxelSizeZ;
    background = source.background;
    displayLow = source.displayLow;
    displayHigh = source.displayHigh;
}

PvImageBase::~PvImageBase() {
    Release();
    pixelCode = 0;
    bytesPerVoxel = 0;
}

// Resets every geometry and ROI field to zero, but leaves the pixel code, voxel sizes, background
// and display range as they are.
void PvImageBase::Release() {
    PvFreeBuffer(data);
    data = dataEnd = roiBegin = roiEnd = nullptr;
    width = height = depth = 0;
    sliceVoxels = voxelCount = rowBytes = sliceBytes = 0;
    roiX1 = roiY1 = roiZ1 = roiX2 = roiY2 = roiZ2 = 0;
    roiWidth = roiHeight = roiDepth = 0;
    roiSliceVoxels = roiVoxels = roiRowBytes = roiSliceBytes = 0;
}

// Packs the ROI rows back to back into `to`, which must hold roiVoxels * bytesPerVoxel bytes. The
// source is stepped by its full rowBytes and sliceBytes.
void PvImageBase::CopyROI(const PvImageBase& source, unsigned char* to) {
    const unsigned char* slice = source.roiBegin;
    for (unsigned z = 0; z < source.roiDepth; ++z, slice += source.sliceBytes) {
        const unsigned char* row = slice;
        for (unsigned y = 0; y < source.roiHeight; ++y, row += source.rowBytes) {
            std::memcpy(to, row, source.roiRowBytes);
            to += source.roiRowBytes;
        }
    }
}

// An empty image (code 0) takes on the source's code. A different code, or an invalid source,
// leaves this image unchanged.
PvImageBase& PvImageBase::operator=(const PvImageBase& source) {
    if (pixelCode != 0 && pixelCode != source.pixelCode) {
        PvError("Image =", "The pixel type is unmatched!");
        return *this;
    }
    if (!source.IsValid())
        return *this;
    if (pixelCode == 0) {
        pixelCode = source.pixelCode;
        bytesPerVoxel = source.bytesPerVoxel;
    }
    // Copy into a fresh buffer first: the source may be this image or share its buffer.
    unsigned char* buffer =
        PvNewBuffer(source.roiVoxels * source.bytesPerVoxel, PvBufferStart::Undefined);
    CopyROI(source, buffer);
    // Allocate leaves the attributes alone, so the source's are still there to copy.
    if (Allocate(source.roiWidth, source.roiHeight, source.roiDepth, buffer))
        CopyAttributes(source);
    return *this;
}

// Each product is checked for overflow, and the total is held to PTRDIFF_MAX so that VoxelAddress
// offsets fit in ptrdiff_t. For example, 0 x 10 x 10 reports a zero size, while a nonzero size
// with bytesPerVoxel 0 reports an unsupported format.
bool PvImageBase::Allocate(unsigned w, unsigned h, unsigned d, unsigned char* buffer) {
    std::size_t slice = 0, count = 0, bytes = 0;
    const bool fits = PvCheckedMul(w, h, slice) && PvCheckedMul(slice, d, count) &&
                      PvCheckedMul(count, bytesPerVoxel, bytes) &&
                      bytes <= std::size_t(PTRDIFF_MAX);
    if (count == 0 && fits) {
        // On failure a passed buffer is freed unless it is the image's own. The caller therefore
        // never keeps it, and the image keeps its previous data.
        if (buffer != data)
            PvFreeBuffer(buffer);
        PvError("ImageBase Allocate", "Zero size given! (%d x %d x %d)", int(w), int(h), int(d));
        return false;
    }
    if (!fits || bytes == 0) {
        if (buffer != data)
            PvFreeBuffer(buffer);
        if (bytesPerVoxel == 0)
            PvError("ImageBase Allocate", "Unsupported pixel format %d!", int(pixelCode));
        else
            PvError("ImageBase Allocate", "Image too large! (%u x %u x %u)", w, h, d);
        return false;
    }
    // When `buffer` is already `data`, Release is skipped so that the buffer survives; its
    // geometry is overwritten below. A buffer allocated here starts zeroed.
    if (buffer != data)
        Release();
    data = buffer ? buffer : PvNewBuffer(bytes, PvBufferStart::Zero);
    width = w;
    height = h;
    depth = d;
    sliceVoxels = slice;
    voxelCount = count;
    rowBytes = std::size_t(w) * bytesPerVoxel;
    sliceBytes = slice * bytesPerVoxel;
    dataEnd = data + bytes;
    SetROI(0, w - 1, 0, h - 1, 0, d - 1);
    return true;
}

// Each axis is clamped: a start at or past the extent becomes 0, an end past it becomes extent -
// 1, and reversed bounds are swapped. With width 10, (12, 3) gives 0 .. 3 and (7, 2) gives 2 .. 7.
bool PvImageBase::SetROI(unsigned x1, unsigned x2, unsigned y1, unsigned y2, unsigned z1,
                         unsigned z2) {
    // An image without data gets an empty ROI whose pointers both equal `data`.
    if (!data || width == 0 || height == 0 || depth == 0) {
        roiX1 = roiY1 = roiZ1 = roiX2 = roiY2 = roiZ2 = 0;
        roiWidth = roiHeight = roiDepth = 0;
        roiBegin = roiEnd = data;
        roiSliceVoxels = roiVoxels = roiRowBytes = roiSliceBytes = 0;
        return true;
    }
    auto fit = [](unsigned& lo, unsigned& hi, unsigned extent) {
        if (lo >= extent)
            lo = 0;
        if (hi >= extent)
            hi = extent - 1;
        if (lo > hi)
            std::swap(lo, hi);
    };
    fit(x1, x2, width);
    fit(y1, y2, height);
    fit(z1, z2, depth);
    roiX1 = x1;
    roiX2 = x2;
    roiY1 = y1;
    roiY2 = y2;
    roiZ1 = z1;
    roiZ2 = z2;
    roiWidth = x2 - x1 + 1;
    roiHeight = y2 - y1 + 1;
    roiDepth = z2 - z1 + 1;
    roiBegin = VoxelAddress(int(x1), int(y1), int(z1));
    // roiEnd lies one voxel past the ROI's last voxel, not past the end of its last full row.
    roiEnd = VoxelAddress(int(x2), int(y2), int(z2)) + bytesPerVoxel;
    roiSliceVoxels = std::size_t(roiWidth) * roiHeight;
    roiVoxels = roiSliceVoxels * roiDepth;
    roiRowBytes = std::size_t(roiWidth) * bytesPerVoxel;
    roiSliceBytes = roiSliceVoxels * bytesPerVoxel;
    return true;
}

void PvImageBase::ResetROI() {
    if (width && height && depth)
        SetROI(0, width - 1, 0, height - 1, 0, depth - 1);
    else
        SetROI(0, 0, 0, 0, 0, 0);
}

// A pointer outside the buffer gives -1 on every axis. The coordinates are relative to the ROI
// origin, and a negative result clamps to 0. For example, with 4-byte voxels and roiX1 3, byte 8
// of a row gives 2 - 3, which becomes 0.
void PvImageBase::GetROICoordinates(const void* p, int* x, int* y, int* z) const {
    const auto* q = static_cast<const unsigned char*>(p);
    if (!data || q < data || q >= dataEnd) {
        *x = *y = *z = -1;
        return;
    }
    const std::size_t o = std::size_t(q - data);
    const auto clampNonNegative = [](long long v) { return v < 0 ? 0 : int(v); };
    *z = clampNonNegative((long long)(o / sliceBytes) - roiZ1);
    *y = clampNonNegative((long long)((o % sliceBytes) / rowBytes) - roiY1);
    *x = clampNonNegative((long long)((o % rowBytes) / bytesPerVoxel) - roiX1);
}

// Only a change of size reallocates, and the new buffer starts zeroed. Keeping the same size
// leaves the data and the ROI untouched.
void PvImageBase::Resize(unsigned w, unsigned h, unsigned d) {
    if (w != width || h != height || d != depth)
        Allocate(w, h, d, nullptr);
}

// x, y and z are relative to this image's ROI, and the block is clipped to fit inside it. For
// example, an ROI 10 wide with x 8 and a source ROI 5 wide copies 2 voxels per row.
void PvImageBase::Replace(const PvImageBase& source, unsigned x, unsigned y, unsigned z) {
    if (!source.IsValid() || !IsValid())
        return;
    if (source.pixelCode != pixelCode) {
        PvWarning("PvImageBase::Replace", "Pixel formats are different! Nothing to do.");
        return;
    }
    if (x >= roiWidth || y >= roiHeight || z >= roiDepth) {
        PvWarning("PvImageBase::Replace", "Out of range!");
        return;
    }
    const unsigned bw = std::min(source.roiWidth, roiWidth - x);
    const unsigned bh = std::min(source.roiHeight, roiHeight - y);
    const unsigned bd = std::min(source.roiDepth, roiDepth - z);
    const std::size_t rowCopy = std::size_t(bw) * bytesPerVoxel;
    for (unsigned k = 0; k < bd; ++k) {
        const unsigned char* from = source.roiBegin + k * source.sliceBytes;
        unsigned char* to =
            roiBegin + (z + k) * sliceBytes + (std::size_t(y) * width + x) * bytesPerVoxel;
        for (unsigned j = 0; j < bh; ++j) {
            // memmove: a block pasted into its own image may overlap itself.
            std::memmove(to, from, rowCopy);
            from += source.rowBytes;
            to += rowBytes;
        }
    }
}

namespace {
// Writes the bytes lowest first by shifting, whatever the host's byte order.
void PutLE16(std::vector<unsigned char>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<unsigned char>(v);
    out[at + 1] = static_cast<unsigned char>(v >> 8);
}
void PutLE32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
} // namespace

// Grey images get a 256-entry grey palette after the 40-byte header; colour images get none. The
// negative height marks rows as stored top-down: a height of 480 is written as 0xFFFFFE20.
// Compression and image size stay 0, and the reserved palette bytes stay 0 from assign.
bool PvImageBase::MakeDIBHeader(std::vector<unsigned char>& out) const {
    // BITMAPINFOHEADER: size 0, width 4, height 8, planes 12, bit count 14, compression 16,
    // image size 20, x and y pixels per metre 24 and 28, colours used 32, important 36.
    const bool colour = PvIsColourCode(int(pixelCode));
    out.assign(colour ? 40 : 40 + 256 * 4, 0);
    PutLE32(out, 0, 40);
    PutLE32(out, 4, roiWidth);
    PutLE32(out, 8, static_cast<std::uint32_t>(-static_cast<std::int64_t>(roiHeight)));
    PutLE16(out, 12, 1);
    PutLE16(out, 14, colour ? 24 : 8);
    PutLE32(out, 24, 3150);
    PutLE32(out, 28, 3150);
    if (!colour) {
        PutLE32(out, 32, 256);
        PutLE32(out, 36, 256);
        for (unsigned i = 0; i < 256; ++i) {
            // Palette entries are blue, green, red, reserved.
            out[40 + 4 * i] = out[41 + 4 * i] = out[42 + 4 * i] = static_cast<unsigned char>(i);
        }
    }
    return true;
}

// Coordinates are absolute, not relative to the ROI, and are not checked. For example, (2, 1, 0)
// in a 10-wide image of 4-byte voxels lies at (2 + 10) * 4 = 48.
unsigned char* PvImageBase::VoxelAddress(int x, int y, int z) const {
    const std::ptrdiff_t offset = (std::ptrdiff_t(x) + std::ptrdiff_t(y) * width) * bytesPerVoxel +
                                  std::ptrdiff_t(z) * std::ptrdiff_t(sliceBytes);
    return data + offset;
}

} // namespace pixvat
