// Quorl's DesignWorkshop import into the Q7 fixture, written back as the converter does; the
// RAV file must keep its size.
#include "quorl/DesignWorkshopFilter.h"
#include "quorl/RAVfile.h"
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    static const std::string q7 = fuzz::readWholeFile(fuzz::sourcePath("tests/data/quorl/q7.rav"));
    const auto ravPath = fuzz::scratchFile(
        "target.rav", reinterpret_cast<const std::uint8_t*>(q7.data()), q7.size());
    const auto path = fuzz::scratchFile("input.dw", data, size);
    const auto quiet = [](const char*, int) {};
    quorl::RAVfile rav;
    rav.SetOutput(quiet);
    if (!rav.Read(ravPath.string()))
        fuzz::finding("the Q7 fixture cannot be read");
    quorl::DesignWorkshopFilter filter;
    filter.SetOutput(quiet);
    if (filter.Import(path.string(), &rav))
        rav.WriteObjects();
    if (std::filesystem::file_size(ravPath) != q7.size())
        fuzz::finding("importing a .dw file changed the RAV file's size");
    return 0;
}
