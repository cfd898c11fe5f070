// Pitchwright's OIF reader, from memory as the editor reads a loaded file. A model that was read
// is written, read and written again: the two files must be the same bytes.
#include "stadium/OIFFile.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    using stadium::binaryOps::ByteView;
    const auto model = stadium::readOifBytes(ByteView(data, size));
    if (model.fileType.empty())
        return 0;
    const auto first = stadium::buildOifBytes(model);
    const auto again = stadium::readOifBytes(ByteView(first.data(), first.size()));
    if (again.fileType.empty())
        fuzz::finding("a written model cannot be read back");
    const auto second = stadium::buildOifBytes(again);
    if (!std::equal(first.begin(), first.end(), second.begin(), second.end()))
        fuzz::finding("a model written, read and written again changed");
    return 0;
}
