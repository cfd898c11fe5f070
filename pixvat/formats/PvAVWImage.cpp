// Analyze 7.5 reader and writer.
//
// Header (348 bytes; the fields pixvat reads or sets; integers and floats in the writer's byte
// order, which the reader tells by sizeof_hdr):
//     0  int32     sizeof_hdr = 348
//    32  int32     extents = 16384
//    38  char      regular = 'r'            39  char  hkey_un0 = ' '
//    40  int16[8]  dim: 4, width, height, depth, volumes, 0, 0, 0
//    56  char[4]   vox_units = "mm"
//    70  int16     datatype (2 uChar, 4 short, 8 int, 16 float, 32 complex, 64 double,
//                  128 RGB)
//    72  int16     bitpix = bytes per voxel x 8
//    76  float[8]  pixdim: 0, voxel size x, y, z, 0, 0, 0, 0
//   112  float     funused1 = 1
//   140  int32     glmax            144  int32  glmin
//   148  char[80]  descrip
// The image file holds the voxels of the first volume from offset 0, x fastest, colour as red,
// green, blue.
#include "pixvat/formats/PvAVWImage.h"

#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "platform/SafeSave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace pixvat {

/// The header file of the pair: a plain file with the base's safe writing.
class PvAVWImage::HeaderFile final : public PvImageFile {
public:
    std::unique_ptr<PvImageBase> Read() override { return nullptr; }
    bool Write(PvImageBase&, bool) override { return false; }
};

namespace {

// Held to 31 characters: the descrip text of the headers pixvat writes.
constexpr const char* kDescrip = "PIXVAT of the Pitchwright tools";

struct Datatype {
    int datatype;
    int code;
};

constexpr Datatype kDatatypes[] = {{2, 65}, {4, 2}, {8, 3}, {16, 5}, {64, 8}, {128, 321}};

std::int32_t Get32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

std::int16_t Get16(const unsigned char* p) {
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

float GetFloat(const unsigned char* p) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(Get32(p)));
}

void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutFloat(unsigned char* p, float v) {
    Put32(p, std::bit_cast<std::uint32_t>(v));
}

// Reverses the numeric fields of a header written in the other byte order.
void SwapHeader(unsigned char* h) {
    SwapByteOrder32(h + 0, 1);   // sizeof_hdr
    SwapByteOrder32(h + 32, 1);  // extents
    SwapByteOrder16(h + 36, 1);  // session_error
    SwapByteOrder16(h + 40, 8);  // dim[0..7]
    SwapByteOrder16(h + 68, 4);  // unused1, datatype, bitpix, dim_un0
    SwapByteOrder32(h + 76, 18); // pixdim[0..7] to glmin
    SwapByteOrder32(h + 316, 8); // views to smin
}

