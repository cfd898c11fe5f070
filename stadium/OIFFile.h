// The OIF model in memory (header, parts of 24-byte vertices and 16-bit strip indices) and its
// file format: the reader readOifFile and the writer buildOifBytes.
#pragma once

#include "stadium/FixedText.h"
#include "stadium/binaryOps.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace stadium {

/// One vertex, 24 bytes as on disk: position in game units (y up), colour as ARGB (alpha in bits
/// 24-31, then red, green, blue), texture coordinates across the slot image (0 left or top, 1
/// right or bottom).
struct OIFVertex {
    float x = 0, y = 0, z = 0;
    std::uint32_t colour = 0;
    float u = 0, v = 0;
    bool operator==(const OIFVertex&) const = default;
};
static_assert(sizeof(OIFVertex) == 24);

/// The 24-byte file header.
struct OIFHeader {
    FixedText<4> magic;         // "OiFF"
    std::int16_t version = 0;   // 1 in new models; never checked
    std::int16_t fileType = 0;  // 1 = stadium model, the only type read
    std::int32_t fileSize = 0;  // set by the writer, never checked
    std::int32_t long12 = 0;    // kept; when > 0 the writer appends the trailer
    std::int32_t long16 = 0;    // kept
    std::int32_t partCount = 0; // the part count every operation uses
    bool operator==(const OIFHeader&) const = default;
};

/// The 40-byte part header of the file.
struct OIFPartHeader {
    FixedText<28> name;
    FixedText<4> texture;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    bool operator==(const OIFPartHeader&) const = default;
};

/// One part: a triangle strip over its own vertices with one texture slot tag. The counts equal
/// the array sizes.
struct OIFPart {
    FixedText<28> name;   // "Stadium", "Part 12", ...
    FixedText<4> texture; // texture slot tag: "tp00", "rwa1", ...
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    std::vector<OIFVertex> vertices;
    /// One strip: consecutive triples are triangles; triples with two equal indices join strips.
    std::vector<std::int16_t> indices;
    bool operator==(const OIFPart&) const = default;
};

/// An OIF model. header.partCount parts; the trailer holds the bytes that followed the last
/// part of the file that was read.
struct OIFFile {
    std::string fileType; // "OIF1" for a model read or created; empty after a failed read
    std::string spare;    // kept empty
    OIFHeader header;
    std::vector<OIFPart> parts;
    std::vector<std::uint8_t> trailer;
    bool operator==(const OIFFile&) const = default;
};

/// Four corners, corner 0 to corner 3: the unit crowds, boards and polygon parts are built of.
struct Quad {
    std::array<OIFVertex, 4> corner;
    bool operator==(const Quad&) const = default;
};

/// Writes a vertex's 24 bytes at pos: x, y, z, colour, u, v, little-endian.
void putOifVertex(binaryOps::MutableBytes buffer, std::size_t pos, const OIFVertex& vertex);

/// Reads an OIF file under the progress window "Loading OIF file...". A file that is not an
/// OIF stadium model, or is cut short or corrupt, is reported in a message box ("VORN
/// Pitchwright") and gives the empty OIFFile; so is a file past the format's 2 GB - 1 bytes
/// ("The OIF file X is too large!").
OIFFile readOifFile(const std::filesystem::path& path);
/// readOifFile for a file already in memory.
OIFFile readOifBytes(binaryOps::ByteView bytes);

/// The complete file image of the model (under the progress window "Saving OIF file ..."); the
/// model is not changed. Write it with binaryOps::writeBytesToFile.
binaryOps::Bytes buildOifBytes(const OIFFile& model);

// Header fields of a buffer that holds a whole file of at least 24 bytes.
std::int16_t oifHeaderVersion(binaryOps::ByteView file);
std::int16_t oifHeaderFileType(binaryOps::ByteView file);
std::int32_t oifHeaderFileSize(binaryOps::ByteView file);
std::int32_t oifHeaderLong12(binaryOps::ByteView file);
std::int32_t oifHeaderLong16(binaryOps::ByteView file);
std::int32_t oifHeaderPartCount(binaryOps::ByteView file);

} // namespace stadium
