// AVI writer over a small RIFF chunk layer of its own.
//
// Layout (all numbers little-endian; a chunk is a four-character id and a 32-bit size counting
// everything after that header, followed by a pad byte when the size is odd; RIFF and LIST
// chunks start their data with a four-character type):
//   RIFF "AVI "
//     LIST "hdrl"
//       avih (56)    main header
//       LIST "strl"
//         strh (64)  stream header
//         strf       BITMAPINFOHEADER (40), plus a 256-entry gray palette for gray (1064)
//     LIST "movi"
//       00db         one per frame: rows bottom-up, blue-green-red, padded to 4 bytes
//     idx1           16 bytes per frame: "00db", flags, offset of the chunk header, data size
#include "pixvat/formats/PvAVIWriter.h"

#include "pixvat/formats/PvImageFile.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <cstring>

namespace pixvat {

namespace {

constexpr const char* kOpenContext = "PvAVIWriter::Open";
constexpr const char* kFrameContext = "PvAVIWriter::OutputCurrentFrame";

// The movie file: a plain file with the base's safe replacement of the target.
class AviFile final : public PvImageFile {
public:
    std::unique_ptr<PvImageBase> Read() override { return nullptr; }
    bool Write(PvImageBase&, bool) override { return false; }
};

std::uint32_t FourCC(const char* id) {
    return std::uint32_t(std::uint8_t(id[0])) | std::uint32_t(std::uint8_t(id[1])) << 8 |
           std::uint32_t(std::uint8_t(id[2])) << 16 | std::uint32_t(std::uint8_t(id[3])) << 24;
}

void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void Put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Bytes of the headers before the first frame chunk (12 RIFF + 12 hdrl + 64 avih + 12 strl +
// 72 strh + strf + 12 movi).
std::uint64_t HeaderBytes(bool colour) {
    return 12 + 12 + 64 + 12 + 72 + 8 + (colour ? 40 : 1064) + 12;
}

} // namespace

PvAVIWriter::PvAVIWriter(const std::string& path, unsigned frames, unsigned width, unsigned height,
                         bool colour, int rate) {
    Open(path, frames, width, height, colour, rate);
}

PvAVIWriter::~PvAVIWriter() {
    if (m_file)
        m_file->DiscardWrite();
}

void PvAVIWriter::Fail(const char* context, const char* message) {
    // Nothing incomplete may stay behind: the error ends the program.
    m_failed = true;
    // A write, close or commit that failed says why.
    const std::string why = m_file ? m_file->WriteFailure() : std::string();
    if (m_file)
        m_file->DiscardWrite();
    std::string text = message;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, m_path);
    PvError(context, "%s", WithReason(std::move(text), why).c_str());
}

bool PvAVIWriter::PutLE32(std::uint32_t value) {
    return m_file->WriteLE32(value);
}

bool PvAVIWriter::CreateChunk(Chunk& chunk, const char* id, const char* type) {
    chunk.id = FourCC(id);
    chunk.size = 0;
    if (!PutLE32(chunk.id) || !PutLE32(0))
        return false;
    chunk.dataOffset = m_file->Tell();
    return type == nullptr || PutLE32(FourCC(type));
}

bool PvAVIWriter::Ascend(Chunk& chunk) {
    const std::uint64_t end = m_file->Tell();
    chunk.size = static_cast<std::uint32_t>(end - chunk.dataOffset);
    if (chunk.size % 2 != 0 && !m_file->WriteBytes("", 1))
        return false;
    const std::uint64_t after = m_file->Tell();
    return m_file->Seek(std::int64_t(chunk.dataOffset) - 4, 0) && PutLE32(chunk.size) &&
           m_file->Seek(std::int64_t(after), 0);
}

bool PvAVIWriter::Open(const std::string& path, unsigned frames, unsigned width, unsigned height,
                       bool colour, int rate) {
    m_path = path;
    m_frames = frames;
    m_width = width;
    m_height = height;
    m_colour = colour;
    // Compared as an unsigned number, so a negative rate is limited to 30 as well.
    m_rate = static_cast<unsigned>(rate);
    if (m_rate > 30)
        m_rate = 30;
    if (m_rate == 0)
        m_rate = 10;
    m_bytesPerPixel = colour ? 3 : 1;
    const std::uint64_t rowBytes =
        colour ? (std::uint64_t(24) * width + 31) / 32 * 4 : (std::uint64_t(width) + 3) / 4 * 4;
    const std::uint64_t frameBytes = rowBytes * height;
    m_totalBytes = HeaderBytes(colour) + frames * (8 + frameBytes + frameBytes % 2) + 8 +
                   16 * std::uint64_t(frames);
    m_rowBytes = static_cast<std::uint32_t>(rowBytes);
    m_state = 0;
    if (!CreateFile()) {
        // A file that could not be made says why; one that failed while its headers were
        // written has no reason of its own to add.
        const std::string why = m_file ? m_file->WriteOpenFailure() : std::string();
        Fail(kOpenContext, why.empty() ? "Can not open file %s to write!"
                                       : ("Can not open file %s to write! (" + why + ")").c_str());
        return false;
    }
    if (!CreateStream()) {
        Fail(kOpenContext, "Can not create stream!");
        return false;
    }
    if (!WriteStreamFormat()) {
        Fail(kOpenContext, "Can not write to stream header!");
        return false;
    }
    return true;
}

bool PvAVIWriter::CreateFile() {
    m_file = std::make_unique<AviFile>();
    if (!m_file->Open(m_path, false))
        return false;
    // The sizes are 32-bit fields: a movie that would not fit is refused at its first frame.
    const auto clip = [](std::uint64_t v) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
    };
    const std::uint32_t frameBytes = clip(std::uint64_t(m_width) * m_height * m_bytesPerPixel);
    std::vector<unsigned char> avih;
    Put32(avih, 1000000 / m_rate); // microseconds per frame
    Put32(avih, frameBytes);       // maximum bytes per second
    Put32(avih, 0);                // padding granularity
    Put32(avih, 16);               // flags: has an index
    Put32(avih, m_frames);         // total frames
    Put32(avih, 0);                // initial frames
    Put32(avih, 1);                // streams
    Put32(avih, frameBytes);       // suggested buffer size
    Put32(avih, m_width);
    Put32(avih, m_height);
    for (int i = 0; i < 4; ++i)
        Put32(avih, 0);
    Chunk chunk;
    m_index.clear();
    m_index.reserve(256 * 16);
    m_indexCount = 0;
    return m_file->Seek(0, 0) && CreateChunk(m_riff, "RIFF", "AVI ") &&
           CreateChunk(m_list, "LIST", "hdrl") && CreateChunk(chunk, "avih", nullptr) &&
           m_file->WriteBytes(avih.data(), avih.size()) && Ascend(chunk);
}

