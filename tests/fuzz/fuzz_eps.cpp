// The Encapsulated PostScript reader of pixvat.
#include "tests/fuzz/pixvat_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readImage(data, size, ".eps");
    return 0;
}
