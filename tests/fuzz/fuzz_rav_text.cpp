// Pitchwright's reader of RAV exported texts (the crowd, board and banner imports).
#include "stadium/RAVOps.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto path = fuzz::scratchFile("input.txt", data, size);
    const auto document = stadium::RAVOps::tryReadRavText(path);
    if (document)
        (void)stadium::RAVOps::quadObjectProblem(*document);
    return 0;
}
