// JPEG reader and writer over libjpeg.
//
// libjpeg ends the process on an error unless its error manager's exit routine is replaced.
// Ours passes the message on as a warning and jumps back to the setjmp point in DecodeJpeg or
// EncodeJpeg, which therefore hold nothing with a destructor: the library objects and the
// pixel buffer live in a plain state record of the caller, which releases them afterwards.
// Warnings that mean pixels were lost (a truncated or corrupt stream, which libjpeg would fill
// with gray) end the read the same way.
#include "pixvat/formats/PvJPEGImage.h"

#include "pixvat/formats/PvImageReader.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace pixvat {

namespace {

// libjpeg sees only the first member; the rest is ours.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    const char* context;
    const char* name;
};

void Report(j_common_ptr info) {
    const auto* error = reinterpret_cast<const JpegErrorManager*>(info->err);
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    PvWarning(error->context, "%s -- libjpeg: %s", error->name, message);
}

void ErrorExit(j_common_ptr info) {
    Report(info);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings that leave pixels undecoded: libjpeg fills them in and carries on, we do not.
bool LosesPixels(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return; // trace messages
    if (LosesPixels(info->err->msg_code))
        ErrorExit(info);
    // Other warnings (unknown markers, extraneous bytes): reported once, as libjpeg would.
    if (info->err->num_warnings++ == 0)
        Report(info);
}

void InitErrors(JpegErrorManager& error, const char* context, const char* name) {
    jpeg_std_error(&error.base);
    error.base.error_exit = ErrorExit;
    error.base.emit_message = EmitMessage;
    error.context = context;
    error.name = name;
}

// Rows handed to libjpeg per call: enough for one MCU row of any sampling.
constexpr int kRowsPerCall = 16;

// The library objects outlive a jump out of libjpeg in this plain record of the caller.
struct JpegReadState {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    bool gray;
};

// Reads the header and starts decompression into gray or RGB.
bool DecodeHeader(JpegReadState& s, std::FILE* file) {
    if (setjmp(s.error.jump))
        return false;
    jpeg_create_decompress(&s.info);
    jpeg_stdio_src(&s.info, file);
    jpeg_read_header(&s.info, TRUE);
    switch (s.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        s.info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg cannot turn these into RGB, and our images hold three components.
        PvWarning(s.error.context, "%s -- CMYK JPEG files are not supported!", s.error.name);
        return false;
    default:
        // YCbCr and RGB become RGB; libjpeg refuses (through ErrorExit) what it cannot convert.
        s.info.out_color_space = JCS_RGB;
        break;
    }
    jpeg_start_decompress(&s.info);
    s.gray = s.info.out_color_space == JCS_GRAYSCALE;
    if (s.info.output_components != (s.gray ? 1 : 3)) {
        PvWarning(s.error.context, "%s -- JPEG files of %d components are not supported!",
                  s.error.name, s.info.output_components);
        return false;
    }
    return true;
}

// Decodes every row into pixels (output_width x output_components bytes per row).
bool DecodeRows(JpegReadState& s, unsigned char* pixels) {
    if (setjmp(s.error.jump))
        return false;
    const std::size_t rowBytes = std::size_t(s.info.output_width) * s.info.output_components;
    JSAMPROW rows[kRowsPerCall];
    while (s.info.output_scanline < s.info.output_height) {
        const JDIMENSION first = s.info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, s.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels + (first + i) * rowBytes;
        jpeg_read_scanlines(&s.info, rows, count);
    }
    jpeg_finish_decompress(&s.info);
    return true;
}

// libjpeg's output goes through the file's own writes, which keep the reason of a failure; a
// failed write ends the encoding as libjpeg's stdio destination would. libjpeg sees only the
// first member.
struct JpegDestination {
    jpeg_destination_mgr base;
    PvImageFile* file;
    JOCTET buffer[4096];
};

JpegDestination& DestinationOf(j_compress_ptr info) {
    return *reinterpret_cast<JpegDestination*>(info->dest);
}

void StartDestination(j_compress_ptr info) {
    JpegDestination& d = DestinationOf(info);
    d.base.next_output_byte = d.buffer;
    d.base.free_in_buffer = sizeof d.buffer;
}

boolean EmptyDestination(j_compress_ptr info) {
    JpegDestination& d = DestinationOf(info);
    if (!d.file->WriteBytes(d.buffer, sizeof d.buffer))
        ERREXIT(info, JERR_FILE_WRITE);
    StartDestination(info);
    return TRUE;
}

void EndDestination(j_compress_ptr info) {
    JpegDestination& d = DestinationOf(info);
    const std::size_t rest = sizeof d.buffer - d.base.free_in_buffer;
    if (rest > 0 && !d.file->WriteBytes(d.buffer, rest))
        ERREXIT(info, JERR_FILE_WRITE);
}

struct JpegWriteState {
    jpeg_compress_struct info;
    JpegErrorManager error;
    JpegDestination destination;
};

bool EncodeJpeg(JpegWriteState& s, PvImageFile& file, const PvImageBase& source, int quality,
                bool baseline) {
    if (setjmp(s.error.jump))
        return false;
    jpeg_create_compress(&s.info);
    s.destination.base.init_destination = StartDestination;
    s.destination.base.empty_output_buffer = EmptyDestination;
    s.destination.base.term_destination = EndDestination;
    s.destination.file = &file;
    s.info.dest = &s.destination.base;
    const bool colour = PvIsColourCode(int(source.pixelCode));
    s.info.image_width = source.roiWidth;
    s.info.image_height = source.roiHeight;
    s.info.input_components = colour ? 3 : 1;
    s.info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, quality, baseline ? TRUE : FALSE);
    jpeg_start_compress(&s.info, TRUE);
    JSAMPROW rows[kRowsPerCall];
    while (s.info.next_scanline < s.info.image_height) {
        const JDIMENSION first = s.info.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, source.roiHeight - first);
        // libjpeg only reads the rows it is given.
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(source.roiBegin + (first + i) * source.rowBytes);
        jpeg_write_scanlines(&s.info, rows, count);
    }
    jpeg_finish_compress(&s.info);
    return true;
}

} // namespace

