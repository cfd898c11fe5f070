// JPEG reader and writer over libjpeg.
//
// libjpeg ends the process on an error unless its error manager's exit routine is replaced.
// Ours passes the message on as a warning and jumps back to the setjmp point in DecodeHeader,
// DecodeRows or EncodeJpeg, which therefore hold nothing with a destructor: the library objects
// and the pixel buffer live in a plain state record of the caller, which releases them
// afterwards. Warnings that mean pixels were lost (a truncated or corrupt stream, which libjpeg
// would fill with gray) end the read the same way, and so do the reader's own refusals from
// within libjpeg: a scan beyond the read's budget, arithmetic-coded data cut short.
#include "pixvat/formats/PvJPEGImage.h"

#include "pixvat/formats/PvImageReader.h"
#include "pixvat/formats/PvJPEGSource.h"
#include "pixvat/formats/PvReadBudget.h"
#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <algorithm>
#include <climits>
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

void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return; // trace messages
    if (PvJPEGLosesPixels(info->err->msg_code))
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

// Expansion of the largest photographs and scans per byte of JPEG data, with room to spare.
constexpr std::uint64_t kPlausibleRatio = 256;
// The most pixel bytes one byte of JPEG data can stand for: Huffman coding spends at least one
// bit on every 8 x 8 block (at most 64 gray pixels, or 1024 / 18 colour pixels when one
// component has 4 x 4 blocks per unit), so 512 and about 1366. Arithmetic coding has no such
// floor (a uniform picture codes in a few bytes), but a declared size beyond what Huffman
// coding could pack into the file is held to be damage: reading it would only fill memory.
constexpr std::uint64_t kMaximumRatio = 2048;

// Rows of its own output width libjpeg keeps per component for its inverse DCT, upsampling and
// colour conversion, at most (with room to spare).
constexpr std::uint64_t kLibraryRows = 64;

// The library objects and what the read counts outlive a jump out of libjpeg in this plain
// record of the caller; libjpeg's callbacks find it through client_data.
struct JpegReadState {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    PvJPEGSource source;
    JOCTET sourceBuffer[kJPEGFileBufferBytes];
    jpeg_progress_mgr progress;
    PvReadBudget* budget;
    bool gray;
    int scansTaken; // scans whose pass over their coefficients the budget holds
};

JpegReadState& StateOf(j_decompress_ptr info) {
    return *static_cast<JpegReadState*>(info->client_data);
}

// Bytes of coefficients a scan passes over: every block of its components.
std::uint64_t ScanBytes(const jpeg_decompress_struct& info) {
    std::uint64_t blocks = 0;
    for (int i = 0; i < info.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        blocks += PvJPEGComponentBlocks(*info.cur_comp_info[i]);
    return blocks * sizeof(JBLOCK);
}

// Called by libjpeg before each step of its input: hooks the arithmetic decoder once it exists,
// and takes each scan from the budget before a byte of it is decoded.
void Progress(j_common_ptr common) {
    const auto info = reinterpret_cast<j_decompress_ptr>(common);
    JpegReadState& s = StateOf(info);
    PvJPEGWatchDecoder(info);
    if (info->input_scan_number > s.scansTaken) {
        s.scansTaken = info->input_scan_number;
        if (!s.budget->Take(ScanBytes(*info))) {
            PvWarning(s.error.context,
                      "%s -- Image of %u x %u pixels in %d scans is larger than the file!",
                      s.error.name, unsigned(info->image_width), unsigned(info->image_height),
                      s.scansTaken);
            std::longjmp(s.error.jump, 1);
        }
    }
}

// Reads the header, checks the picture's size and takes from the budget what decompressing it
// will take, then starts decompression into gray or RGB.
bool DecodeHeader(JpegReadState& s, std::FILE* file, std::uint64_t fileBytes) {
    if (setjmp(s.error.jump))
        return false;
    jpeg_create_decompress(&s.info);
    s.info.client_data = &s;
    PvJPEGReadFile(s.info, s.source, file, s.sourceBuffer);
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
    s.gray = s.info.out_color_space == JCS_GRAYSCALE;

    // Before decompression starts (which, for a file of several scans, decodes them all): the
    // picture must fit its file, and what decompressing it takes must fit the read's budget:
    // the image, the rows libjpeg works in, the whole-image coefficient buffer of a file of
    // several scans and the first scan's pass; later scans are taken as they come (Progress).
    const unsigned width = s.info.image_width, height = s.info.image_height;
    const std::uint64_t imageBytes = std::uint64_t(width) * height * (s.gray ? 1 : 3);
    std::uint64_t libraryBytes = 0;
    for (int c = 0; c < s.info.num_components; ++c)
        libraryBytes += PvJPEGComponentBlocks(s.info.comp_info[c]);
    const bool severalScans =
        s.info.progressive_mode || s.info.comps_in_scan < s.info.num_components;
    libraryBytes = (severalScans ? libraryBytes * sizeof(JBLOCK) : 0) +
                   (std::uint64_t(width) + 64) * unsigned(s.info.num_components) * kLibraryRows;
    s.scansTaken = s.info.input_scan_number;
    if (!FitsCompressedData(imageBytes, fileBytes, kMaximumRatio) || !s.budget->Take(imageBytes) ||
        !s.budget->Take(libraryBytes) || !s.budget->Take(ScanBytes(s.info))) {
        PvWarning(s.error.context, "%s -- Image of %u x %u pixels is larger than the file!",
                  s.error.name, width, height);
        return false;
    }
    // libjpeg refuses, on its own, a buffer beyond what it was given and what is left.
    s.info.mem->max_memory_to_use =
        long(std::min<std::uint64_t>(libraryBytes + s.budget->Left(), LONG_MAX));
    s.progress.progress_monitor = Progress;
    s.info.progress = &s.progress;
    jpeg_start_decompress(&s.info);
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
    PvReadBudget budget(FileSize());
    s.budget = &budget;
    bool ok = DecodeHeader(s, file(), FileSize());
    PvBuffer pixels;
    const unsigned width = s.info.output_width, height = s.info.output_height;
    if (ok) {
        // A header that claims far more than photographs ever pack into the file gets its
        // buffer mapped only as rows arrive, and a short stream fails before it costs memory.
        const std::uint64_t bytes = std::uint64_t(width) * height * (s.gray ? 1 : 3);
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
