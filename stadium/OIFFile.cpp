// OIF file reader and writer.
//
// Layout (all little-endian, no padding):
//   header, 24 bytes: magic "OiFF" (4), version (i16), fileType (i16), fileSize (i32),
//                     long12 (i32), long16 (i32), partCount (i32)
//   partCount parts:  name (28: text, then a 0 byte and spaces when shorter), texture tag (4),
//                     vertexCount (i32), indexCount (i32),
//                     vertices (24 each: x, y, z f32, colour u32 ARGB, u, v f32),
//                     indices (i16 each, one triangle strip)
//   trailer:          every byte after the last part; written back only when long12 > 0
#include "stadium/OIFFile.h"

#include "platform/Platform.h"
#include "stadium/EventPump.h"
#include "stadium/usedCount.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

namespace stadium {

using binaryOps::Bytes;
using binaryOps::ByteView;

namespace {

constexpr std::string_view kTitle = "VORN Pitchwright";
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kPartHeaderSize = 40;
constexpr std::size_t kNameSize = 28;
constexpr std::size_t kTagSize = 4;
constexpr std::size_t kVertexSize = 24;
constexpr std::size_t kIndexSize = 2;

// Where the host stores floats and integers as the file does, vertex and index arrays are
// copied as blocks; elsewhere they go field by field through the byte-order helpers.
constexpr bool kBlockCopy =
    std::endian::native == std::endian::little && std::numeric_limits<float>::is_iec559;

static_assert(offsetof(OIFVertex, colour) == 12 && offsetof(OIFVertex, v) == 20);

enum class ReadFault { None, Invalid, NotStadium };

bool onlySpaces(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

void decodeVertices(ByteView bytes, std::size_t pos, std::vector<OIFVertex>& vertices) {
    if constexpr (kBlockCopy) {
        if (!vertices.empty())
            std::memcpy(vertices.data(), bytes.data() + pos, vertices.size() * kVertexSize);
    } else {
        for (auto& v : vertices) {
            v.x = binaryOps::getSingle(bytes, pos);
            v.y = binaryOps::getSingle(bytes, pos + 4);
            v.z = binaryOps::getSingle(bytes, pos + 8);
            v.colour = static_cast<std::uint32_t>(binaryOps::getLong(bytes, pos + 12));
            v.u = binaryOps::getSingle(bytes, pos + 16);
            v.v = binaryOps::getSingle(bytes, pos + 20);
            pos += kVertexSize;
        }
    }
}

void decodeIndices(ByteView bytes, std::size_t pos, std::vector<std::int16_t>& indices) {
    if constexpr (kBlockCopy) {
        if (!indices.empty())
            std::memcpy(indices.data(), bytes.data() + pos, indices.size() * kIndexSize);
    } else {
        for (auto& index : indices) {
            index = binaryOps::getInteger(bytes, pos);
            pos += kIndexSize;
        }
    }
}

// Decodes a whole file into model. Every count is checked against the bytes that are left
// before anything is sized or copied, so a short or corrupt file never reads past the buffer.
ReadFault decode(ByteView bytes, OIFFile& model) {
    model.fileType = "OIF1";
    if (binaryOps::getString(bytes, 0, 4) != "OiFF")
        return ReadFault::Invalid;
    if (bytes.size() < kHeaderSize)
        return ReadFault::Invalid;
    OIFHeader& header = model.header;
    header.magic = "OiFF";
    header.fileSize = oifHeaderFileSize(bytes);
    header.fileType = oifHeaderFileType(bytes);
    if (header.fileType != 1)
        return ReadFault::NotStadium;
    header.version = oifHeaderVersion(bytes);
    header.long12 = oifHeaderLong12(bytes);
    header.long16 = oifHeaderLong16(bytes);
    header.partCount = oifHeaderPartCount(bytes);
    // Every part takes at least its 40-byte header, which bounds a sane count by the file size.
    if (header.partCount < 0 ||
        static_cast<std::size_t>(header.partCount) > (bytes.size() - kHeaderSize) / kPartHeaderSize)
        return ReadFault::Invalid;

    EventPump pump;
    model.parts.resize(static_cast<std::size_t>(header.partCount));
    std::size_t pos = kHeaderSize;
    for (OIFPart& part : model.parts) {
        pump();
        if (bytes.size() - pos < kPartHeaderSize)
            return ReadFault::Invalid;
        part.name = binaryOps::getString(bytes, pos, kNameSize);
        const std::string tag = binaryOps::getString(bytes, pos + kNameSize, kTagSize);
        part.texture = onlySpaces(tag) ? std::string("tp00") : tag;
        part.vertexCount = binaryOps::getLong(bytes, pos + 32);
        part.indexCount = binaryOps::getLong(bytes, pos + 36);
        pos += kPartHeaderSize;
        if (part.vertexCount < 0 || part.indexCount < 0)
            return ReadFault::Invalid;
        const auto vertexBytes = static_cast<std::uint64_t>(part.vertexCount) * kVertexSize;
        const auto indexBytes = static_cast<std::uint64_t>(part.indexCount) * kIndexSize;
        if (vertexBytes + indexBytes > bytes.size() - pos)
            return ReadFault::Invalid;
        part.vertices.resize(static_cast<std::size_t>(part.vertexCount));
        decodeVertices(bytes, pos, part.vertices);
        pos += static_cast<std::size_t>(vertexBytes);
        part.indices.resize(static_cast<std::size_t>(part.indexCount));
        decodeIndices(bytes, pos, part.indices);
        pos += static_cast<std::size_t>(indexBytes);
    }
    model.trailer.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    return ReadFault::None;
}

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::int16_t oifHeaderVersion(ByteView file) {
    return binaryOps::getInteger(file, 4);
}
std::int16_t oifHeaderFileType(ByteView file) {
    return binaryOps::getInteger(file, 6);
}
std::int32_t oifHeaderFileSize(ByteView file) {
    return binaryOps::getLong(file, 8);
}
std::int32_t oifHeaderLong12(ByteView file) {
    return binaryOps::getLong(file, 12);
}
std::int32_t oifHeaderLong16(ByteView file) {
    return binaryOps::getLong(file, 16);
}
std::int32_t oifHeaderPartCount(ByteView file) {
    return binaryOps::getLong(file, 20);
}

OIFFile readOifBytes(ByteView bytes) {
    auto& ui = platform::current();
    platform::ProgressScope progress("Loading OIF file...");
    OIFFile model;
    const ReadFault fault = decode(bytes, model);
    if (fault == ReadFault::None)
        return model;
    // Take the progress window down first, so that the message is not shown behind it.
    ui.progressHide();
    if (fault == ReadFault::NotStadium)
        ui.messageBox(kTitle, "Not a stadium OIF file.\r\n\r\nInvalid OIF file type!",
                      platform::Icon::Exclamation, platform::Buttons::Ok);
    else
        ui.messageBox(kTitle, "Invalid OIF file!", platform::Icon::Exclamation,
                      platform::Buttons::Ok);
    return OIFFile{};
}

OIFFile readOifFile(const std::filesystem::path& path) {
    // The header keeps the file's size as a signed 32-bit value.
    constexpr std::uintmax_t kMaxOifFileSize = INT32_MAX;
    bool tooLarge = false;
    const auto bytes = binaryOps::readWholeFile(path, kMaxOifFileSize, &tooLarge);
    if (tooLarge) {
        platform::current().messageBox(kTitle, "The OIF file " + path.string() + " is too large!",
                                       platform::Icon::Exclamation, platform::Buttons::Ok);
        return OIFFile{};
    }
    // A missing or unreadable file, a folder, pipe or device reads as an empty one, which fails
    // the magic test.
    return readOifBytes(bytes ? binaryOps::byteView(*bytes) : ByteView());
}

void putOifVertex(binaryOps::MutableBytes buffer, std::size_t pos, const OIFVertex& v) {
    binaryOps::putSingle(buffer, pos, v.x);
    binaryOps::putSingle(buffer, pos + 4, v.y);
    binaryOps::putSingle(buffer, pos + 8, v.z);
    binaryOps::putLong(buffer, pos + 12, static_cast<std::int32_t>(v.colour));
    binaryOps::putSingle(buffer, pos + 16, v.u);
    binaryOps::putSingle(buffer, pos + 20, v.v);
}

Bytes buildOifBytes(const OIFFile& model) {
    platform::ProgressScope progress("Saving OIF file ...");
    // The counts decide what is written; should an array hold fewer entries than its count,
    // only the entries that exist are written, and the count written says so, so the file
    // always agrees with itself.
    const std::size_t partCount = usedCount(model.header.partCount, model.parts.size());
    std::size_t size = kHeaderSize;
    for (std::size_t p = 0; p < partCount; ++p) {
        const OIFPart& part = model.parts[p];
        size += kPartHeaderSize + usedCount(part.vertexCount, part.vertices.size()) * kVertexSize +
                usedCount(part.indexCount, part.indices.size()) * kIndexSize;
    }
    const bool withTrailer = model.header.long12 > 0;
    if (withTrailer)
        size += model.trailer.size();

    // Every byte of the buffer is written below, so it starts uninitialised.
    Bytes bytes(size);
    std::memcpy(bytes.data(), "OiFF", 4);
    binaryOps::putInteger(bytes, 4, model.header.version);
    binaryOps::putInteger(bytes, 6, model.header.fileType);
    binaryOps::putLong(bytes, 8, static_cast<std::int32_t>(size));
    binaryOps::putLong(bytes, 12, model.header.long12);
    binaryOps::putLong(bytes, 16, model.header.long16);
    binaryOps::putLong(bytes, 20, static_cast<std::int32_t>(partCount));

    std::size_t pos = kHeaderSize;
    for (std::size_t p = 0; p < partCount; ++p) {
        const OIFPart& part = model.parts[p];
        const std::size_t vertexCount = usedCount(part.vertexCount, part.vertices.size());
        const std::size_t indexCount = usedCount(part.indexCount, part.indices.size());
        binaryOps::putString(bytes, pos, trimSpaces(part.name.view()), kNameSize);
        std::memcpy(bytes.data() + pos + kNameSize, part.texture.view().data(), kTagSize);
        binaryOps::putLong(bytes, pos + 32, static_cast<std::int32_t>(vertexCount));
        binaryOps::putLong(bytes, pos + 36, static_cast<std::int32_t>(indexCount));
        pos += kPartHeaderSize;
        if constexpr (kBlockCopy) {
            if (vertexCount > 0)
                std::memcpy(bytes.data() + pos, part.vertices.data(), vertexCount * kVertexSize);
            pos += vertexCount * kVertexSize;
            if (indexCount > 0)
                std::memcpy(bytes.data() + pos, part.indices.data(), indexCount * kIndexSize);
            pos += indexCount * kIndexSize;
        } else {
            for (std::size_t i = 0; i < vertexCount; ++i) {
                putOifVertex(bytes, pos, part.vertices[i]);
                pos += kVertexSize;
            }
            for (std::size_t i = 0; i < indexCount; ++i) {
                binaryOps::putInteger(bytes, pos, part.indices[i]);
                pos += kIndexSize;
            }
        }
    }
    if (withTrailer && !model.trailer.empty())
        std::memcpy(bytes.data() + pos, model.trailer.data(), model.trailer.size());
    return bytes;
}

} // namespace stadium
