// The binary RAV file of VAVU 2001: read completely into memory, edited there by the filters and
// tools, and written back at the offsets it was read from (the file never changes size).
#pragma once

#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"
#include "quorl/QuorlOutput.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// All words are little-endian; counts and offsets are signed 32-bit, offsets absolute.

/// File header, 36 bytes at offset 0.
struct RAVheader {
    std::int32_t word0 = 0;              //  0 an offset, checked only
    std::int32_t textureCount = 0;       //  4
    std::int32_t textureNameTable = 0;   //  8 textureCount 4-byte name offsets
    std::int32_t word3 = 0;              // 12 not used
    std::int32_t word4 = 0;              // 16 an offset, checked only
    std::int32_t firstTextureRecord = 0; // 20 record index of texture 0
    std::int32_t textureRecordTable = 0; // 24 16-byte texture records
    std::int32_t objectCount = 0;        // 28
    std::int32_t objectTable = 0;        // 32 objectCount 12-byte object entries
};

/// Polygon header, 64 bytes at a type-1 object's dataOffset.
struct RAVpolyHeader {
    std::int32_t word0 = 0;              //  0 kept
    std::int32_t vertexHeaderOffset = 0; //  4
    std::int32_t word2 = 0;              //  8 an offset, checked, kept
    std::int32_t word3 = 0;              // 12 kept
    std::int32_t word4 = 0;              // 16 an offset, checked, kept
    std::int32_t orderCount = 0;         // 20 texture entries
    std::int32_t orderTableOffset = 0;   // 24 orderCount 16-byte texture entries
    float boxMin[3] = {0, 0, 0};         // 28 bounding box x, y, z; rewritten on write-back
    float boxMax[3] = {0, 0, 0};         // 40
    std::int32_t word13 = 0;             // 52 kept
    std::int32_t word14 = 0;             // 56 an offset, checked, kept
    std::int32_t word15 = 0;             // 60 kept
};

/// Vertex header, 36 bytes at vertexHeaderOffset.
struct RAVvertexHeader {
    std::int32_t vertexCount = 0;    //  0
    std::int32_t vertexOffset = 0;   //  4 vertexCount x 12 bytes
    std::int32_t word2 = 0;          //  8 kept
    std::int32_t word3 = 0;          // 12 kept
    std::int32_t word4 = 0;          // 16 kept
    std::int32_t colourCount = 0;    // 20
    std::int32_t colourOffset = 0;   // 24 colourCount x 4 bytes
    std::int32_t word7 = 0;          // 28 kept
    std::int32_t uvHeaderOffset = 0; // 32 texture-coordinate header
};

/// Texture-coordinate header, 8 bytes at uvHeaderOffset.
struct RAVuvHeader {
    std::int32_t uvCount = 0;  // 0
    std::int32_t uvOffset = 0; // 4 uvCount x 8 bytes
};

/// One vertex, 12 bytes: x, y, z as 32-bit floats.
struct RAVvertex {
    float x = 0, y = 0, z = 0;
};

/// One vertex colour, 4 bytes in this order; the fourth byte is never changed.
struct RAVcolour {
    std::uint8_t blue = 0, green = 0, red = 0, extra = 0;
};

/// One texture coordinate, 8 bytes: u, v as 32-bit floats.
struct RAVuv {
    float u = 0, v = 0;
};

/// One texture entry ("order"), 16 bytes.
struct RAVorder {
    std::int32_t word0 = 0;         //  0 kept
    std::int32_t indexCount = 0;    //  4
    std::int32_t indexOffset = 0;   //  8 indexCount 16-bit signed vertex indices
    std::int32_t textureRecord = 0; // 12 file offset of the texture record used
};

/// One object. Only type 1 carries polygon data; for other types every count is 0, every
/// array empty and dataOffset 0. The header counts equal the array sizes.
struct RAVobject {
    std::int32_t nameOffset = 0;
    std::string name;
    std::int32_t type = 0;
    std::int32_t dataOffset = 0;
    RAVpolyHeader poly;
    RAVvertexHeader vertexHeader;
    RAVuvHeader uvHeader;
    std::vector<RAVvertex> vertices;
    std::vector<RAVcolour> colours;
    std::vector<RAVuv> uvs;
    std::vector<RAVorder> orders;
    std::vector<std::vector<std::int16_t>> indexLists; // one list per texture entry
};

