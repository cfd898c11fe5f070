// drovik's two commands over archives held in memory; every size and offset is checked against
// the bytes that are there before anything is read or written.
#include "standins/drovik/drovik.h"

#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unordered_map>

namespace drovik {

namespace {

// ustar header block (512 bytes; numbers are octal text):
//   0 name[100]  100 mode[8]  108 uid[8]  116 gid[8]  124 size[12]  136 mtime[12]
//   148 chksum[8]  156 typeflag  157 linkname[100]  257 magic "ustar"  263 version[2]
//   265 uname[32]  297 gname[32]  329 devmajor[8]  337 devminor[8]  345 prefix[155]
constexpr std::size_t kBlock = 512;

std::string field(std::string_view block, std::size_t offset, std::size_t length) {
    const auto text = block.substr(offset, length);
    return std::string(text.substr(0, text.find('\0')));
}

// An octal number as tar writes it: optional leading blanks, digits, then a blank or NUL.
std::optional<std::uint64_t> octal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::uint64_t value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i) {
        if (value > (UINT64_MAX >> 3))
            return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(text[i] - '0');
        digits = true;
    }
    for (; i < text.size(); ++i) {
        if (text[i] != ' ' && text[i] != '\0')
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    return value;
}

bool checksumMatches(std::string_view block, std::uint64_t stored) {
    // The checksum counts its own field as eight blanks; old writers summed signed bytes.
    std::uint64_t unsignedSum = 0;
    std::int64_t signedSum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const char c = (i >= 148 && i < 156) ? ' ' : block[i];
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return stored == unsignedSum || static_cast<std::int64_t>(stored) == signedSum;
}

bool allZero(std::string_view block) {
    for (const char c : block) {
        if (c != '\0')
            return false;
    }
    return true;
}

std::uint32_t le32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// A name that names a file directly in the folder: no folder part, not "." or "..".
bool plainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

// The largest inputs read: an FSH file addresses its pictures with 32-bit offsets and sizes;
// a stadium archive of the game holds a few megabytes, and one of more than 1 GiB is refused
// rather than read into memory.
constexpr std::uintmax_t kMaxArchiveBytes = std::uintmax_t(1) << 30;
constexpr std::uintmax_t kMaxFshBytes = UINT32_MAX;

std::optional<std::string> readWhole(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                     std::string* error) {
    // A regular file only: a folder, pipe or device is refused without blocking on it.
    std::string bytes;
    std::string why;
    if (!platform::readInputFile(path, bytes, &why, maxBytes)) {
        *error = why == std::strerror(EFBIG)
                     ? "it is larger than the " + std::to_string(maxBytes) + " bytes drovik reads"
                     : "it cannot be opened";
        return std::nullopt;
    }
    return bytes;
}

/// What can stand in the way of a file written into the folder: the archive being read (the
/// same file, or the very link that was named as the archive), or something that is no plain
/// file (nor a link, which is replaced).
enum class Obstacle { None, Archive, NoPlainFile };

/// Finds what stands in the way of files in the folder; the archive is looked at once.
class InTheWay {
public:
    explicit InTheWay(const std::filesystem::path& archive) {
        m_haveEntry = ::lstat(archive.c_str(), &m_entry) == 0;
        m_haveFile = ::stat(archive.c_str(), &m_file) == 0;
    }

    /// What stands in the way of writing `target`.
    Obstacle operator()(const std::filesystem::path& target) const {
        struct stat entry {};
        if (::lstat(target.c_str(), &entry) != 0)
            return Obstacle::None;
        const auto same = [](const struct stat& a, const struct stat& b) {
            return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        };
        struct stat file = entry;
        const bool haveFile = !S_ISLNK(entry.st_mode) || ::stat(target.c_str(), &file) == 0;
        if ((m_haveEntry && same(entry, m_entry)) || (m_haveFile && haveFile && same(file, m_file)))
            return Obstacle::Archive;
        if (!S_ISLNK(entry.st_mode) && !S_ISREG(entry.st_mode))
            return Obstacle::NoPlainFile;
        return Obstacle::None;
    }

private:
    struct stat m_entry {};
    struct stat m_file {};
    bool m_haveEntry = false, m_haveFile = false;
};

/// One file to write directly in the folder.
struct Output {
    std::string member; // as the messages name it
    std::string name;   // file name in the folder
    std::string_view bytes;
};

// Writes files directly in the folder, all or none: each is checked first, then written beside
// its target and put in place together with the others. A link of that name is replaced, never
// followed, so nothing lands outside the folder; other special files, and the archive being
// read, are never replaced. Empty, or the refusal naming the member.
std::string writeAll(const std::filesystem::path& folder, const std::filesystem::path& archive,
                     const std::vector<Output>& outputs) {
    const InTheWay inTheWay(archive);
    for (const auto& output : outputs) {
        const auto target = folder / output.name;
        const Obstacle obstacle = inTheWay(target);
        if (obstacle == Obstacle::Archive)
            return "member " + output.member + " would replace the archive being read";
        if (obstacle == Obstacle::NoPlainFile)
            return "member " + output.member + ": " + target.string() +
                   " exists and is no plain file";
    }
    platform::SafeSaveSet files;
    for (const auto& output : outputs) {
        const auto target = folder / output.name;
        std::string why;
        std::FILE* out = files.add(target, &why, platform::LinkHandling::Replace);
        errno = 0;
        if (out && !output.bytes.empty() &&
            std::fwrite(output.bytes.data(), 1, output.bytes.size(), out) != output.bytes.size())
            why = std::strerror(errno ? errno : EIO);
        // Closed once written: an archive of thousands of members holds one file open at a time.
        if (!out || !why.empty() || !files.closeLast(&why))
            return "member " + output.member + ": cannot write " + target.string() + ": " + why;
    }
    std::string why;
    std::size_t failed = 0;
    if (!files.commit(&why, &failed))
        return "member " + outputs[failed].member + ": cannot write " +
               (folder / outputs[failed].name).string() + ": " + why;
    return {};
}

} // namespace

