// The strip and tile arrays of a TIFF file's first directory, read field by field.
//
// Header (classic / BigTIFF): byte order "II" or "MM" (0, 2 bytes), 42 / 43 (2, 2), then the
// directory's offset (4, 4) / offset size 8 (4, 2), 0 (6, 2) and the offset (8, 8).
// Directory: entry count (2 / 8 bytes), then entries of 12 / 20 bytes: tag (0, 2), type (2, 2),
// value count (4, 4 / 8), then the values themselves when they fit in 4 / 8 bytes, else their
// offset.
#include "pixvat/formats/PvTIFFStoredStrips.h"

#include <algorithm>

namespace pixvat {

namespace {

constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kStripOffsets = 273, kRowsPerStrip = 278, kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324, kTileByteCounts = 325;
// libtiff's own bound on a directory: more entries are taken for a wrong offset.
constexpr std::uint64_t kMaxEntries = 4096;

struct Order {
    bool big; // "MM": most significant byte first

    std::uint64_t Get(const unsigned char* p, unsigned bytes) const {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v |= std::uint64_t(p[big ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
        return v;
    }
};

// Bytes of one value of the types libtiff takes for strip arrays and RowsPerStrip (BYTE,
// SHORT, LONG, LONG8 and their signed forms); 0 for any other type.
unsigned TypeBytes(std::uint16_t type) {
    switch (type) {
    case 1: // BYTE
    case 6: // SBYTE
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4: // LONG
    case 9: // SLONG
        return 4;
    case 16: // LONG8
    case 17: // SLONG8
        return 8;
    default:
        return 0;
    }
}

bool IsSigned(std::uint16_t type) {
    return type == 6 || type == 8 || type == 9 || type == 17;
}

// The entries of the strip or tile arrays, of RowsPerStrip and Photometric in a directory's
// table; null where there is none. As libtiff does, the last entry of a tag counts,
// and strip and tile tags are one array.
struct Entries {
    const unsigned char *offsets = nullptr, *counts = nullptr, *rows = nullptr;
    const unsigned char* photometric = nullptr;
};

Entries FindEntries(const Order& order, const unsigned char* table, std::uint64_t entries,
                    unsigned entryBytes) {
    Entries found;
    for (std::size_t i = 0; i < entries; ++i) {
        const unsigned char* entry = table + i * entryBytes;
        switch (order.Get(entry, 2)) {
        case kStripOffsets:
        case kTileOffsets:
            found.offsets = entry;
            break;
        case kStripByteCounts:
        case kTileByteCounts:
            found.counts = entry;
            break;
        case kRowsPerStrip:
            found.rows = entry;
            break;
        case kPhotometric:
            found.photometric = entry;
            break;
        default:
            break;
        }
    }
    return found;
}

} // namespace

std::optional<PvTIFFStoredStrips> ReadStoredStrips(const PvTIFFReadAt& readAt,
                                                   std::uint64_t fileBytes, std::uint64_t wanted) {
    unsigned char header[16];
    if (!readAt(0, header, 8))
        return std::nullopt;
    if (!((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M')))
        return std::nullopt;
    const Order order{header[0] == 'M'};
    const std::uint64_t version = order.Get(header + 2, 2);
    if (version != 42 && version != 43)
        return std::nullopt;
    const bool big = version == 43;
    PvTIFFStoredStrips stored;
    std::uint64_t directory = order.Get(header + 4, 4);
    if (big) {
        if (!readAt(8, header + 8, 8) || order.Get(header + 4, 2) != 8)
            return std::nullopt;
        stored.headerBytes = 16;
        directory = order.Get(header + 8, 8);
    }
    const unsigned countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, inlineBytes = big ? 8 : 4;
    unsigned char countField[8];
    if (!readAt(directory, countField, countBytes))
        return std::nullopt;
    const std::uint64_t entries = order.Get(countField, countBytes);
    if (entries > kMaxEntries)
        return std::nullopt;
    std::vector<unsigned char> table(std::size_t(entries) * entryBytes);
    if (!table.empty() && !readAt(directory + countBytes, table.data(), table.size()))
        return std::nullopt;

    const Entries found = FindEntries(order, table.data(), entries, entryBytes);
    const unsigned char *offsets = found.offsets, *counts = found.counts, *rows = found.rows;
    if (!offsets)
        return std::nullopt;

    const auto countOf = [&](const unsigned char* entry) {
        return order.Get(entry + 4, big ? 8 : 4);
    };
    // The first `limit` values of an entry; false when they cannot be read.
    const auto values = [&](const unsigned char* entry, std::uint64_t limit,
                            std::vector<std::uint64_t>& into) {
        const std::uint16_t type = std::uint16_t(order.Get(entry + 2, 2));
        const unsigned bytes = TypeBytes(type);
        if (bytes == 0)
            return false;
        const std::uint64_t count = countOf(entry);
        const std::uint64_t n = std::min(count, limit);
        const unsigned char* field = entry + (big ? 12 : 8);
        std::vector<unsigned char> raw;
        const unsigned char* from = field;
        if (count > inlineBytes / bytes) {
            // Values the file cannot hold are not made room for.
            if (n > fileBytes / bytes)
                return false;
            raw.resize(std::size_t(n) * bytes);
            if (n > 0 && !readAt(order.Get(field, inlineBytes), raw.data(), raw.size()))
                return false;
            from = raw.data();
        }
        into.resize(std::size_t(n));
        const unsigned signBit = 8 * bytes - 1;
        for (std::size_t k = 0; k < n; ++k) {
            into[k] = order.Get(from + k * bytes, bytes);
            // libtiff refuses a negative offset or count outright.
            if (IsSigned(type) && (into[k] >> signBit) & 1)
                return false;
        }
        return true;
    };
    if (!values(offsets, wanted, stored.offsets))
        return std::nullopt;
    if (counts) {
        if (!values(counts, wanted, stored.counts))
            return std::nullopt;
        stored.countsStored = true;
    }
    // libtiff takes RowsPerStrip as one value or refuses the file.
    std::vector<std::uint64_t> value;
    if (rows && countOf(rows) == 1 && values(rows, 1, value) && value[0] <= UINT32_MAX)
        stored.rowsPerStrip = std::uint32_t(value[0]);
    // A Photometric tag libtiff cannot take it drops with a message of its own.
    if (found.photometric && countOf(found.photometric) == 1 &&
        values(found.photometric, 1, value) && value[0] <= UINT16_MAX)
        stored.photometric = std::uint16_t(value[0]);
    return stored;
}

} // namespace pixvat
