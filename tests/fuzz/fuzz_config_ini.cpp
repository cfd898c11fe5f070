// The config.ini reader and writer: values are read, one is written, and reading it back gives
// what was written.
#include "platform/settings/IniFile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto path = fuzz::scratchFile("config.ini", data, size);
    for (const char* key : {"Path", "Viewer", "Language"})
        (void)platform::readIniString("Programs", key, path);
    const std::string value = "fuzz value";
    if (!platform::writeIniString("Programs", "Viewer", path, value))
        return 0;
    if (platform::readIniString("Programs", "Viewer", path) != value)
        fuzz::finding("a value written to config.ini does not read back");
    return 0;
}
