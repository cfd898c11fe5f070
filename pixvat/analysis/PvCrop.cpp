// Object boxes and the cropping built on the negative margins of AddBorder.
#include "pixvat/analysis/PvCrop.h"

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImage.h"

#include <algorithm>

namespace pixvat {

namespace {
// Widens [lo, hi] to take in [a, b].
void Grow(int& lo, int& hi, int a, int b) {
    lo = std::min(lo, a);
    hi = std::max(hi, b);
}
} // namespace

void BoundingBox(const PvImageBase& image, int& x1, int& x2, int& y1, int& y2, int& z1, int& z2) {
    // The bounds start inverted, low at the ROI's last index and high at 0. The first object voxel
    // sets both, and an image without one keeps them inverted.
    x1 = int(image.roiWidth) - 1;
    y1 = int(image.roiHeight) - 1;
    z1 = int(image.roiDepth) - 1;
    x2 = y2 = z2 = 0;
    if (image.IsValid()) {
        PvImage<unsigned char> copy;
        // The ROI is scanned through an 8-bit copy, so a voxel counts as object when its value in
        // the copy is non-zero.
        image.SendPixelsTo(copy);
        const unsigned char* p = copy.data;
        for (int z = 0; z < int(copy.depth); ++z)
            for (int y = 0; y < int(copy.height); ++y)
                for (int x = 0; x < int(copy.width); ++x, ++p) {
                    if (*p == 0)
                        continue;
                    Grow(x1, x2, x, x);
                    Grow(y1, y2, y, y);
                    Grow(z1, z2, z, z);
                }
    }
    // The box is found in ROI coordinates and shifted by the ROI's origin. For example, a ROI of
    // width 10 starting at column 4 with no object gives x1 = 13 and x2 = 4.
    x1 += int(image.roiX1);
    x2 += int(image.roiX1);
    y1 += int(image.roiY1);
    y2 += int(image.roiY1);
    z1 += int(image.roiZ1);
    z2 += int(image.roiZ1);
}

namespace {

struct Extent {
    int w, h, d;
};

// False for a box that is one voxel wide or high, inverted, or the whole image.
bool WorthCutting(Extent e, int x1, int x2, int y1, int y2, int z1, int z2) {
    // Only x and y are required to span two voxels; z takes part only in the whole-image test.
    if (x1 >= x2 || y1 >= y2)
        return false;
    return !(x1 == 0 && y1 == 0 && z1 == 0 && x2 == e.w - 1 && y2 == e.h - 1 && z2 == e.d - 1);
}

// Negative margins that leave the box of an image of that extent.
void CutTo(PvImageBase& image, Extent e, int x1, int x2, int y1, int y2, int z1, int z2) {
    // Negative margins strip voxels: with w = 10, x1 = 2 and x2 = 6 the margins are -2 and -3,
    // which leaves the 5 columns 2..6.
    image.AddBorder(-x1, x2 - e.w + 1, -y1, y2 - e.h + 1, -z1, z2 - e.d + 1, true, 0.0f);
}

Extent ExtentOf(const PvImageBase& image) {
    return {int(image.width), int(image.height), int(image.depth)};
}

} // namespace

bool CropToObject(PvImageBase& image) {
    if (!image.IsValid())
        return false;
    // ResetROI comes before BoundingBox, so the box and the extent it is compared with are both
    // taken over the image as reset.
    image.ResetROI();
    int x1, x2, y1, y2, z1, z2;
    BoundingBox(image, x1, x2, y1, y2, z1, z2);
    if (!WorthCutting(ExtentOf(image), x1, x2, y1, y2, z1, z2))
        return false;
    CutTo(image, ExtentOf(image), x1, x2, y1, y2, z1, z2);
    return true;
}

bool AutoRange(const std::vector<PvImageBase*>& images, int& x1, int& x2, int& y1, int& y2, int& z1,
               int& z2) {
    if (images.empty()) {
        PvError("AutoRange", "No images were given!");
        return false;
    }
    const PvImageBase& first = *images.front();
    // Each ROI size is compared with the first's, index 0 included; the error names the index of
    // the first mismatch.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const PvImageBase& image = *images[i];
        if (image.roiWidth != first.roiWidth || image.roiHeight != first.roiHeight ||
            image.roiDepth != first.roiDepth) {
            PvError("AutoRange", "Image %d has a different size!", int(i));
            return false;
        }
    }
    // The union starts from inverted bounds, and Grow widens it by each image's box.
    x1 = y1 = z1 = 100000;
    x2 = y2 = z2 = 0;
    for (const PvImageBase* image : images) {
        int a1, a2, b1, b2, c1, c2;
        BoundingBox(*image, a1, a2, b1, b2, c1, c2);
        Grow(x1, x2, a1, a2);
        Grow(y1, y2, b1, b2);
        Grow(z1, z2, c1, c2);
    }
    return true;
}

bool MultiCrop(const std::vector<PvImageBase*>& images) {
    // A single image takes the one-image path. An empty list goes on to AutoRange, which reports
    // it.
    if (images.size() == 1)
        return CropToObject(*images.front());
    for (PvImageBase* image : images)
        image->ResetROI();
    int x1, x2, y1, y2, z1, z2;
    if (!AutoRange(images, x1, x2, y1, y2, z1, z2))
        return false;
    // The margins come from the first image; the others share its size.
    const Extent first = ExtentOf(*images.front());
    if (!WorthCutting(first, x1, x2, y1, y2, z1, z2))
        return false;
    for (PvImageBase* image : images)
        CutTo(*image, first, x1, x2, y1, y2, z1, z2);
    return true;
}

} // namespace pixvat
