// The Analyze reader of pixvat: the first 348 bytes of an input are the header file, the rest
// the image file.
#include "tests/fuzz/pixvat_fuzz.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPixvat();
    const std::size_t headerBytes = std::min<std::size_t>(size, 348);
    // A complex datatype ends the program by design; it is no finding.
    if (size >= 72 && ((data[70] == 32 && data[71] == 0) || (data[70] == 0 && data[71] == 32)))
        return 0;
    const auto header = fuzz::scratchFile("input.hdr", data, headerBytes);
    fuzz::scratchFile("input.img", data + headerBytes, size - headerBytes);
    pixvat::PvImageReader reader;
    reader.SetFile(header.string(), nullptr);
    fuzz::readAndCheck(reader);
    return 0;
}
