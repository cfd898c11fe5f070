// pixvat's image lists: the list names images in the current folder, which is the folder of the
// pixvat test images, so the names of the seed lists read real images.
#include "pixvat/cli/pixvat_main.h"
#include "tests/fuzz/pixvat_fuzz.h"

#include <sstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool moved = ::chdir(fuzz::sourcePath("tests/data/pixvat").c_str()) == 0;
    if (!moved)
        fuzz::finding("cannot enter the pixvat test images folder");
    pixvat::PvWarningHook = nullptr;
    pixvat::PvErrorHook = fuzz::abortOnPixvatError;
    const auto path = fuzz::scratchFile("input.list", data, size);
    std::ostringstream messages;
    const auto image = pixvat::ReadImageList(path.string(), messages);
    if (image && (!image->data || image->voxelCount == 0))
        fuzz::finding("an image list came back without voxels");
    return 0;
}