/// One texture: its name and the file offset of its record, which is its identity.
struct RAVtexture {
    std::string name;
    std::int32_t nameOffset = 0;
    std::int32_t recordOffset = 0;
};

/// A RAV file loaded for one command. The filters and tools read and change the public data.
/// From a read until the file is replaced (or Free, or Unlock) the object holds a lock on it:
/// shared for a command that only reads, exclusive for one that edits, so that an edit in
/// another process waits and then works on this one's result. Write-back writes only over the
/// file that was read, unchanged.
class RAVfile : public QuorlOutput {
public:
    /// The largest RAV file read: its offsets are signed 32-bit values.
    static constexpr std::int64_t kMaxFileSize = INT32_MAX;

    /// Frees what was loaded and reads the file under a lock of that mode (a command that
    /// writes back takes Exclusive); false (with the reason output) when it cannot be opened,
    /// is larger than kMaxFileSize or fails a check. Every structure is checked to lie inside
    /// the file. While another Quorl's lock keeps it waiting it says so (SetWaitNotice).
    bool Read(const std::string& filePath, platform::LockMode mode = platform::LockMode::Exclusive);
    /// Writes every object's name and, for type 1, its polygon data back at their offsets, with
    /// freshly computed bounding boxes. The changed file is written whole beside the old one
    /// and put in its place, so a failure leaves the old file as it was; false (reported) then.
    /// Nothing is written, and false reported, when the path no longer names the file read or
    /// that file changed since (another device, inode, size or modification time).
    bool WriteObjects();
    /// Writes every texture's name back the same way; false (reported) when it cannot be
    /// written.
    bool WriteTextureNames();
    /// Lets go of the lock but keeps what was read, for a command that waits for the user: the
    /// next write-back takes the exclusive lock again and checks the file as WriteObjects says.
    void Unlock() { m_lock.release(); }
    /// Releases everything loaded and the lock, and zeroes the header; safe to call any number
    /// of times.
    void Free();

    /// The object of that index, or null outside 0 .. objectCount - 1.
    RAVobject* GetObject(int index);
    const RAVobject* GetObject(int index) const;
    /// The texture of that index, or null outside 0 .. textureCount - 1.
    RAVtexture* GetTexture(int index);
    const RAVtexture* GetTexture(int index) const;
    /// Name of the first texture with that record offset, or null.
    const char* TextureNameByRecord(std::int32_t recordOffset) const;
    /// Record offset of the first texture of that name (ASCII case ignored), or -1.
    std::int32_t TextureRecordByName(std::string_view name) const;

    /// Stores the callback and announces "Output from RAVfile rerooted to this output".
    void SetOutput(OutputCallback callback) { Reroute(std::move(callback), "RAVfile"); }
    /// Where "waiting for another Quorl to finish with PATH" goes (flag 0) when a lock keeps
    /// the command waiting; without a notice callback it goes to the output.
    void SetWaitNotice(OutputCallback callback) { m_waitNotice = std::move(callback); }

    std::string path; ///< The file last read successfully; empty when nothing is loaded.
    RAVheader header;
    std::vector<RAVobject> objects;
    std::vector<RAVtexture> textures;

private:
    /// Runs the edits on the file's bytes and replaces the file with the result.
    template <typename Writes>
    bool WriteBack(Writes writes);
    /// The callback that tells the user this command waits for the lock of `filePath`.
    std::function<void()> WaitNotice(const std::string& filePath) const;
    /// A descriptor of the file at path under the exclusive lock (taken now unless held), or -1.
    int LockForWriting();
    /// Reports that the file changed under the command; false.
    bool ChangedMeanwhile() const;

    platform::InputLock m_lock; // held from a read until the file is replaced, freed or unlocked
    platform::FileStamp m_read; // the file read, or the one write-back put in its place
    OutputCallback m_waitNotice;
};

} // namespace quorl
