// Quorl's FSH directory, then the TPL layout of every entry: the directory must fit in the file
// and the layout must never read past it.
#include "quorl/FSHfile.h"
#include "quorl/RavTools.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto path = fuzz::scratchFile("input.fsh", data, size);
    const auto quiet = [](const char*, int) {};
    quorl::FSHfile fsh;
    fsh.SetOutput(quiet);
    if (!fsh.Read(path.string()))
        return 0;
    if (16 + 8 * std::uint64_t(fsh.entries.size()) > size)
        fuzz::finding("a directory larger than the file was read");
    quorl::RavTools tools;
    tools.SetOutput(quiet);
    tools.SetImagePicker([](quorl::ImageSelection& s) {
        s.chosen.assign(s.entryNames.size(), 1);
        s.entryCount = static_cast<int>(s.chosen.size());
        return true;
    });
    tools.CreateTpl(&fsh);
    return 0;
}
