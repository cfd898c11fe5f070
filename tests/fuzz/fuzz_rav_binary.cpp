// Quorl's binary RAV reader and the write-back of what it read, which must keep the file's
// size.
#include "quorl/RAVfile.h"
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto path = fuzz::scratchFile("input.rav", data, size);
    quorl::RAVfile rav;
    rav.SetOutput([](const char*, int) {});
    if (!rav.Read(path.string()))
        return 0;
    rav.WriteObjects();
    rav.WriteTextureNames();
    if (std::filesystem::file_size(path) != size)
        fuzz::finding("writing a RAV file back changed its size");
    return 0;
}
