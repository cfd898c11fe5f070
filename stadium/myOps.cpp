// Text splitting, key filter, vector rotation and random numbers.
#include "stadium/myOps.h"

#include "stadium/NumberOps.h"

#include <chrono>
#include <cmath>

namespace stadium::myOps {

// Item numbers start at 1, so k - 1 indexes the vector. Both k = 0 and any k past the count get
// the shared empty kNone, which lives for the whole run, so the returned reference stays valid.
const std::string& SplitItems::item(std::size_t k) const {
    static const std::string kNone;
    return k >= 1 && k <= m_items.size() ? m_items[k - 1] : kNone;
}

SplitItems splitString(std::string_view text, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        // Each pass takes the text from start up to the next separator. A separator as the last
        // character leaves start at text.size(), so the final find fails and an empty last item is
        // added.
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // The separator appended to the text ends the last item.
            items.emplace_back(text.substr(start));
            break;
        }
        items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return SplitItems(std::move(items));
}

int numericKeyFilter(int keyCode, std::string_view boxText) {
    constexpr int kBackspace = 8, kTab = 9, kEnter = 13;
    if (keyCode >= '0' && keyCode <= '9')
        return keyCode;
    if (keyCode == kBackspace || keyCode == kTab || keyCode == kEnter)
        return keyCode;
    if (keyCode == '.')
        return boxText.empty() || boxText.find('.') != std::string_view::npos ? 0 : keyCode;
    return 0;
}

double pi() {
    return 4.0 * std::atan(1.0);
}

double degToRad(float angle) {
    return pi() * angle / 180.0;
}

// Three plane rotations run in turn on doubles: about Y mixes x and z, then about X mixes y with
// the new z, then about Z mixes the new x and y. Only the final values are narrowed to float.
Vector3 rotateVector(const Vector3& vector, const Vector3& angles) {
    const double x = vector.x, y = vector.y, z = vector.z;
    const double ax = angles.x, ay = angles.y, az = angles.z;
    const double x1 = x * std::cos(ay) + z * std::sin(ay);
    const double z1 = z * std::cos(ay) - x * std::sin(ay);
    const double y2 = y * std::cos(ax) - z1 * std::sin(ax);
    const double z2 = y * std::sin(ax) + z1 * std::cos(ax);
    const double x3 = x1 * std::cos(az) - y2 * std::sin(az);
    const double y3 = x1 * std::sin(az) + y2 * std::cos(az);
    return {static_cast<float>(x3), static_cast<float>(y3), static_cast<float>(z2)};
}

Vector3 copyVector3(const Vector3& vector) {
    return vector;
}

RandomSource::RandomSource() {
    std::random_device device;
    const auto tick = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    // Two draws of the entropy source and both 32-bit halves of the clock tick feed the seed
    // sequence, so the clock varies the seed as well.
    std::seed_seq seed{device(), device(), static_cast<unsigned>(tick),
                       static_cast<unsigned>(tick >> 32)};
    m_engine.seed(seed);
}

double RandomSource::next() {
    // The top 53 bits of a draw make a double in [0, 1) exactly; never 1.
    return static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
}

RandomSource& runRandomSource() {
    static RandomSource source;
    return source;
}

double randomBetween(double low, double high, bool asInteger, RandomSource& source) {
    // With low 2 and high 5, r = 0.5 gives 3.5, which asInteger rounds to 4, the even neighbour;
    // high itself is never drawn before rounding.
    const double value = low + source.next() * (high - low);
    return asInteger ? NumberOps::roundHalfEven(value) : value;
}

} // namespace stadium::myOps
