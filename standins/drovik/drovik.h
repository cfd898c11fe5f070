// drovik, our stand-in for the game's archive tool: unpacks a stadium archive (an uncompressed
// POSIX ustar file) and extracts one picture from a static texture archive (an FSH directory
// whose entries hold PNG files) into the current folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

/// One member of a ustar archive: its name as stored (prefix "/" name), type flag and where its
/// data lies in the archive.
struct ArchiveMember {
    std::string name;
    char type = '0';
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

/// The members of a whole ustar archive in memory, up to its end marker; nullopt with the
/// reason in *error for a damaged archive (bad checksum or size, a member past the end, no end
/// marker).
std::optional<std::vector<ArchiveMember>> readArchive(std::string_view archive, std::string* error);

/// Why a member is not written into the folder (a name with a folder part, ".", "..", a link
/// or a special member), or empty text for a regular member with a plain file name.
std::string skipReason(const ArchiveMember& member);

/// One entry of an FSH directory: 4-character name and data offset.
struct FshEntry {
    std::string name;
    std::uint32_t offset = 0;
};

/// The directory of an FSH file in memory ("SHPI", total size, count, identifier, 8-byte
/// entries); nullopt with the reason when it is no FSH file or the directory runs past the end.
std::optional<std::vector<FshEntry>> readFshDirectory(std::string_view fsh, std::string* error);

/// The PNG file held by the first entry named exactly tag: at the entry's offset a 32-bit
/// length L, 16-bit width and height, 8 zero bytes, then L bytes of PNG. nullopt with the
/// reason for a missing tag or a length, offset or picture that does not fit.
std::optional<std::string_view> fshPicture(std::string_view fsh, std::string_view tag,
                                           std::string* error);

/// drovik -u ARCHIVE: writes every regular member with a plain name into the folder (a later
/// member of a name replaces an earlier one), warning about the skipped ones; all of them or
/// none. 0 when every member was written, else 1 with a message and the folder as it was: a
/// damaged archive, an archive that is no regular file or larger than 1 GiB, a member that would
/// replace the archive or a folder or special file, a member that cannot be written (the refusal
/// names it), memory that runs out.
int unpack(const std::filesystem::path& archive, const std::filesystem::path& folder,
           std::ostream& messages);
/// drovik -e FSH TAG: writes the tag's picture as TAG.png into the folder; 1 with a message
/// and nothing written when it cannot (also when TAG.png would replace the FSH file, and for an
/// FSH file larger than its 32-bit offsets reach).
int extract(const std::filesystem::path& fsh, std::string_view tag,
            const std::filesystem::path& folder, std::ostream& messages);

/// The whole command line (arguments after the program name), working in the current folder;
/// 2 with the usage for wrong arguments.
int run(const std::vector<std::string>& arguments, std::ostream& messages);

} // namespace drovik
