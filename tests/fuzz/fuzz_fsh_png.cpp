// drovik's picture lookup in a static texture archive (FSH directory holding PNG files), from
// memory: a picture it finds must lie inside the input and be framed as a PNG file.
#include "standins/drovik/drovik.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const char* tag : {"skcd", "tp00", "tp05"}) {
        std::string error;
        const auto png = drovik::fshPicture(bytes, tag, &error);
        if (!png)
            continue;
        if (png->data() < bytes.data() || png->data() + png->size() > bytes.data() + size)
            fuzz::finding("a picture lies outside the archive");
        if (png->substr(1, 3) != "PNG")
            fuzz::finding("a picture without the PNG signature was accepted");
    }
    return 0;
}
