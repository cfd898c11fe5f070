// The binary RAV file: checked reading under a lock, write-back by replacing the file whole
// once it is known to be the file read, texture lookups.
#include "quorl/RAVfile.h"

#include "platform/SafeSave.h"
#include "platform/settings/Descriptor.h"
#include "platform/settings/InputFile.h"
#include "quorl/file_io.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorl {

namespace {

constexpr std::int64_t kHeaderSize = 36;
constexpr std::int64_t kObjectEntrySize = 12;
constexpr std::int64_t kPolyHeaderSize = 64;
constexpr std::int64_t kVertexHeaderSize = 36;
constexpr std::int64_t kUvHeaderSize = 8;
constexpr std::int64_t kVertexSize = 12;
constexpr std::int64_t kColourSize = 4;
constexpr std::int64_t kUvSize = 8;
constexpr std::int64_t kOrderSize = 16;
constexpr std::int64_t kIndexSize = 2;
constexpr std::int64_t kTextureRecordSize = 16;

/// Bytes an order costs in memory: the entry, its index list's vector and the smallest block
/// the list takes from the heap.
constexpr std::int64_t kOrderCost = kOrderSize + 24 + 32;
/// How many times the file's length everything read together may take: objects that share
/// polygon data are read once per object.
constexpr std::int64_t kSharedDataFactor = 8;

/// The memory a read may still fill, in bytes.
class MemoryBudget {
public:
    explicit MemoryBudget(std::int64_t fileLength) : m_left(kSharedDataFactor * fileLength) {}
    /// Takes count elements of size bytes; false (nothing taken) when they do not fit.
    bool take(std::int32_t count, std::int64_t size) {
        const std::int64_t bytes = std::max<std::int32_t>(count, 0) * size;
        if (bytes > m_left)
            return false;
        m_left -= bytes;
        return true;
    }
    /// Takes a name's heap block (short names live inside the string itself).
    bool takeName(const std::string& name) {
        return name.size() < 16 || take(1, static_cast<std::int64_t>(name.size()) + 17);
    }

private:
    std::int64_t m_left;
};

/// A pure offset: not negative and not beyond the file's end (equal to the length passes).
bool offsetInFile(std::int32_t offset, std::int64_t length) {
    return offset >= 0 && offset <= length;
}

/// count elements of size bytes at offset lie completely inside the file. Counts are bounded
/// here, before anything is allocated for them.
bool extentInFile(std::int32_t offset, std::int32_t count, std::int64_t size, std::int64_t length) {
    return offset >= 0 && count >= 0 && offset + count * size <= length;
}

/// Little-endian reading from the loaded bytes; bytes past the end read as zero.
class Bytes {
public:
    explicit Bytes(const std::string& data) : m_data(data) {}
    std::int64_t length() const { return static_cast<std::int64_t>(m_data.size()); }
    std::uint8_t u8(std::int64_t at) const {
        return at >= 0 && at < length() ? static_cast<std::uint8_t>(m_data[at]) : 0;
    }
    std::int32_t s32(std::int64_t at) const {
        const std::uint32_t v = u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 |
                                static_cast<std::uint32_t>(u8(at + 3)) << 24;
        return static_cast<std::int32_t>(v);
    }
    std::int16_t s16(std::int64_t at) const {
        return static_cast<std::int16_t>(u8(at) | u8(at + 1) << 8);
    }
    float f32(std::int64_t at) const { return std::bit_cast<float>(s32(at)); }

    /// The NUL-terminated name at offset, stopping at the file's end; a name that does not
    /// fit the name buffer is cut to kNameSize - 1 characters.
    std::string name(std::int64_t at) const {
        std::string text;
        for (std::int64_t p = at; p < length() && text.size() < kNameSize - 1; ++p) {
            if (m_data[p] == '\0')
                break;
            text += m_data[p];
        }
        return text;
    }

private:
    const std::string& m_data;
};

void put32(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v >> 16 & 0xFF);
    out += static_cast<char>(v >> 24 & 0xFF);
}

void putFloat(std::string& out, float value) {
    put32(out, std::bit_cast<std::int32_t>(value));
}

