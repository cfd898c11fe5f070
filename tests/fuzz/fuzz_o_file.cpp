// Brindle's stand-in ".o" reader, from memory: what it accepts must wrap back into the same
// bytes, and the OIF check must not fail on any payload.
#include "standins/brindle/BrindleCore.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto payload = brindle::unwrapOFile(bytes, &error);
    if (!payload)
        return 0;
    if (brindle::wrapOFile(*payload) != bytes)
        fuzz::finding("an accepted .o file does not wrap back into the same bytes");
    brindle::oifRefusal(*payload);
    return 0;
}
