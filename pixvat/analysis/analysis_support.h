// Helpers the analysis operations share: running a template for an image's own pixel type and
// reading a region of interest voxel by voxel as gray values.
#pragma once

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/image/PvPixelCode.h"
#include "pixvat/ops/PvWalk.h"

#include <vector>

namespace pixvat::analysis {

/// Names a pixel type as a value, for the visitor below.
template <class T>
struct TypeTag {
    using type = T;
};

/// Calls f(TypeTag<T>{}) for the image's pixel type; a code outside the ten is fatal under the
/// context ("Unsupported Pixel Format %s!") and f is not called.
template <class F>
void VisitPixelType(const PvImageBase& image, const char* context, F&& f) {
    switch (int(image.pixelCode)) {
#define PV_VISIT_CASE(T, CODE, NAME)                                                               \
    case CODE:                                                                                     \
        f(TypeTag<T>{});                                                                           \
        return;
        PV_PIXEL_TYPES(PV_VISIT_CASE)
#undef PV_VISIT_CASE
    default:
        PvError(context, "Unsupported Pixel Format %s!", PixelTypeName(int(image.pixelCode)));
    }
}

/// The ROI's values in ROI order (x fastest) as GetIntensity gives them: the value of a gray
/// voxel, the intensity of a colour one, rounded to float.
inline std::vector<float> RoiIntensities(const PvImageBase& image, const char* context) {
    std::vector<float> out;
    out.reserve(image.roiVoxels);
    VisitPixelType(image, context, [&](auto tag) {
        using T = typename decltype(tag)::type;
        ForEachVoxel<T>(image, [&](const T& v) { out.push_back(float(detail::Measure(v, 0))); });
    });
    return out;
}

} // namespace pixvat::analysis
