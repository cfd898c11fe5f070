// The five atlas settings in the per-user settings store.
#include "skarp/AtlasSettings.h"

#include "platform/Platform.h"
#include "skarp/atlas_numbers.h"

#include <cmath>
#include <limits>

namespace skarp {

namespace {

// Section name under the program title for every key read or written here; the readers and
// storeAtlasSettings must use the same one to see each other's values.
constexpr std::string_view kSection = "Settings";

// A missing key comes back as the empty default handed to settingGet, so the parsers below decide
// what that text means.
std::string stored(std::string_view title, std::string_view key) {
    return platform::current().settingGet(title, kSection, key, "");
}

/// A distance within the 32-bit float range: larger numbers become the largest float.
double boundedDistance(double value) {
    // NaN becomes 0, and anything past the float range is clamped to it, e.g. 1e40 gives about
    // 3.4e38 and -1e40 gives about -3.4e38.
    const double top = std::numeric_limits<float>::max();
    if (std::isnan(value))
        return 0;
    return std::min(std::max(value, -top), top);
}

} // namespace

std::int16_t readAtlasSetting(std::string_view title, std::string_view key, std::int16_t fallback) {
    const auto value = leadingNumber(stored(title, key));
    if (!value)
        return fallback;
    // Rounding comes before the range test, so "32767.4" gives 32767 and is kept, while "40000"
    // gives the fallback.
    const std::int32_t whole = roundLong(*value);
    if (!std::isfinite(*value) || whole < std::numeric_limits<std::int16_t>::min() ||
        whole > std::numeric_limits<std::int16_t>::max())
        return fallback;
    return static_cast<std::int16_t>(whole);
}

float readMergeDist(std::string_view title, float fallback) {
    const auto value = leadingNumber(stored(title, "MergeDist"));
    // An infinite stored value gives the fallback, but a finite one past the float range is
    // clamped instead, e.g. "1e300" gives the largest float.
    if (!value || !std::isfinite(*value))
        return fallback;
    return static_cast<float>(boundedDistance(*value));
}

AtlasSettings readAtlasSettings(std::string_view title, const AtlasSettings& defaults) {
    AtlasSettings s;
    s.FlipU = readAtlasSetting(title, "FlipU", defaults.FlipU);
    s.FlipV = readAtlasSetting(title, "FlipV", defaults.FlipV);
    s.Shade = readAtlasSetting(title, "Shade", defaults.Shade);
    s.Merge = readAtlasSetting(title, "Merge", defaults.Merge);
    s.MergeDist = readMergeDist(title, defaults.MergeDist);
    return s;
}

void storeAtlasSettings(std::string_view title, const AtlasSettings& values,
                        std::string_view mergeDistText) {
    auto& p = platform::current();
    // std::to_string writes plain decimal with a minus sign when negative, e.g. 1 gives "1" and -2
    // gives "-2".
    p.settingSet(title, kSection, "FlipU", std::to_string(values.FlipU));
    p.settingSet(title, kSection, "FlipV", std::to_string(values.FlipV));
    p.settingSet(title, kSection, "Shade", std::to_string(values.Shade));
    p.settingSet(title, kSection, "Merge", std::to_string(values.Merge));
    // The distance is written from the caller's text, not from values.MergeDist, so the caller
    // decides its formatting.
    p.settingSet(title, kSection, "MergeDist", mergeDistText);
}

std::string normaliseMergeDist(std::string_view text) {
    // The "0" in front turns a leading sign into the end of the number, so the distance can
    // never be negative.
    const auto value = leadingNumber(joined({"0", text}));
    // When no number is read, value_or gives 0, so the result is then "0".
    return formatDouble(boundedDistance(value.value_or(0)));
}

float mergeDistValue(std::string_view text) {
    // No "0" is put in front here, so a text that starts with a minus sign stays negative.
    return static_cast<float>(boundedDistance(leadingNumber(text).value_or(0)));
}

std::string mergeDistText(float value) {
    return formatSingle(value);
}

} // namespace skarp
