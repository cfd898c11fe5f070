// The bound on what one read of an image file may take.
#include "pixvat/formats/PvReadBudget.h"

#include <algorithm>

namespace pixvat {

std::uint64_t ReadAllowance(std::uint64_t fileSize) {
    if (fileSize > UINT64_MAX / kReadBytesPerFileByte)
        return UINT64_MAX;
    return std::max(kReadFloorBytes, fileSize * kReadBytesPerFileByte);
}

PvReadBudget::PvReadBudget(std::uint64_t fileSize) : m_allowance(ReadAllowance(fileSize)) {}

bool PvReadBudget::Take(std::uint64_t bytes) {
    if (bytes > Left())
        return false;
    m_taken += bytes;
    return true;
}

bool PvReadBudget::Take(std::uint64_t count, std::uint64_t each) {
    if (each != 0 && count > UINT64_MAX / each)
        return false;
    return Take(count * each);
}

} // namespace pixvat