RAVpolyHeader readPolyHeader(const Bytes& in, std::int64_t at) {
    RAVpolyHeader h;
    h.word0 = in.s32(at);
    h.vertexHeaderOffset = in.s32(at + 4);
    h.word2 = in.s32(at + 8);
    h.word3 = in.s32(at + 12);
    h.word4 = in.s32(at + 16);
    h.orderCount = in.s32(at + 20);
    h.orderTableOffset = in.s32(at + 24);
    for (int a = 0; a < 3; ++a) {
        h.boxMin[a] = in.f32(at + 28 + 4 * a);
        h.boxMax[a] = in.f32(at + 40 + 4 * a);
    }
    h.word13 = in.s32(at + 52);
    h.word14 = in.s32(at + 56);
    h.word15 = in.s32(at + 60);
    return h;
}

std::string polyHeaderBytes(const RAVpolyHeader& h) {
    std::string out;
    put32(out, h.word0);
    put32(out, h.vertexHeaderOffset);
    put32(out, h.word2);
    put32(out, h.word3);
    put32(out, h.word4);
    put32(out, h.orderCount);
    put32(out, h.orderTableOffset);
    for (const float v : h.boxMin)
        putFloat(out, v);
    for (const float v : h.boxMax)
        putFloat(out, v);
    put32(out, h.word13);
    put32(out, h.word14);
    put32(out, h.word15);
    return out;
}

RAVvertexHeader readVertexHeader(const Bytes& in, std::int64_t at) {
    RAVvertexHeader h;
    h.vertexCount = in.s32(at);
    h.vertexOffset = in.s32(at + 4);
    h.word2 = in.s32(at + 8);
    h.word3 = in.s32(at + 12);
    h.word4 = in.s32(at + 16);
    h.colourCount = in.s32(at + 20);
    h.colourOffset = in.s32(at + 24);
    h.word7 = in.s32(at + 28);
    h.uvHeaderOffset = in.s32(at + 32);
    return h;
}

std::string vertexHeaderBytes(const RAVvertexHeader& h) {
    std::string out;
    for (const std::int32_t v : {h.vertexCount, h.vertexOffset, h.word2, h.word3, h.word4,
                                 h.colourCount, h.colourOffset, h.word7, h.uvHeaderOffset})
        put32(out, v);
    return out;
}

/// The box that write-back stores: the hull of the vertices and the origin, widened by 2048 on
/// every side unless it is all zeros.
void computeBox(RAVobject& object) {
    float lo[3] = {0, 0, 0};
    float hi[3] = {0, 0, 0};
    for (const RAVvertex& v : object.vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) {
            if (p[a] < lo[a])
                lo[a] = p[a];
            if (p[a] > hi[a])
                hi[a] = p[a];
        }
    }
    const bool allZero = std::all_of(lo, lo + 3, [](float v) { return v == 0; }) &&
                         std::all_of(hi, hi + 3, [](float v) { return v == 0; });
    for (int a = 0; a < 3; ++a) {
        object.poly.boxMin[a] = allZero ? lo[a] : lo[a] - 2048.0f;
        object.poly.boxMax[a] = allZero ? hi[a] : hi[a] + 2048.0f;
    }
}

/// The bytes of the RAV file being changed. Every read and write is checked, and no write may
/// pass the file's end, so write-back can never change the file's size.
class UpdateFile {
public:
    explicit UpdateFile(std::string& bytes) : m_bytes(bytes) {}
    std::int64_t length() const { return static_cast<std::int64_t>(m_bytes.size()); }
    /// Up to size bytes at offset (fewer at the file's end); false outside the file.
    bool readAt(std::int64_t offset, std::size_t size, std::string& bytes) const {
        if (offset < 0 || offset > length())
            return false;
        bytes = m_bytes.substr(static_cast<std::size_t>(offset), size);
        return true;
    }
    bool writeAt(std::int64_t offset, const std::string& bytes) {
        if (bytes.empty())
            return true;
        const auto size = static_cast<std::int64_t>(bytes.size());
        if (offset < 0 || offset + size > length())
            return false;
        m_bytes.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
        return true;
    }

private:
    std::string& m_bytes;
};