std::optional<std::vector<ArchiveMember>> readArchive(std::string_view archive,
                                                      std::string* error) {
    std::vector<ArchiveMember> members;
    std::uint64_t pos = 0;
    for (;;) {
        if (pos == archive.size()) {
            *error = "the archive ends without its end marker";
            return std::nullopt;
        }
        if (archive.size() - pos < kBlock) {
            *error = "the archive is cut short inside a header";
            return std::nullopt;
        }
        const auto block = archive.substr(static_cast<std::size_t>(pos), kBlock);
        if (allZero(block))
            return members;
        const std::string where = "header at byte " + std::to_string(pos);
        if (block.substr(257, 5) != "ustar") {
            *error = where + " is no ustar header";
            return std::nullopt;
        }
        const auto stored = octal(block.substr(148, 8));
        if (!stored || !checksumMatches(block, *stored)) {
            *error = where + " has a wrong checksum";
            return std::nullopt;
        }
        const auto size = octal(block.substr(124, 12));
        if (!size) {
            *error = where + " has a size that is no octal number";
            return std::nullopt;
        }
        ArchiveMember member;
        // Only POSIX ustar (version "00") keeps a name prefix there; GNU's older layout keeps
        // other fields in those bytes.
        const auto prefix = block.substr(263, 2) == "00" ? field(block, 345, 155) : std::string();
        member.name = field(block, 0, 100);
        if (!prefix.empty())
            member.name = prefix + "/" + member.name;
        member.type = block[156];
        member.offset = pos + kBlock;
        member.size = *size;
        if (member.size > archive.size() - member.offset) {
            *error = "member " + member.name + " runs past the end of the archive";
            return std::nullopt;
        }
        // Data is padded to whole blocks; a missing final padding is caught by the next header.
        const std::uint64_t padded = (member.size + kBlock - 1) / kBlock * kBlock;
        pos = member.offset + std::min<std::uint64_t>(padded, archive.size() - member.offset);
        members.push_back(std::move(member));
    }
}

std::string skipReason(const ArchiveMember& member) {
    switch (member.type) {
    case '0':
    case '\0':
        break;
    case '1':
    case '2':
        return "it is a link";
    case '5':
        return "it is a folder";
    default:
        return "it is a special member (type " + std::string(1, member.type) + ")";
    }
    if (!plainFileName(member.name))
        return "its name is no plain file name";
    return {};
}

std::optional<std::vector<FshEntry>> readFshDirectory(std::string_view fsh, std::string* error) {
    // 0 "SHPI"  4 total size  8 entry count  12 identifier  16 entries of name[4] + offset.
    if (fsh.size() < 16 || fsh.substr(0, 4) != "SHPI") {
        *error = "it is no FSH file";
        return std::nullopt;
    }
    const std::uint64_t count = le32(fsh, 8);
    if (count > (fsh.size() - 16) / 8) {
        *error = "its directory of " + std::to_string(count) + " entries runs past the end";
        return std::nullopt;
    }
    std::vector<FshEntry> entries(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].name = std::string(fsh.substr(16 + 8 * i, 4));
        entries[i].offset = le32(fsh, 16 + 8 * i + 4);
    }
    return entries;
}