// Expansion of the largest photographs and scans per byte of JPEG data, with room to spare.
constexpr std::uint64_t kPlausibleRatio = 256;
// The most pixel bytes one byte of JPEG data can stand for: Huffman coding spends at least one
// bit on every 8 x 8 block (at most 64 gray pixels, or 1024 / 18 colour pixels when one
// component has 4 x 4 blocks per unit), so 512 and about 1366. Arithmetic coding has no such
// floor (a uniform picture codes in a few bytes), but a declared size beyond what Huffman
// coding could pack into the file is held to be damage: reading it would only fill memory.
constexpr std::uint64_t kMaximumRatio = 2048;

void PvJPEGImage::SetOptions(const PvImageReader& reader, bool forWriting) {
    if (forWriting) {
        quality = reader.jpegQuality;
        baseline = reader.jpegBaseline;
    }
}

std::unique_ptr<PvImageBase> PvJPEGImage::Read() {
    const char* name = FileName().c_str();
    if (!IsOpen()) {
        PvWarning("JPEGReader", "%s -- File is not opened!", name);
        return nullptr;
    }
    JpegReadState s{};
    InitErrors(s.error, "JPEGReader", name);
    s.info.err = &s.error.base;
    bool ok = DecodeHeader(s, file());
    PvBuffer pixels;
    const unsigned width = s.info.output_width, height = s.info.output_height;
    const std::uint64_t bytes = std::uint64_t(width) * height * (s.gray ? 1 : 3);
    if (ok && !FitsCompressedData(bytes, FileSize(), kMaximumRatio)) {
        PvWarning("JPEGReader", "%s -- Image of %u x %u pixels is larger than the file!", name,
                  width, height);
        ok = false;
    }
    if (ok) {
        // A header that claims far more than photographs ever pack into the file gets its
        // buffer mapped only as rows arrive, and a short stream fails before it costs memory.
        pixels = PvMakeBuffer(bytes, PvBufferStart::Undefined,
                              FitsCompressedData(bytes, FileSize(), kPlausibleRatio)
                                  ? PvBufferMap::Now
                                  : PvBufferMap::AsTouched);
        ok = DecodeRows(s, pixels.get());
    }
    jpeg_destroy_decompress(&s.info);
    if (!ok)
        return nullptr;
    auto image = PvCreateImage(s.gray ? 65 : 321);
    image->Allocate(width, height, 1, pixels.release());
    return image;
}

bool PvJPEGImage::Write(PvImageBase& image, bool convert) {
    const char* name = FileName().c_str();
    if (!IsOpen()) {
        PvWarning("JPEGWriter", "%s -- File is not opened!", name);
        return false;
    }
    if (!image.IsValid()) {
        PvWarning("JPEGWriter", "%s -- Image buffer not available!", name);
        return false;
    }
    if (image.roiDepth > 1)
        image.SetROI(image.roiX1, image.roiX2, image.roiY1, image.roiY2, 0, 0);
    std::unique_ptr<PvImageBase> converted;
    const PvImageBase& source = EightBitSource(image, convert, converted);

    JpegWriteState s{};
    InitErrors(s.error, "JPEGWriter", name);
    s.info.err = &s.error.base;
    const bool ok = EncodeJpeg(s, *this, source, quality, baseline);
    jpeg_destroy_compress(&s.info);
    if (!ok)
        WarnWriteFailed("JPEGWriter", "%s -- Error occurs when writing!", name);
    return ok;
}

} // namespace pixvat