/// Writes a name back at offset within the room of the name stored there now (counted afresh,
/// up to its NUL or the file's end): a longer name is cropped in memory with the warning, and
/// a name that still reads back the same is left alone, so a name cut to the name buffer on
/// reading keeps its stored characters.
bool writeName(const QuorlOutput& out, UpdateFile& file, std::string& name, std::int32_t offset,
               const char* warning, int index) {
    if (offset < 0 || offset > file.length())
        return false;
    const std::int64_t room = file.length() - offset;
    std::string stored;
    const std::size_t wanted = std::max(name.size(), kNameSize - 1) + 1;
    if (!file.readAt(offset, static_cast<std::size_t>(std::min<std::int64_t>(room, wanted)),
                     stored))
        return false;
    const std::size_t nul = stored.find('\0');
    const std::string current = stored.substr(0, std::min(nul, kNameSize - 1));
    if (current == name)
        return true;
    // Without a NUL before the file's end, the new NUL must still land inside the file.
    const std::int64_t maxChars =
        nul != std::string::npos ? static_cast<std::int64_t>(nul) : room - 1;
    if (static_cast<std::int64_t>(name.size()) > maxChars) {
        out.Output(FormatMessage(warning, index), 1);
        name.resize(static_cast<std::size_t>(std::max<std::int64_t>(maxChars, 0)));
    }
    if (room == 0)
        return true;
    std::string bytes = name;
    bytes += '\0';
    return file.writeAt(offset, bytes);
}

/// Writes one type-1 object's polygon data at the offsets it was read from.
bool writePolygonData(UpdateFile& file, const RAVobject& o) {
    std::string uvHeader;
    put32(uvHeader, o.uvHeader.uvCount);
    put32(uvHeader, o.uvHeader.uvOffset);
    std::string vertices;
    for (const RAVvertex& v : o.vertices) {
        putFloat(vertices, v.x);
        putFloat(vertices, v.y);
        putFloat(vertices, v.z);
    }
    std::string uvs;
    for (const RAVuv& uv : o.uvs) {
        putFloat(uvs, uv.u);
        putFloat(uvs, uv.v);
    }
    std::string orders;
    for (const RAVorder& e : o.orders) {
        for (const std::int32_t v : {e.word0, e.indexCount, e.indexOffset, e.textureRecord})
            put32(orders, v);
    }
    std::string colours;
    for (const RAVcolour& c : o.colours) {
        colours += static_cast<char>(c.blue);
        colours += static_cast<char>(c.green);
        colours += static_cast<char>(c.red);
        colours += static_cast<char>(c.extra);
    }
    if (!file.writeAt(o.dataOffset, polyHeaderBytes(o.poly)) ||
        !file.writeAt(o.poly.vertexHeaderOffset, vertexHeaderBytes(o.vertexHeader)) ||
        !file.writeAt(o.vertexHeader.vertexOffset, vertices) ||
        !file.writeAt(o.vertexHeader.uvHeaderOffset, uvHeader) ||
        !file.writeAt(o.uvHeader.uvOffset, uvs) || !file.writeAt(o.poly.orderTableOffset, orders))
        return false;
    for (std::size_t e = 0; e < o.orders.size() && e < o.indexLists.size(); ++e) {
        std::string indices;
        for (const std::int16_t index : o.indexLists[e]) {
            const auto v = static_cast<std::uint16_t>(index);
            indices += static_cast<char>(v & 0xFF);
            indices += static_cast<char>(v >> 8);
        }
        if (!file.writeAt(o.orders[e].indexOffset, indices))
            return false;
    }
    return file.writeAt(o.vertexHeader.colourOffset, colours);
}

} // namespace

std::function<void()> RAVfile::WaitNotice(const std::string& filePath) const {
    return [this, filePath] {
        const std::string text =
            FormatMessage("waiting for another Quorl to finish with %s", filePath.c_str());
        if (m_waitNotice)
            m_waitNotice(text.c_str(), 0);
        else
            Output(text, 0);
    };
}

int RAVfile::LockForWriting() {
    if (m_lock.held() && m_lock.exclusive())
        return ::fcntl(m_lock.fd(), F_DUPFD_CLOEXEC, 0);
    // Let go while the user was asked, or shared for reading: taken again, exclusive. A shared
    // lock of our own goes first, or the exclusive one would wait for it.
    m_lock.release();
    platform::InputLock lock;
    const int fd = platform::openLockedInputFile(path, nullptr, lock, nullptr, kMaxFileSize,
                                                 platform::LockMode::Exclusive, WaitNotice(path));
    m_lock = std::move(lock);
    return fd;
}

bool RAVfile::ChangedMeanwhile() const {
    Output(FormatMessage("%s was changed by another program while Quorl worked on it; nothing "
                         "was written",
                         path.c_str()),
           1);
    return false;
}

