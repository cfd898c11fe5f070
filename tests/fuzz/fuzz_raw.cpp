// The RAW reader of pixvat: the first four bytes of an input are the -iraw options (width,
// height, depth, then type, byte order and colour layout in the bits of the fourth), the rest
// the file.
#include "tests/fuzz/pixvat_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPixvat();
    if (size < 4)
        return 0;
    pixvat::PvImageReader reader;
    reader.rawWidth = data[0] + 1;
    reader.rawHeight = data[1] + 1;
    reader.rawDepth = data[2] % 8 + 1;
    reader.rawPixelType = data[3] % 8;
    reader.rawLittleEndian = (data[3] & 8) == 0;
    reader.rawPlanar = (data[3] & 16) != 0;
    reader.SetFile(fuzz::scratchFile("input.raw", data + 4, size - 4).string(), nullptr);
    fuzz::readAndCheck(reader);
    return 0;
}
