// The directory of an FSH texture archive.
#include "quorl/FSHfile.h"

#include "platform/settings/InputFile.h"

#include <cstdio>
#include <memory>

namespace quorl {

namespace {

// Assembles four bytes as a little-endian value: bytes 03 00 00 00 give 3.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Deleter for the unique_ptr below, so the stream is closed on every return from Read, early ones
// included.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

bool FSHfile::Read(const std::string& filePath) {
    // Clearing first means a failed read leaves no entries and an empty path, so EntryCount is
    // then 0.
    Clear();
    std::string error;
    std::uintmax_t length = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(
        platform::openInputStream(filePath, &length, &error, kMaxFileSize));
    if (!file) {
        if (platform::isTooLarge(error))
            Output(FormatMessage("%s is too large for an FSH file", filePath.c_str()), 1);
        else
            Output(FormatMessage("Can't open %s for reading", filePath.c_str()), 0);
        return false;
    }
    const auto invalid = [&] {
        Output(FormatMessage("%s is not a valid FSH file", filePath.c_str()), 0);
        return false;
    };
    // The whole 16-byte header must be read and must begin with "SHPI"; a shorter file fails here.
    if (std::fread(header, 1, kHeaderSize, file.get()) != kHeaderSize ||
        std::string_view(reinterpret_cast<const char*>(header), 4) != "SHPI")
        return invalid();
    // The count is bounded by the file before anything is allocated for it.
    const std::uint64_t count = le32(header + 8);
    // count is 64-bit, so 8 * count cannot overflow: a count of 3 needs a length of at least 16 +
    // 24 = 40 bytes.
    if (kHeaderSize + 8 * count > length)
        return invalid();
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(8 * count));
    if (std::fread(directory.data(), 1, directory.size(), file.get()) != directory.size())
        return invalid();
    entries.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const char* name = reinterpret_cast<const char*>(&directory[8 * i]);
        std::size_t size = 0;
        // A name holds at most four bytes and ends at the first NUL, so "AB\0C" gives "AB".
        while (size < 4 && name[size] != '\0')
            ++size;
        entries[i].name.assign(name, size);
        entries[i].offset = le32(&directory[8 * i + 4]);
    }
    // The path is set only after the whole directory has been read.
    path = filePath;
    return true;
}

const char* FSHfile::EntryName(int index) const {
    // Negative indexes and those past the last entry both give null.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return nullptr;
    return entries[static_cast<std::size_t>(index)].name.c_str();
}

void FSHfile::Clear() {
    entries.clear();
    // shrink_to_fit also gives back the vector's memory, not just its elements.
    entries.shrink_to_fit();
    path.clear();
    std::fill(std::begin(header), std::end(header), std::uint8_t{0});
}

std::uint32_t FSHfile::EntryCount() const {
    return static_cast<std::uint32_t>(entries.size());
}

} // namespace quorl
