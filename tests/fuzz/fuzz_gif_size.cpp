// The Texture Manager's picture size from a GIF header: any bytes give a size of at least
// 1 x 1 within 16 bits, or none.
#include "pitchwright/model/TextureOps.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto picture = pitchwright::TextureOps::gifSize(fuzz::scratchFile("in.gif", data, size));
    if (picture && (picture->width < 1 || picture->height < 1 || picture->width > 65535 ||
                    picture->height > 65535))
        fuzz::finding("a GIF size outside 1 .. 65535");
    return 0;
}
