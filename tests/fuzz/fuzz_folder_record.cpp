// The record of a creation's folders: any text is read without harm, only whole lines of the
// three forms count, and what it says is said again the same by the lines written from it.
#include "platform/folder/FolderRecord.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = platform::parseRecord(text);
    if (record.lines != static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')))
        fuzz::finding("a line counted that is not whole, or a whole one left out");
    std::string again;
    for (const auto& entry : record.live()) {
        if (entry.token.size() != 32 || entry.name.empty() ||
            entry.name.find_first_of(std::string_view("/\0\n", 3)) != std::string::npos)
            fuzz::finding("an entry that no creation could have noted");
        if (text.find(entry.token + " " + entry.name + "\n") == std::string_view::npos)
            fuzz::finding("an entry that the text does not hold");
        again += "+ " + entry.token + " " + entry.name + "\n";
    }
    for (const auto& name : record.told())
        again += "! " + name + "\n";
    const auto reread = platform::parseRecord(again);
    if (reread.live().size() != record.live().size() || reread.told() != record.told())
        fuzz::finding("a record written anew says something else");
    return 0;
}
