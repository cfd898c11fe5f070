// Operations whose bodies are not built yet, and the forms that only forward to another
// form. A pending operation reports through the error hook and changes nothing.

#include "pixvat/image/PvClamp.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/ops/PvImage.h"

namespace pixvat {

namespace detail {
inline void NotSupportedYet(const char* context) {
    PvError(context, "Not supported yet!");
}
} // namespace detail

template <class T>
void PvImage<T>::Negative() {
    detail::NotSupportedYet("PvImage::Negative");
}
template <class T>
PvImageBase* PvImage<T>::Reverse() const {
    detail::NotSupportedYet("PvImage::Reverse");
    return nullptr;
}
template <class T>
void PvImage<T>::operator+=(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::+=");
}
template <class T>
void PvImage<T>::operator+=(float) {
    detail::NotSupportedYet("PvImage::+=");
}
template <class T>
void PvImage<T>::operator-=(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::-=");
}
template <class T>
void PvImage<T>::operator-=(float) {
    detail::NotSupportedYet("PvImage::-=");
}
template <class T>
void PvImage<T>::operator*=(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::*=");
}
template <class T>
void PvImage<T>::operator*=(float) {
    detail::NotSupportedYet("PvImage::*=");
}
template <class T>
void PvImage<T>::operator/=(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::/=");
}
template <class T>
void PvImage<T>::operator/=(float) {
    detail::NotSupportedYet("PvImage::/=");
}
template <class T>
void PvImage<T>::ApplyMask(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::ApplyMask");
}
template <class T>
void PvImage<T>::Diff(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::Diff");
}
template <class T>
void PvImage<T>::Brighter(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::Brighter");
}
template <class T>
void PvImage<T>::Darker(const PvImageBase&, bool) {
    detail::NotSupportedYet("PvImage::Darker");
}
template <class T>
void PvImage<T>::Average(const PvImageBase&, bool) {
    detail::NotSupportedYet("PvImage::Average");
}
template <class T>
void PvImage<T>::Mask(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::Mask");
}
template <class T>
void PvImage<T>::Superimpose(const PvImageBase&) {
    detail::NotSupportedYet("PvImage::Superimpose");
}
template <class T>
void PvImage<T>::Mosaic(const PvImageBase&, unsigned) {
    detail::NotSupportedYet("PvImage::Mosaic");
}
template <class T>
void PvImage<T>::AddBorder(int n, bool fill, float value) {
    AddBorder(n, n, n, n, n, n, fill, value);
}
template <class T>
void PvImage<T>::AddBorder(int, int, int, int, int, int, bool, float) {
    detail::NotSupportedYet("PvImage::AddBorder");
}
template <class T>
void PvImage<T>::AddBorder(int left, int right, int top, int bottom, bool fill, float value) {
    AddBorder(left, right, top, bottom, 0, 0, fill, value);
}
template <class T>
void PvImage<T>::AddBorder2D(int n, bool fill, float value) {
    AddBorder(n, n, n, n, 0, 0, fill, value);
}
template <class T>
void PvImage<T>::Mirror() {
    detail::NotSupportedYet("PvImage::Mirror");
}
template <class T>
void PvImage<T>::Flip() {
    detail::NotSupportedYet("PvImage::Flip");
}
template <class T>
void PvImage<T>::Rotate(float, bool) {
    detail::NotSupportedYet("PvImage::Rotate");
}
template <class T>
void PvImage<T>::Scale(float factor) {
    int d = TruncTo<int>(double(depth) * factor);
    if (d == 0)
        d = 1;
    Scale(TruncTo<int>(double(width) * factor), TruncTo<int>(double(height) * factor), d);
}
template <class T>
void PvImage<T>::Scale(int, int, int) {
    detail::NotSupportedYet("PvImage::Scale");
}
template <class T>
void PvImage<T>::Isotropic(PvImageBase&) {
    detail::NotSupportedYet("PvImage::Isotropic");
}
template <class T>
double PvImage<T>::GetIntensity(int x, int y, int z) const {
    return IGetIntensity(x + int(roiX1), y + int(roiY1), z + int(roiZ1));
}
template <class T>
PvRGB<float> PvImage<T>::GetRGBIntensity(int x, int y, int z) const {
    return IGetRGBIntensity(x + int(roiX1), y + int(roiY1), z + int(roiZ1));
}
template <class T>
void PvImage<T>::SetIntensity(PvRGB<float> value, int x, int y, int z) {
    ISetIntensity(value, x + int(roiX1), y + int(roiY1), z + int(roiZ1));
}
template <class T>
double PvImage<T>::IGetIntensity(int, int, int) const {
    detail::NotSupportedYet("PvImage::IGetIntensity");
    return 0.0;
}
template <class T>
PvRGB<float> PvImage<T>::IGetRGBIntensity(int, int, int) const {
    detail::NotSupportedYet("PvImage::IGetRGBIntensity");
    return PvRGB<float>();
}
template <class T>
void PvImage<T>::ISetIntensity(PvRGB<float>, int, int, int) {
    detail::NotSupportedYet("PvImage::ISetIntensity");
}
template <class T>
double PvImage<T>::IGetInterpolatedIntensity(float, float, float) const {
    detail::NotSupportedYet("PvImage::IGetInterpolatedIntensity");
    return 0.0;
}
template <class T>
void PvImage<T>::AddUniformNoise(float, float) {
    detail::NotSupportedYet("PvImage::AddUniformNoise");
}
template <class T>
void PvImage<T>::AddGaussianNoise(float, float) {
    detail::NotSupportedYet("PvImage::AddGaussianNoise");
}
template <class T>
void PvImage<T>::AddRicianNoise(float) {
    detail::NotSupportedYet("PvImage::AddRicianNoise");
}
template <class T>
void PvImage<T>::MedianFilter(int) {
    detail::NotSupportedYet("PvImage::MedianFilter");
}
template <class T>
void PvImage<T>::GetOutline(PvImageBase&) const {
    detail::NotSupportedYet("PvImage::GetOutline");
}

} // namespace pixvat