// A float rounded or truncated into an int32 field without overflow.
std::int32_t ToInt32(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

PvAVWImage::PvAVWImage() : m_header(std::make_unique<HeaderFile>()) {}

PvAVWImage::~PvAVWImage() {
    Close();
}

void PvAVWImage::HeaderAndImageNames(const std::string& name, std::string& header,
                                     std::string& image) {
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string ext = hasExtension ? name.substr(dot + 1) : std::string();
    if (strcasecmp(ext.c_str(), "hdr") == 0) {
        header = name;
        image = name.substr(0, dot + 1) + "img";
    } else if (strcasecmp(ext.c_str(), "img") == 0) {
        image = name;
        header = name.substr(0, dot + 1) + "hdr";
    } else {
        header = name + ".hdr";
        image = name + ".img";
    }
}

bool PvAVWImage::Open(const std::string& name, bool forReading) {
    if (IsOpen())
        return true;
    m_name = name;
    std::string headerName, imageName;
    HeaderAndImageNames(name, headerName, imageName);
    // A write that cannot open one of the files says why.
    const auto failure = [forReading](const PvImageFile& file) {
        return forReading ? std::string() : " (" + file.WriteOpenFailure() + ")";
    };
    if (!m_header->Open(headerName, forReading)) {
        PvWarning("PvAVWImage::Open", "%s -- Can not open header file!%s", name.c_str(),
                  failure(*m_header).c_str());
        return false;
    }
    if (!PvImageFile::Open(imageName, forReading)) {
        PvWarning("PvAVWImage::Open", "%s -- Can not open img file!%s", name.c_str(),
                  failure(*this).c_str());
        m_header->DiscardWrite();
        return false;
    }
    return true;
}

void PvAVWImage::Close() {
    PvImageFile::Close();
    m_header->Close();
}

bool PvAVWImage::IsOpen() const {
    return PvImageFile::IsOpen() && m_header->IsOpen();
}

bool PvAVWImage::ReadHeader() {
    const char* name = m_name.c_str();
    if (m_header->ReadBytes(m_bytes.data(), kHeaderSize) != kHeaderSize) {
        PvWarning("AVWReader", "%s -- Can not read header file!", name);
        return false;
    }
    // The fields are decoded little-endian: a header of the other order is reversed first, and
    // its voxels will be too.
    swapBytes = Get32(&m_bytes[0]) != static_cast<std::int32_t>(kHeaderSize);
    if (swapBytes)
        SwapHeader(m_bytes.data());
    if (Get32(&m_bytes[0]) != static_cast<std::int32_t>(kHeaderSize)) {
        PvWarning("AVWReader", "%s -- Header Size is not 348. Not a valid AVW file!", name);
        return false;
    }
    headerWidth = Get16(&m_bytes[42]);
    headerHeight = Get16(&m_bytes[44]);
    headerDepth = Get16(&m_bytes[46]);
    headerVolumes = Get16(&m_bytes[48]);
    m_headerRead = true;
    return true;
}

std::unique_ptr<PvImageBase> PvAVWImage::Read() {
    const char* name = m_name.c_str();
    if (!IsOpen()) {
        PvWarning("AVWReader", "%s -- File is not opened!", name);
        return nullptr;
    }
    if (!m_headerRead && !ReadHeader())
        return nullptr;
    const int datatype = Get16(&m_bytes[70]);
    if (datatype == 32) {
        PvError("AVWReader", "%s -- Complex pixel format is not supported!", name);
        return nullptr;
    }
    int code = 0;
    for (const auto& entry : kDatatypes)
        if (entry.datatype == datatype)
            code = entry.code;
    if (code == 0) {
        PvWarning("AVWReader", "%s -- Unknown Pixel Format (%d)!", name, datatype);
        return nullptr;
    }
    if (headerWidth < 1 || headerHeight < 1 || headerDepth < 1) {
        PvWarning("AVWReader", "%s -- Not a valid AVW file! (image size %d x %d x %d)", name,
                  headerWidth, headerHeight, headerDepth);
        return nullptr;
    }
    // Volume 0 starts the image file; all of it must be there before we allocate for it, which
    // keeps the read within the file's size (far within PvReadBudget's bound).
    const unsigned bytesPerVoxel = PvBytesPerVoxel(code);
    const std::size_t voxels = std::size_t(headerWidth) * headerHeight * headerDepth;
    const std::size_t bytes = voxels * bytesPerVoxel;
    if (FileSize() < bytes) {
        PvWarning("AVWReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    auto buffer = PvMakeBuffer(bytes, PvBufferStart::Undefined);
    if (!Seek(0, 0) || ReadBytes(buffer.get(), bytes) != bytes) {
        PvWarning("AVWReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    if (swapBytes) {
        if (bytesPerVoxel == 2)
            SwapByteOrder16(buffer.get(), std::int64_t(voxels));
        else if (bytesPerVoxel == 4)
            SwapByteOrder32(buffer.get(), std::int64_t(voxels));
        else if (bytesPerVoxel == 8)
            SwapByteOrder64(buffer.get(), std::int64_t(voxels));
    }
    auto image = PvCreateImage(code);
    image->Allocate(unsigned(headerWidth), unsigned(headerHeight), unsigned(headerDepth),
                    buffer.release());
    image->voxelSizeX = std::fabs(GetFloat(&m_bytes[80]));
    image->voxelSizeY = std::fabs(GetFloat(&m_bytes[84]));
    image->voxelSizeZ = std::fabs(GetFloat(&m_bytes[88]));
    return image;
}

bool PvAVWImage::Write(PvImageBase& image, bool convert) {
    const char* name = m_name.c_str();
    if (!IsOpen()) {
        PvWarning("AVWWriter", "%s -- File has not been opend to write!", name);
        return false;
    }
    if (!image.IsValid()) {
        PvWarning("AVWWriter", "%s -- Image buffer not available!", name);
        return false;
    }
    const int code = int(image.pixelCode);
    int datatype = 0;
    for (const auto& entry : kDatatypes)
        if (entry.code == code)
            datatype = entry.datatype;
    if (datatype == 0) {
        PvWarning("AVWWriter", "%s -- AVW doesn't support %s pixel type!", name,
                  PixelTypeName(code));
        return false;
    }
    // dim holds 16-bit signed sizes.
    if (image.roiWidth > 32767 || image.roiHeight > 32767 || image.roiDepth > 32767) {
        PvWarning("AVWWriter", "%s -- Image too large for the Analyze format! (%u x %u x %u)", name,
                  image.roiWidth, image.roiHeight, image.roiDepth);
        return false;
    }

    unsigned char* h = m_bytes.data();
    std::fill(m_bytes.begin(), m_bytes.end(), 0);
    Put32(h + 0, kHeaderSize);
    Put32(h + 32, 16384);
    h[38] = 'r';
    h[39] = ' ';
    const std::uint16_t dim[8] = {4,
                                  static_cast<std::uint16_t>(image.roiWidth),
                                  static_cast<std::uint16_t>(image.roiHeight),
                                  static_cast<std::uint16_t>(image.roiDepth),
                                  1,
                                  0,
                                  0,
                                  0};
    for (int i = 0; i < 8; ++i)
        Put16(h + 40 + 2 * i, dim[i]);
    std::memcpy(h + 56, "mm", 2);
    Put16(h + 70, static_cast<std::uint16_t>(datatype));
    Put16(h + 72, static_cast<std::uint16_t>(image.bytesPerVoxel * 8));
    PutFloat(h + 76, 0.0f);
    PutFloat(h + 80, image.voxelSizeX);
    PutFloat(h + 84, image.voxelSizeY);
    PutFloat(h + 88, image.voxelSizeZ);
    PutFloat(h + 112, 1.0f);
    float min = 0, max = 0;
    image.GetMinMax(&min, &max, false, 0);
    if (max < 1)
        max = 1;
    Put32(h + 140, static_cast<std::uint32_t>(ToInt32(double(max) + 0.5)));
    Put32(h + 144, static_cast<std::uint32_t>(ToInt32(min)));
    std::memcpy(h + 148, kDescrip, std::strlen(kDescrip));

    // The voxels go first: when they cannot be written, no header is written either.
    std::unique_ptr<PvImageBase> copy;
    const PvImageBase* source = &TypedSource(image, convert, copy);
    WriteRawPixels(*source, *this, false);
    if (Failed()) {
        WarnWriteFailed("AVWWriter", "%s -- Error occurs when writing!", name);
        return false;
    }
    m_header->WriteBytes(m_bytes.data(), kHeaderSize);
    if (m_header->Failed()) {
        m_header->WarnWriteFailed("AVWWriter", "%s -- Error occurs when writing!", name);
        return false;
    }
    return true;
}

bool PvAVWImage::CloseStaged(bool ok) {
    const bool imageClosed = CloseWritten(ok, true);
    const bool headerClosed = m_header->CloseWritten(ok, true);
    if (imageClosed && headerClosed)
        return true;
    DiscardWrite();
    m_header->DiscardWrite();
    return false;
}

bool PvAVWImage::StageInto(platform::SafeSaveSet& set, std::vector<std::string>& names) {
    const bool image = PvImageFile::StageInto(set, names);
    return m_header->StageInto(set, names) && image;
}

bool PvAVWImage::FinishWrite(bool ok) {
    if (!CloseStaged(ok))
        return false;
    // The image and its header are one set: both in place, or neither.
    platform::SafeSaveSet pair;
    std::vector<std::string> names;
    if (!StageInto(pair, names))
        return false;
    std::string why;
    std::size_t failed = 0;
    if (pair.commit(&why, &failed))
        return true;
    PvWarning("PvImageReader::WriteFile", "%s -- Can not replace the file (%s)!",
              failed < names.size() ? names[failed].c_str() : m_name.c_str(), why.c_str());
    return false;
}

} // namespace pixvat
