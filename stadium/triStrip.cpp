// Triangle strips from meshoptimizer's stripifier, kept under handles until released.
#include "stadium/triStrip.h"

#include <algorithm>
#include <map>
#include <meshoptimizer.h>
#include <mutex>
#include <vector>

namespace stadium::triStrip {

namespace {

// Every strip made and not yet released is kept here, keyed by its handle. last is the most
// recently issued handle, and the mutex guards both.
struct Store {
    std::mutex lock;
    std::map<StripHandle, std::vector<std::int16_t>> strips;
    StripHandle last = 0;
};

Store& store() {
    static Store s;
    return s;
}

} // namespace

StripHandle StripTriangles(std::int32_t triangleCount, const std::int16_t* triangleList) {
    const std::size_t indexCount =
        triangleCount > 0 ? 3 * static_cast<std::size_t>(triangleCount) : 0;
    std::vector<unsigned> triangles(indexCount);
    unsigned vertexCount = 0;
    for (std::size_t i = 0; i < indexCount; ++i) {
        // Reading each number through uint16_t turns a negative int16 into 32768..65535.
        // vertexCount ends one past the largest number seen, as the stripifier's vertex count must
        // exceed every index.
        triangles[i] = static_cast<std::uint16_t>(triangleList[i]);
        vertexCount = std::max(vertexCount, triangles[i] + 1);
    }
    // Restart index 0: pieces of the strip are joined with degenerate triangles, which the
    // stripifier places so that every triangle keeps its winding.
    std::vector<unsigned> strip;
    // With no triangles the stripifier is not called, and the kept strip is empty but still gets a
    // handle.
    if (indexCount > 0) {
        strip.resize(meshopt_stripifyBound(indexCount));
        strip.resize(meshopt_stripify(strip.data(), triangles.data(), indexCount, vertexCount, 0u));
    }

    Store& s = store();
    const std::lock_guard guard(s.lock);
    // Handles count up from 1 and wrap from INT32_MAX back to 1, skipping any still held, so 0 is
    // never issued and no live strip is overwritten.
    do
        s.last = s.last == INT32_MAX ? 1 : s.last + 1;
    while (s.strips.count(s.last) != 0);
    auto& kept = s.strips[s.last];
    // The indices are narrowed to int16 to match the 16-bit strip that GetTriStripData copies out.
    kept.resize(strip.size());
    std::transform(strip.begin(), strip.end(), kept.begin(),
                   [](unsigned i) { return static_cast<std::int16_t>(i); });
    return s.last;
}

std::int32_t GetTriStripCount(StripHandle handle) {
    Store& s = store();
    const std::lock_guard guard(s.lock);
    const auto it = s.strips.find(handle);
    return it == s.strips.end() ? 0 : static_cast<std::int32_t>(it->second.size());
}

void GetTriStripData(StripHandle handle, std::int16_t* strip) {
    Store& s = store();
    const std::lock_guard guard(s.lock);
    const auto it = s.strips.find(handle);
    if (it != s.strips.end())
        std::copy(it->second.begin(), it->second.end(), strip);
}

void CleanUpData(StripHandle handle) {
    Store& s = store();
    const std::lock_guard guard(s.lock);
    s.strips.erase(handle);
}

} // namespace stadium::triStrip