bool PvAVIWriter::CreateStream() {
    if (m_state == 2)
        return false;
    if (m_state == 1 && !Ascend(m_strl))
        return false;
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t(m_width) * m_height * m_bytesPerPixel, UINT32_MAX));
    std::vector<unsigned char> strh;
    Put32(strh, FourCC("vids"));
    Put32(strh, 0); // handler
    Put32(strh, 0); // flags
    Put16(strh, 0); // priority
    Put16(strh, 0); // language
    Put32(strh, 0); // initial frames
    Put32(strh, 1); // scale
    Put32(strh, m_rate);
    Put32(strh, 0); // start
    Put32(strh, m_frames);
    Put32(strh, frameBytes);
    Put32(strh, 10000); // quality
    Put32(strh, 0);     // sample size
    for (int i = 0; i < 4; ++i)
        Put32(strh, 0); // frame rectangle
    Chunk chunk;
    if (!CreateChunk(m_strl, "LIST", "strl") || !CreateChunk(chunk, "strh", nullptr) ||
        !m_file->WriteBytes(strh.data(), strh.size()) || !Ascend(chunk))
        return false;
    m_state = 1;
    return true;
}

bool PvAVIWriter::WriteStreamFormat() {
    if (m_state != 1)
        return false;
    std::vector<unsigned char> strf;
    Put32(strf, 40);
    Put32(strf, m_width);
    Put32(strf, m_height); // positive: rows bottom-up
    Put16(strf, 1);
    Put16(strf, m_colour ? 24 : 8);
    Put32(strf, 0); // compression
    Put32(strf, 0); // image size
    Put32(strf, 0);
    Put32(strf, 0);
    Put32(strf, m_colour ? 0 : 256); // colours used
    Put32(strf, m_colour ? 0 : 256); // colours important
    if (!m_colour)
        for (unsigned i = 0; i < 256; ++i)
            Put32(strf, i | i << 8 | i << 16);
    Chunk chunk;
    return CreateChunk(chunk, "strf", nullptr) && m_file->WriteBytes(strf.data(), strf.size()) &&
           Ascend(chunk);
}

