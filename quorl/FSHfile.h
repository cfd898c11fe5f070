// The directory of an FSH texture archive: entry names and data offsets, read for one command.
#pragma once

#include "quorl/QuorlOutput.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorl {

// Layout, little-endian: 0 "SHPI", 4 total size (as stored, not checked), 8 entry count n,
// 12 directory identifier (not checked), 16 n x (4-character name, 4-byte data offset).
// At an entry's data offset: 4 bytes not read, then width (16-bit) at +4 and height at +6.

/// One directory entry.
struct FSHentry {
    std::string name; ///< the four name characters, ending early at a NUL byte
    std::uint32_t offset = 0;
};

/// The directory of one FSH file. Images are never decoded.
class FSHfile : public QuorlOutput {
public:
    /// Size of the header, bytes.
    static constexpr int kHeaderSize = 16;
    /// The largest archive read, bytes: far above the texture archives of the game, and it
    /// keeps the directory read from a crafted file to a bounded size in memory.
    static constexpr std::uint64_t kMaxFileSize = 256u << 20;

    ~FSHfile() override { Clear(); }

    /// Clears the object and reads the header and directory; false with "Can't open %s for
    /// reading" or "%s is not a valid FSH file" (flag 0), also when the file cannot hold the
    /// entry count it declares, or with "%s is too large for an FSH file" (flag 1) past
    /// kMaxFileSize.
    bool Read(const std::string& filePath);
    /// The entry's name, or null outside 0 .. entry count - 1.
    const char* EntryName(int index) const;
    /// Releases the entries and the path and zeroes the header.
    void Clear();
    /// The number of entries loaded: the header's count after a successful read, else 0.
    std::uint32_t EntryCount() const;

    /// Stores the callback and announces "Output from FSHfile rerooted to this output".
    void SetOutput(OutputCallback callback) { Reroute(std::move(callback), "FSHfile"); }

    std::uint8_t header[kHeaderSize] = {};
    std::vector<FSHentry> entries;
    std::string path; ///< the file read; empty when nothing is loaded
};

} // namespace quorl