std::optional<std::string_view> fshPicture(std::string_view fsh, std::string_view tag,
                                           std::string* error) {
    const auto entries = readFshDirectory(fsh, error);
    if (!entries)
        return std::nullopt;
    for (const auto& entry : *entries) {
        if (entry.name != tag)
            continue;
        // At the offset: 0 length L, 4 width, 6 height, 8 eight zero bytes, 16 L bytes of PNG.
        const std::uint64_t at = entry.offset;
        if (at > fsh.size() || fsh.size() - at < 16) {
            *error = "the entry " + std::string(tag) + " lies past the end";
            return std::nullopt;
        }
        const std::uint64_t length = le32(fsh, static_cast<std::size_t>(at));
        if (length > fsh.size() - at - 16) {
            *error = "the picture of " + std::string(tag) + " runs past the end";
            return std::nullopt;
        }
        const auto png =
            fsh.substr(static_cast<std::size_t>(at + 16), static_cast<std::size_t>(length));
        static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
        static constexpr char kEnd[] = "\0\0\0\0IEND\xae\x42\x60\x82";
        if (png.size() < 8 + 12 || png.substr(0, 8) != std::string_view(kSignature, 8) ||
            png.substr(png.size() - 12) != std::string_view(kEnd, 12)) {
            *error = "the picture of " + std::string(tag) + " is no complete PNG file";
            return std::nullopt;
        }
        return png;
    }
    *error = "there is no entry named " + std::string(tag);
    return std::nullopt;
}

namespace {

int unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                  std::ostream& messages) {
    std::string error;
    const auto bytes = readWhole(archive, kMaxArchiveBytes, &error);
    const auto members = bytes ? readArchive(*bytes, &error) : std::nullopt;
    if (!members) {
        messages << "drovik: " << archive.string() << ": " << error << "; nothing unpacked\n";
        return 1;
    }
    std::vector<Output> outputs;
    std::unordered_map<std::string_view, std::size_t> byName; // name -> its place in outputs
    for (const auto& member : *members) {
        if (const auto why = skipReason(member); !why.empty()) {
            messages << "drovik: warning: skipped " << member.name << ": " << why << "\n";
            continue;
        }
        const auto data = std::string_view(*bytes).substr(static_cast<std::size_t>(member.offset),
                                                          static_cast<std::size_t>(member.size));
        // A later member of the same name replaces an earlier one, as unpacking in order would,
        // and is written where the earlier one stood.
        if (const auto found = byName.find(member.name); found != byName.end())
            outputs[found->second].bytes = data;
        else {
            byName.emplace(member.name, outputs.size());
            outputs.push_back({member.name, member.name, data});
        }
    }
    if (const auto why = writeAll(folder, archive, outputs); !why.empty()) {
        messages << "drovik: " << why << "; nothing unpacked\n";
        return 1;
    }
    return 0;
}

int extractPicture(const std::filesystem::path& fsh, std::string_view tag,
                   const std::filesystem::path& folder, std::ostream& messages) {
    std::string error;
    if (!plainFileName(tag)) {
        messages << "drovik: the tag " << tag << " cannot name a file in the folder\n";
        return 1;
    }
    const auto bytes = readWhole(fsh, kMaxFshBytes, &error);
    const auto png = bytes ? fshPicture(*bytes, tag, &error) : std::nullopt;
    if (!png) {
        messages << "drovik: " << fsh.string() << ": " << error << "\n";
        return 1;
    }
    const std::string name = std::string(tag) + ".png";
    if (const auto why = writeAll(folder, fsh, {{std::string(tag), name, *png}}); !why.empty()) {
        messages << "drovik: " << why << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int unpack(const std::filesystem::path& archive, const std::filesystem::path& folder,
           std::ostream& messages) {
    // Memory runs out only for inputs near the bound, or on a machine short of it: a message
    // and a failure, never an abort.
    try {
        return unpackArchive(archive, folder, messages);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    messages << "drovik: " << archive.string() << ": not enough memory; nothing unpacked\n";
    return 1;
}

int extract(const std::filesystem::path& fsh, std::string_view tag,
            const std::filesystem::path& folder, std::ostream& messages) {
    try {
        return extractPicture(fsh, tag, folder, messages);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    messages << "drovik: " << fsh.string() << ": not enough memory\n";
    return 1;
}

int run(const std::vector<std::string>& arguments, std::ostream& messages) {
    const std::filesystem::path here = ".";
    if (arguments.size() == 2 && arguments[0] == "-u")
        return unpack(arguments[1], here, messages);
    if (arguments.size() == 3 && arguments[0] == "-e")
        return extract(arguments[1], arguments[2], here, messages);
    messages << "usage: drovik -u ARCHIVE.big\n"
                "       drovik -e TEXTURES.fsh TAG\n"
                "Unpacks a stadium archive, or extracts the picture TAG as TAG.png, into the "
                "current folder.\n";
    return 2;
}

} // namespace drovik
