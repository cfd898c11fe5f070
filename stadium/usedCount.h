// How many entries of a record's array its count field stands for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace stadium {

/// The count, but never below 0 nor above the size of the array it stands beside: the model's
/// records carry a count next to each array, and a count beyond the array would otherwise index
/// past it.
inline std::size_t usedCount(std::int32_t count, std::size_t size) {
    return count <= 0 ? 0 : std::min(static_cast<std::size_t>(count), size);
}

} // namespace stadium
