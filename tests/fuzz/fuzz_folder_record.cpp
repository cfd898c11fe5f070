// The record of a creation's folders: any text is read without harm, only whole lines of the
// four forms count, what it says is said again the same by the lines written from it, and a read
// in pieces of any size, keeping only some names, says what the whole read says of those names.
#include "platform/folder/FolderRecord.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// What a record says, in one text that two records share only when they say the same.
std::string said(const platform::FolderRecord& record) {
    std::string text;
    for (const auto& entry : record.live()) {
        text += "+" + entry.token + " " + entry.name + "\n";
        if (const auto* held = record.contentsOf(entry.token))
            for (const auto& file : *held) {
                // In steps: GCC 12 takes "=" + std::to_string(size) for an overlapping copy.
                text += '=';
                text += std::to_string(file.size);
                if (file.sum) {
                    text += ':';
                    text += std::to_string(*file.sum);
                }
                text += ' ';
                text += file.name;
                text += '\n';
            }
    }
    for (const auto& name : record.told())
        text += "!" + name + "\n";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = platform::parseRecord(text);
    if (record.lines != static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')))
        fuzz::finding("a line counted that is not whole, or a whole one left out");
    for (const auto& entry : record.live()) {
        if (entry.token.size() != 32 || !platform::isFolderName(entry.name))
            fuzz::finding("an entry that no creation could have noted");
        if (text.find(entry.token + " " + entry.name + "\n") == std::string_view::npos)
            fuzz::finding("an entry that the text does not hold");
        if (const auto* held = record.contentsOf(entry.token)) {
            for (const auto& file : *held)
                if (!platform::isFolderName(file.name) ||
                    text.find("= " + entry.token + " ") == std::string_view::npos)
                    fuzz::finding("an entry held that the text does not hold");
            // Only what can decide: one note per name, each with its sum.
            for (auto at = held->begin(); at != held->end(); ++at)
                if (!at->sum || (std::next(at) != held->end() && std::next(at)->name == at->name))
                    fuzz::finding("a note kept that decides nothing");
        }
    }
    const auto reread = platform::parseRecord(platform::recordText(record));
    if (said(reread) != said(record))
        fuzz::finding("a record written anew says something else");

    // In pieces of a size the first byte gives, keeping the names of an odd length only.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 61;
    const auto odd = [](const std::string& name) { return name.size() % 2 == 1; };
    platform::RecordReader reader(platform::byName(odd), odd);
    for (bool again = true; again; again = reader.endPass())
        for (std::size_t at = 0; at < size; at += piece)
            reader.read(text.substr(at, piece));
    const auto kept = reader.finish();
    if (kept.lines != record.lines)
        fuzz::finding("a read in pieces counts other lines");
    if (said(kept) !=
        said(platform::parseRecord(platform::recordText(record, platform::byName(odd), odd))))
        fuzz::finding("a read that keeps some names says something else of them");

    // Keeping of what the folders held only the entries of names of an even length: the same
    // notes as the whole read, less the others.
    const auto even = [](const std::string&, const std::string& file) {
        return file.size() % 2 == 0;
    };
    platform::RecordReader heldReader({}, {}, even);
    for (bool again = true; again; again = heldReader.endPass())
        for (std::size_t at = 0; at < size; at += piece)
            heldReader.read(text.substr(at, piece));
    const auto fewer = heldReader.finish();
    for (const auto& entry : record.live()) {
        platform::NotedContents wanted;
        if (const auto* all = record.contentsOf(entry.token))
            std::copy_if(all->begin(), all->end(), std::inserter(wanted, wanted.end()),
                         [](const platform::NotedFile& file) { return file.name.size() % 2 == 0; });
        const auto* some = fewer.contentsOf(entry.token);
        if ((some ? *some : platform::NotedContents()) != wanted)
            fuzz::finding("a read that keeps some entries held keeps others");
    }
    return 0;
}
