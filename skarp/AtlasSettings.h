// The five atlas settings (mirror U and V, shading, vertex merging and its distance), read
// from and stored in the per-user settings store under a program's title, section "Settings".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skarp {

/// The setting variables of one program. A setting is on only when it equals 1.
struct AtlasSettings {
    std::int16_t FlipU = 0;
    std::int16_t FlipV = 1;
    std::int16_t Shade = 1;
    std::int16_t Merge = 1;
    float MergeDist = 0.5f;
};

/// Skarp's defaults for missing keys.
inline constexpr AtlasSettings kSkarpSettingDefaults{0, 1, 1, 1, 0.5f};

/// One stored 16-bit setting ("FlipU", "FlipV", "Shade", "Merge"); the fallback when the key
/// is missing, holds no number or a number beyond 16 bits.
std::int16_t readAtlasSetting(std::string_view title, std::string_view key, std::int16_t fallback);
/// The stored "MergeDist"; the fallback when missing or not a number.
float readMergeDist(std::string_view title, float fallback);
/// All five, each with its default.
AtlasSettings readAtlasSettings(std::string_view title, const AtlasSettings& defaults);

/// Stores "FlipU", "FlipV", "Shade", "Merge" as "0"/"1"-style decimal text and "MergeDist" as
/// the given distance text, in that order.
void storeAtlasSettings(std::string_view title, const AtlasSettings& values,
                        std::string_view mergeDistText);

/// The merge distance box's text after it loses the focus: "0" is put in front, the leading
/// number of the result is read (blanks anywhere skipped, "." as the point, an exponent) and
/// written with up to 15 significant digits. ".5" gives "0.5", "2 5" gives "25", "1e2" gives
/// "100", "-3" gives "0". A number beyond the 32-bit float range becomes the largest one.
std::string normaliseMergeDist(std::string_view text);
/// The number of a normalised distance text as a 32-bit float.
float mergeDistValue(std::string_view text);
/// MergeDist as the box shows it: up to 7 significant digits ("0.5").
std::string mergeDistText(float value);

} // namespace skarp