bool PvAVIWriter::OutputCurrentFrame(const unsigned char* frameStart) {
    if (m_failed)
        return false;
    const bool fits = m_totalBytes <= UINT32_MAX;
    bool ok = m_state != 0 && fits;
    if (ok && m_state == 1) {
        ok = Ascend(m_strl) && Ascend(m_list) && CreateChunk(m_list, "LIST", "movi");
        m_state = 2;
    }
    Chunk chunk;
    ok = ok && CreateChunk(chunk, "00db", nullptr);
    const std::size_t sourceRow = std::size_t(m_width) * m_bytesPerPixel;
    m_row.assign(m_rowBytes, 0);
    for (unsigned i = 0; ok && i < m_height; ++i) {
        const unsigned char* src = frameStart + (m_height - 1 - i) * sourceRow;
        if (m_colour) {
            for (unsigned x = 0; x < m_width; ++x) {
                m_row[3 * x] = src[3 * x + 2];
                m_row[3 * x + 1] = src[3 * x + 1];
                m_row[3 * x + 2] = src[3 * x];
            }
        } else {
            std::memcpy(m_row.data(), src, m_width);
        }
        ok = m_file->WriteBytes(m_row.data(), m_rowBytes);
    }
    ok = ok && Ascend(chunk) && AddIndexEntry(chunk, 0);
    if (!ok) {
        Fail(kFrameContext, "Error occurs when writing AVI file!");
        return false;
    }
    return true;
}

bool PvAVIWriter::AddIndexEntry(const Chunk& chunk, std::uint32_t flags) {
    if (m_index.size() == m_index.capacity())
        m_index.reserve(m_index.capacity() + 256 * 16);
    Put32(m_index, chunk.id);
    Put32(m_index, flags);
    Put32(m_index, static_cast<std::uint32_t>(chunk.dataOffset - 8));
    Put32(m_index, chunk.size);
    ++m_indexCount;
    return true;
}

bool PvAVIWriter::WriteIndex() {
    Chunk chunk;
    return CreateChunk(chunk, "idx1", nullptr) &&
           m_file->WriteBytes(m_index.data(), m_index.size()) && Ascend(chunk);
}

bool PvAVIWriter::Close() {
    bool ok = true;
    if (m_state == 2)
        ok = Ascend(m_list) && WriteIndex();
    return ok && Ascend(m_riff);
}

void PvAVIWriter::Finish(std::unique_ptr<PvImageFile>* staged) {
    if (m_failed || !m_file)
        return;
    const bool ok =
        Close() && m_file->CloseWritten(true, false) && (staged || m_file->CommitWrite());
    if (!ok) {
        Fail(kFrameContext, "Error occurs when writing AVI file!");
        return;
    }
    if (staged)
        *staged = std::move(m_file);
    m_file.reset();
    m_index.clear();
}

bool WriteAVI(const std::string& path, PvImageBase& image, int rate,
              std::unique_ptr<PvImageFile>* staged) {
    const bool colour = PvIsColourCode(int(image.pixelCode));
    PvAVIWriter writer(path, image.depth, image.width, image.height, colour, rate);
    const unsigned x1 = image.roiX1, x2 = image.roiX2, y1 = image.roiY1, y2 = image.roiY2,
                   z1 = image.roiZ1, z2 = image.roiZ2;
    image.ResetROI();
    std::unique_ptr<PvImageBase> copy;
    const PvImageBase* frames = &image;
    if (PvElementKind(int(image.pixelCode)) != 1) {
        copy = NewByteImage(image);
        image.CopyPixelsTo(*copy, 0, 0);
        frames = copy.get();
    }
    for (unsigned z = 0; z < image.depth && !writer.Failed(); ++z)
        writer.OutputCurrentFrame(frames->data + z * frames->sliceBytes);
    writer.Finish(staged);
    image.SetROI(x1, x2, y1, y2, z1, z2);
    return !writer.Failed();
}

} // namespace pixvat