/// Under the exclusive lock, checks that the path still names the file read, unchanged, and
/// takes its bytes through the descriptor held; runs the writes on them and replaces the file
/// with the result. Any failure is reported with the path, and the first failed write ends the
/// write-back with the file unchanged. The lock ends once the file is replaced: a command
/// waiting for it then reads the new file.
template <typename Writes>
bool RAVfile::WriteBack(Writes writes) {
    const auto failed = [this](const char* format) {
        Output(FormatMessage(format, path.c_str()), 1);
        return false;
    };
    if (path.empty())
        return failed("Error opening %s");
    const platform::Descriptor source(LockForWriting());
    if (source.get() < 0)
        return platform::fileStamp(path) == m_read ? failed("Error opening %s")
                                                   : ChangedMeanwhile();
    // Another program may have replaced the file (a rename, a restore, a download) or written
    // it in place: edits at the offsets read would make neither file.
    if (platform::fileStamp(source.get()) != m_read || platform::fileStamp(path) != m_read)
        return ChangedMeanwhile();
    std::string bytes;
    if (!platform::readOpenInput(source.get(), static_cast<std::uintmax_t>(m_read.size), bytes))
        return failed("Error opening %s");
    UpdateFile file(bytes);
    if (!writes(file))
        return failed("Error writing %s");
    const auto notSaved = [this](const std::string& reason) {
        Output(WritingError(path, reason), 1);
        return false;
    };
    platform::SafeSaveFile out;
    std::string why;
    if (!out.open(path, &why))
        return notSaved(why);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size() ||
        std::fflush(out.file()) != 0) {
        const int code = errno ? errno : EIO;
        out.abandon();
        return notSaved(std::strerror(code));
    }
    // The stamp the new file keeps once renamed: a later write-back checks against it.
    const platform::FileStamp written = platform::fileStamp(out.descriptor());
    if (!out.close(&why))
        return notSaved(why);
    // The last look through the descriptor held (written in place?); the save itself makes sure
    // that what it replaces is the file read, however late another program puts one there.
    if (platform::fileStamp(source.get()) != m_read) {
        out.abandon();
        return ChangedMeanwhile();
    }
    out.replaceOnly(m_read);
    if (!out.commit(&why))
        return out.targetChanged() ? ChangedMeanwhile() : notSaved(why);
    // A second write-back of this command writes over the file just put in place.
    m_read = written;
    m_lock.release();
    return true;
}

