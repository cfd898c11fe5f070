// Text splitting, the number-key filter of number boxes, angles, vector rotation and random
// numbers.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace stadium::myOps {

/// The items of a split text, counted from 1 as the callers count them.
class SplitItems {
public:
    explicit SplitItems(std::vector<std::string> items) : m_items(std::move(items)) {}
    /// Number of items (at least 1).
    std::size_t count() const { return m_items.size(); }
    /// Item k (1-based); empty text for 0 or past the last item.
    const std::string& item(std::size_t k) const;
    /// All items, 0-based.
    const std::vector<std::string>& items() const { return m_items; }

private:
    std::vector<std::string> m_items;
};

/// Splits a text at every separator: "a,b" gives "a", "b"; "a,b," gives "a", "b", ""; an empty
/// text gives one empty item; a text without the separator gives itself.
SplitItems splitString(std::string_view text, char separator);

/// The key code a number box lets through (digits, ".", Tab, Enter, Backspace), or 0 to swallow
/// the key; a "." is swallowed too when the box's text is empty or holds a "." already.
int numericKeyFilter(int keyCode, std::string_view boxText);

/// 4 x arctan(1).
double pi();
/// Degrees to radians.
double degToRad(float angle);

/// Three floats: a position or three angles.
struct Vector3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vector3&) const = default;
};

/// The vector rotated by the angles (radians) about Y, then X, then Z.
Vector3 rotateVector(const Vector3& vector, const Vector3& angles);
/// A copy of the three floats.
Vector3 copyVector3(const Vector3& vector);

/// The generator behind randomBetween. Seed it once per run (the default constructor does, from
/// the system's entropy source and the clock) and draw from it as often as needed; tests build
/// one with a fixed seed.
class RandomSource {
public:
    RandomSource();
    explicit RandomSource(std::uint64_t seed) : m_engine(seed) {}
    /// A uniform value in [0, 1).
    double next();

private:
    std::mt19937_64 m_engine;
};

/// The program's generator, seeded on first use.
RandomSource& runRandomSource();

/// low + r x (high - low) for a uniform r in [0, 1); with asInteger the result is rounded to the
/// nearest whole number, halves to even.
double randomBetween(double low, double high, bool asInteger,
                     RandomSource& source = runRandomSource());

} // namespace stadium::myOps
