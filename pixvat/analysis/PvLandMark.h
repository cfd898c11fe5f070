// Landmark sets: groups of points (single precision, z 0 when read) with a flag per group, read
// from a landmark file and combined point by point for morphing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pixvat {

/// One landmark point.
struct PvLandMarkPoint {
    float x = 0, y = 0, z = 0;
};

/// A landmark set: declared landmark count, group count, the groups' points and flags.
class PvLandMark {
public:
    /// The largest landmark file read, bytes: a documented cap far above any set of points.
    static constexpr std::uintmax_t kMaxFileSize = 16u << 20;

    std::uint32_t declaredCount = 0;
    std::uint32_t groupCount = 0;
    std::vector<std::vector<PvLandMarkPoint>> groups;
    std::vector<bool> flags;

    /// Replaces the set by the file's: N (at least 2), G (at least 1), then per group its point
    /// count, its flag (true when above 0) and its x y pairs. False when the file cannot be
    /// opened ("Can not open file NAME for reading!"), when a number is missing, is not a number,
    /// is not finite or is a negative count, or when N declares more points than are listed
    /// ("File read error!"); both messages on standard output. N < 2 or G < 1 gives false
    /// silently. After false the set holds no points.
    bool Read(const std::string& fileName);

    /// Point-wise sum with a set of the same layout; another layout is fatal ("PvLandMark::+=",
    /// "Not compatible!"). Counts and flags stay this set's.
    PvLandMark& operator+=(const PvLandMark& other);
    /// Every coordinate times the factor, in single precision.
    PvLandMark& operator*=(float factor);
    /// A copy with every coordinate times the factor; this set is unchanged.
    PvLandMark ScaledCopy(float factor) const;
    /// Equal declared counts, equally many groups and equally many points group by group.
    static bool SameLayout(const PvLandMark& a, const PvLandMark& b);
};

} // namespace pixvat