bool RAVfile::Read(const std::string& filePath, platform::LockMode mode) {
    // An earlier read's lock goes first: waiting for one file while holding another could
    // wait for ever on a command that does the reverse.
    m_lock.release();
    std::string error;
    std::uintmax_t size = 0;
    platform::InputLock lock;
    const int fd = filePath.empty()
                       ? -1
                       : platform::openLockedInputFile(filePath, &size, lock, &error, kMaxFileSize,
                                                       mode, WaitNotice(filePath));
    if (fd < 0) {
        Output(platform::isTooLarge(error)
                   ? FormatMessage("%s is too large for a RAV file", filePath.c_str())
                   : FormatMessage("Error opening %s", filePath.c_str()),
               1);
        return false;
    }
    Free();
    m_lock = std::move(lock);
    // Taken before the bytes are read, so a change made while they are read shows later.
    m_read = platform::fileStamp(fd);
    std::string data;
    const bool read = platform::readOpenInput(fd, size, data, &error);
    ::close(fd);
    if (!read) {
        m_lock.release();
        Output(FormatMessage("Error opening %s", filePath.c_str()), 1);
        return false;
    }
    const Bytes in(data);
    const std::int64_t length = in.length();
    const auto fail = [&](const char* section) {
        // Nothing can be written back after a failed read: the file is let go at once.
        m_lock.release();
        Output(FormatMessage("%s is not a valid RAV file (or a new format) [Section: %s]",
                             filePath.c_str(), section),
               1);
        return false;
    };

    if (length < kHeaderSize)
        return fail("Start");
    header.word0 = in.s32(0);
    header.textureCount = in.s32(4);
    header.textureNameTable = in.s32(8);
    header.word3 = in.s32(12);
    header.word4 = in.s32(16);
    header.firstTextureRecord = in.s32(20);
    header.textureRecordTable = in.s32(24);
    header.objectCount = in.s32(28);
    header.objectTable = in.s32(32);
    for (const std::int32_t offset : {header.objectTable, header.textureNameTable, header.word0,
                                      header.word4, header.textureRecordTable}) {
        if (!offsetInFile(offset, length))
            return fail("Start");
    }

    // Every count is checked against the file, but many objects may name the same data: the
    // sum of everything read, names included, is bounded too, or a small crafted file could
    // claim memory that grows with the square of its size. Files whose objects each have their
    // own data stay far below the bound.
    MemoryBudget budget(length);

    if (!extentInFile(header.textureNameTable, header.textureCount, 4, length))
        return fail("Texture");
    textures.resize(static_cast<std::size_t>(header.textureCount));
    for (std::int32_t t = 0; t < header.textureCount; ++t) {
        const std::int32_t nameOffset = in.s32(header.textureNameTable + 4 * std::int64_t{t});
        if (!offsetInFile(nameOffset, length))
            return fail("Texture");
        textures[t].nameOffset = nameOffset;
        textures[t].name = in.name(nameOffset);
        if (!budget.takeName(textures[t].name))
            return fail("Texture");
    }
    // Records are never read; their file offset is the texture's identity. The sum wraps like
    // the 32-bit arithmetic it comes from.
    for (std::int32_t t = 0; t < header.textureCount; ++t) {
        const std::uint32_t record = static_cast<std::uint32_t>(header.textureRecordTable) +
                                     (static_cast<std::uint32_t>(header.firstTextureRecord) +
                                      static_cast<std::uint32_t>(t)) *
                                         static_cast<std::uint32_t>(kTextureRecordSize);
        textures[t].recordOffset = static_cast<std::int32_t>(record);
    }

    if (!extentInFile(header.objectTable, header.objectCount, kObjectEntrySize, length))
        return fail("Poly1");
    objects.resize(static_cast<std::size_t>(header.objectCount));
    for (std::int32_t i = 0; i < header.objectCount; ++i) {
        RAVobject& o = objects[i];
        const std::int64_t entry = header.objectTable + kObjectEntrySize * i;
        const std::int32_t nameOffset = in.s32(entry);
        const std::int32_t type = in.s32(entry + 4);
        const std::int32_t dataOffset = in.s32(entry + 8);
        if (!offsetInFile(dataOffset, length) || !offsetInFile(nameOffset, length))
            return fail("Poly1");
        o.nameOffset = nameOffset;
        o.type = type;
        o.name = in.name(nameOffset);
        if (!budget.takeName(o.name))
            return fail("Poly1");
        if (type != 1)
            continue;

        if (!extentInFile(dataOffset, 1, kPolyHeaderSize, length))
            return fail("Poly1");
        o.dataOffset = dataOffset;
        o.poly = readPolyHeader(in, dataOffset);
        const RAVpolyHeader& p = o.poly;
        if (!extentInFile(p.vertexHeaderOffset, 1, kVertexHeaderSize, length) ||
            !extentInFile(p.orderTableOffset, p.orderCount, kOrderSize, length) ||
            !offsetInFile(p.word2, length) || !offsetInFile(p.word4, length) ||
            !offsetInFile(p.word14, length) || !budget.take(p.orderCount, kOrderCost))
            return fail("Poly2");
        o.orders.resize(static_cast<std::size_t>(p.orderCount));
        for (std::int32_t e = 0; e < p.orderCount; ++e) {
            const std::int64_t at = p.orderTableOffset + kOrderSize * e;
            RAVorder& order = o.orders[e];
            order.word0 = in.s32(at);
            order.indexCount = in.s32(at + 4);
            order.indexOffset = in.s32(at + 8);
            order.textureRecord = in.s32(at + 12);
        }

        o.vertexHeader = readVertexHeader(in, p.vertexHeaderOffset);
        const RAVvertexHeader& vh = o.vertexHeader;
        if (!extentInFile(vh.vertexOffset, vh.vertexCount, kVertexSize, length) ||
            !extentInFile(vh.uvHeaderOffset, 1, kUvHeaderSize, length) ||
            !budget.take(vh.vertexCount, kVertexSize))
            return fail("Poly3");
        o.vertices.resize(static_cast<std::size_t>(vh.vertexCount));
        for (std::int32_t k = 0; k < vh.vertexCount; ++k) {
            const std::int64_t at = vh.vertexOffset + kVertexSize * k;
            o.vertices[k] = {in.f32(at), in.f32(at + 4), in.f32(at + 8)};
        }

        o.uvHeader = {in.s32(vh.uvHeaderOffset), in.s32(vh.uvHeaderOffset + 4)};
        if (!extentInFile(o.uvHeader.uvOffset, o.uvHeader.uvCount, kUvSize, length) ||
            !budget.take(o.uvHeader.uvCount, kUvSize))
            return fail("Poly4");
        o.uvs.resize(static_cast<std::size_t>(o.uvHeader.uvCount));
        for (std::int32_t k = 0; k < o.uvHeader.uvCount; ++k) {
            const std::int64_t at = o.uvHeader.uvOffset + kUvSize * k;
            o.uvs[k] = {in.f32(at), in.f32(at + 4)};
        }
    }

    // The index lists and colours, which the format's own checks leave out, are checked once
    // every object has passed those, so a file with several faults names the section those
    // checks name.
    for (RAVobject& o : objects) {
        if (o.type != 1)
            continue;
        o.indexLists.resize(o.orders.size());
        for (std::size_t e = 0; e < o.orders.size(); ++e) {
            const RAVorder& order = o.orders[e];
            if (order.indexCount == 0)
                continue;
            if (!extentInFile(order.indexOffset, order.indexCount, kIndexSize, length) ||
                !budget.take(order.indexCount, kIndexSize))
                return fail("Poly2");
            o.indexLists[e].resize(static_cast<std::size_t>(order.indexCount));
            for (std::int32_t j = 0; j < order.indexCount; ++j)
                o.indexLists[e][j] = in.s16(order.indexOffset + kIndexSize * j);
        }
        const RAVvertexHeader& vh = o.vertexHeader;
        if ((vh.colourCount != 0 &&
             !extentInFile(vh.colourOffset, vh.colourCount, kColourSize, length)) ||
            !budget.take(vh.colourCount, kColourSize))
            return fail("Poly3");
        o.colours.resize(static_cast<std::size_t>(vh.colourCount));
        for (std::int32_t k = 0; k < vh.colourCount; ++k) {
            const std::int64_t at = vh.colourOffset + kColourSize * k;
            o.colours[k] = {in.u8(at), in.u8(at + 1), in.u8(at + 2), in.u8(at + 3)};
        }
    }

    path = filePath;
    return true;
}

