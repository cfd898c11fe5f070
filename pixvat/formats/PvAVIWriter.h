// Uncompressed AVI movies: one video stream, one frame per slice of a volume (written only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pixvat {

class PvImageBase;
class PvImageFile;

/// Writes the image's slices as the frames of an AVI movie at rate frames per second (0 gives
/// 10, above 30 or negative 30): 8-bit gray frames with a gray palette, or 24-bit colour
/// frames; other pixel types are mapped onto 0..255 over their value window first. The
/// image's ROI is restored afterwards. Failures are fatal ("PvAVIWriter::Open",
/// "PvAVIWriter::OutputCurrentFrame") and leave no file; returns true. With staged given, the
/// finished movie is handed over there, closed but still beside its target, for the caller to
/// put in place.
bool WriteAVI(const std::string& path, PvImageBase& image, int rate,
              std::unique_ptr<PvImageFile>* staged = nullptr);

/// The AVI writer behind WriteAVI: a RIFF file of an "hdrl" header list, a "movi" list of
/// "00db" frame chunks and an "idx1" index.
class PvAVIWriter {
public:
    /// Sets the fields and opens the file (Open).
    PvAVIWriter(const std::string& path, unsigned frames, unsigned width, unsigned height,
                bool colour, int rate);
    ~PvAVIWriter();
    PvAVIWriter(const PvAVIWriter&) = delete;
    PvAVIWriter& operator=(const PvAVIWriter&) = delete;

    /// Creates the file and writes the main header, the stream header and the frame format.
    bool Open(const std::string& path, unsigned frames, unsigned width, unsigned height,
              bool colour, int rate);
    /// Appends one frame from the first voxel of an 8-bit slice of width x height voxels.
    bool OutputCurrentFrame(const unsigned char* frameStart);
    /// Closes the lists, writes the index and puts the file in place; with staged given, hands
    /// the closed file over there instead.
    void Finish(std::unique_ptr<PvImageFile>* staged = nullptr);
    /// True after a failure (only seen when the error hook returns).
    bool Failed() const { return m_failed; }

    /// A chunk being written: its id and where its data begins.
    struct Chunk {
        std::uint32_t id = 0;
        std::uint64_t dataOffset = 0;
        std::uint32_t size = 0;
    };

private:
    bool CreateFile();
    bool CreateStream();
    bool WriteStreamFormat();
    bool AddIndexEntry(const Chunk& chunk, std::uint32_t flags);
    bool WriteIndex();
    bool Close();
    bool CreateChunk(Chunk& chunk, const char* id, const char* type);
    bool Ascend(Chunk& chunk);
    bool PutLE32(std::uint32_t value);
    void Fail(const char* context, const char* message);

    std::string m_path;
    int m_state = 0; ///< 0 nothing written, 1 stream headers written, 2 frame list open
    std::unique_ptr<PvImageFile> m_file;
    Chunk m_riff, m_list, m_strl;
    std::vector<unsigned char> m_index; ///< 16-byte entries
    std::uint32_t m_indexCount = 0;
    unsigned m_frames = 0;
    unsigned m_rate = 10;
    std::uint32_t m_rowBytes = 0;
    unsigned m_bytesPerPixel = 1;
    std::vector<unsigned char> m_row;
    unsigned m_width = 0, m_height = 0;
    bool m_colour = false;
    bool m_failed = false;
    std::uint64_t m_totalBytes = 0; ///< the whole file's projected size
};

} // namespace pixvat
