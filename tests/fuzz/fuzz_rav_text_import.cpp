// Quorl's import of an exported text into the stadium fixture, written back as the converter
// does; the RAV file must keep its size.
#include "quorl/AsciiTextFilter.h"
#include "quorl/RAVfile.h"
#include "tests/fuzz/fuzz_support.h"

#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    static const std::string stadium =
        fuzz::readWholeFile(fuzz::sourcePath("tests/data/quorl/stadium.rav"));
    const auto ravPath = fuzz::scratchFile(
        "target.rav", reinterpret_cast<const std::uint8_t*>(stadium.data()), stadium.size());
    const auto textPath = fuzz::scratchFile("input.txt", data, size);
    const auto quiet = [](const char*, int) {};
    quorl::RAVfile rav;
    rav.SetOutput(quiet);
    if (!rav.Read(ravPath.string()))
        fuzz::finding("the stadium fixture cannot be read");
    quorl::AsciiTextFilter filter;
    filter.SetOutput(quiet);
    filter.SetFlags(31);
    if (filter.Import(textPath.string(), &rav)) {
        // An import that succeeds has read at least one object, and with it a name line.
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        if (text.find("NAME=") == std::string_view::npos)
            fuzz::finding("a text without a single object was imported as a success");
        rav.WriteObjects();
        rav.WriteTextureNames();
    }
    if (std::filesystem::file_size(ravPath) != stadium.size())
        fuzz::finding("importing a text changed the RAV file's size");
    return 0;
}
