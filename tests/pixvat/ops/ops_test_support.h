// Helpers of the image tests: hooks that record reports instead of printing or exiting,
// the list of the ten pixel types for typed tests, and voxel setters that do not use the
// code under test.
#pragma once

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImage.h"

#include <cstdarg>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace pixvat::test {

/// Records warnings and errors as "context|message" while alive; errors do not end the test.
class RecordedReports {
public:
    RecordedReports() : m_warning(PvWarningHook), m_error(PvErrorHook) {
        current() = this;
        PvWarningHook = &Record<false>;
        PvErrorHook = &Record<true>;
    }
    ~RecordedReports() {
        PvWarningHook = m_warning;
        PvErrorHook = m_error;
        current() = nullptr;
    }
    std::vector<std::string> warnings, errors;

private:
    static RecordedReports*& current() {
        static RecordedReports* active = nullptr;
        return active;
    }
    template <bool isError>
    static void Record(const char* context, const char* format, std::va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        std::string line = std::string(context ? context : "") + "|" + text;
        (isError ? current()->errors : current()->warnings).push_back(line);
    }
    PvReportHandler m_warning, m_error;
};

namespace detail {
template <class Tuple>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<std::tuple<First, Rest...>> {
    using type = ::testing::Types<Rest...>;
};
} // namespace detail

#define PV_TEST_TYPE_ENTRY(T, CODE, NAME) , T
/// The ten pixel types, for TYPED_TEST_SUITE.
using AllPixelTypes = detail::DropFirst<std::tuple<void PV_PIXEL_TYPES(PV_TEST_TYPE_ENTRY)>>::type;
#undef PV_TEST_TYPE_ENTRY

/// Voxel at image coordinates, read or written directly through the buffer.
template <class T>
T& At(PvImageBase& image, unsigned x, unsigned y, unsigned z = 0) {
    return reinterpret_cast<T*>(
        image.data)[x + std::size_t(y) * image.width + std::size_t(z) * image.width * image.height];
}

/// A gray value as voxel of type T: colour voxels get it in all three components.
template <class T>
T Gray(double v) {
    if constexpr (PvPixelTraits<T>::isColour) {
        using C = typename PvPixelTraits<T>::Channel;
        T p;
        p.R = p.G = p.B = static_cast<C>(v);
        return p;
    } else {
        return static_cast<T>(v);
    }
}

/// A w x h x 1 image holding the values in storage order.
template <class T>
PvImage<T> MakeImage(unsigned w, unsigned h, const std::vector<double>& values) {
    PvImage<T> image(w, h, 1);
    for (std::size_t i = 0; i < values.size(); ++i)
        reinterpret_cast<T*>(image.data)[i] = Gray<T>(values[i]);
    return image;
}

/// The gray value (R of a colour) of every voxel of the whole image, in storage order.
template <class T>
std::vector<double> Values(const PvImageBase& image) {
    std::vector<double> out;
    for (std::size_t i = 0; i < image.voxelCount; ++i) {
        const T& v = reinterpret_cast<const T*>(image.data)[i];
        if constexpr (PvPixelTraits<T>::isColour)
            out.push_back(double(v.R));
        else
            out.push_back(double(v));
    }
    return out;
}
template <class T>
std::vector<double> Values(const PvImage<T>& image) {
    return Values<T>(static_cast<const PvImageBase&>(image));
}

} // namespace pixvat::test
