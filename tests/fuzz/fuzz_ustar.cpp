// drovik's stadium archive reader (ustar), from memory. Every member it accepts must lie inside
// the input, and a member it would write must have a plain file name.
#include "standins/drovik/drovik.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto members = drovik::readArchive(bytes, &error);
    if (!members)
        return 0;
    for (const auto& member : *members) {
        if (member.offset > size || member.size > size - member.offset)
            fuzz::finding("a member lies past the end of the archive");
        if (drovik::skipReason(member).empty() &&
            (member.name.empty() || member.name == "." || member.name == ".." ||
             member.name.find_first_of("/\\") != std::string::npos))
            fuzz::finding("a member without a plain file name would be written");
    }
    return 0;
}