bool RAVfile::WriteObjects() {
    return WriteBack([this](UpdateFile& file) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            RAVobject& o = objects[i];
            if (!writeName(*this, file, o.name, o.nameOffset,
                           "Object %d: Warning! Objectname too long - cropping",
                           static_cast<int>(i)))
                return false;
            if (o.type == 1) {
                computeBox(o);
                if (!writePolygonData(file, o))
                    return false;
            }
        }
        return true;
    });
}

bool RAVfile::WriteTextureNames() {
    return WriteBack([this](UpdateFile& file) {
        for (std::size_t t = 0; t < textures.size(); ++t) {
            if (!writeName(*this, file, textures[t].name, textures[t].nameOffset,
                           "Texture %d: Warning! Objectname too long - cropping",
                           static_cast<int>(t)))
                return false;
        }
        return true;
    });
}

void RAVfile::Free() {
    objects.clear();
    objects.shrink_to_fit();
    textures.clear();
    textures.shrink_to_fit();
    header = RAVheader{};
    path.clear();
    m_lock.release();
    m_read = platform::FileStamp{};
}

RAVobject* RAVfile::GetObject(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < objects.size() ? &objects[index]
                                                                          : nullptr;
}

const RAVobject* RAVfile::GetObject(int index) const {
    return const_cast<RAVfile*>(this)->GetObject(index);
}

RAVtexture* RAVfile::GetTexture(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < textures.size() ? &textures[index]
                                                                           : nullptr;
}

const RAVtexture* RAVfile::GetTexture(int index) const {
    return const_cast<RAVfile*>(this)->GetTexture(index);
}

const char* RAVfile::TextureNameByRecord(std::int32_t recordOffset) const {
    for (const RAVtexture& t : textures) {
        if (t.recordOffset == recordOffset)
            return t.name.c_str();
    }
    return nullptr;
}

std::int32_t RAVfile::TextureRecordByName(std::string_view name) const {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (const RAVtexture& t : textures) {
        if (t.name.size() == name.size() &&
            std::equal(t.name.begin(), t.name.end(), name.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return t.recordOffset;
    }
    return -1;
}

} // namespace quorl
