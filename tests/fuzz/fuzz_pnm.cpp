// The PGM/PPM reader of pixvat; the extension follows the magic number, as a user names files.
#include "tests/fuzz/pixvat_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool colour = size > 1 && (data[1] == '3' || data[1] == '6');
    fuzz::readImage(data, size, colour ? ".ppm" : ".pgm");
    return 0;
}
