// libtiff's handlers of one open, which pass its messages on as our warnings, and the file
// functions through which libtiff reads and writes the framework's file.
#include "pixvat/formats/PvTIFFLibrary.h"

#include "pixvat/image/PvDiagnostics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace pixvat::tiff {

void Pass(const TiffReport& report, const char* module, const std::string& message) {
    PvWarning(report.context, "%s -- libtiff %s: %s", report.name, module ? module : "",
              message.c_str());
}

namespace {

// Warnings of libtiff's decoders that data was lost: they fill in what is missing, or drop
// what does not fit, and carry on as if the strip had been whole. Their texts are all that
// tells these warnings from harmless ones.
bool LosesData(const char* message) {
    static const char* const kLoss[] = {
        "Discarding",                    // PackBits: a run longer than the rows left
        "due to lack of data",           // PackBits: the strip ends inside a run
        "Premature EOL",                 // fax: a line ends short
        "Premature EOF",                 // fax: the strip ends short
        "Line length mismatch",          // fax: a line runs long
        "Premature end of JPEG file",    // libjpeg: the stream ends short
        "premature end of data segment", // libjpeg: a marker inside the data
        "bad Huffman code",              // libjpeg: damaged data
        "bad arithmetic code",           // libjpeg: damaged data
        "instead of RST",                // libjpeg: data skipped to a restart marker
        "scanline not read",             // JPEG: rows asked for in part
        "Only decoded",                  // JBIG: the picture decoded short
        "data truncated",                // PixarLog: rows cut
        "data probably corrupted",       // LZW: a string of the wrong length
    };
    for (const char* loss : kLoss)
        if (std::strstr(message, loss))
            return true;
    return false;
}

// libtiff's JPEG decoder says "Improper JPEG strip/tile size, expected WxH, got WxH" where the
// JPEG data of a strip or tile is narrower or shorter than it, and fills in the rest: within
// the picture for a strip, but a tile at the right or bottom edge may be stored cut to the
// picture, and then only its part past the picture is filled in. tile: the tile being decoded.
bool InventsPixels(const Layout* l, std::uint32_t tile, const char* message) {
    const char* improper = std::strstr(message, "Improper JPEG strip/tile size");
    if (!improper)
        return false;
    const char* got = std::strstr(improper, "got ");
    unsigned gotWidth = 0, gotHeight = 0;
    if (!l || !l->tiled || l->tileWidth == 0 || l->tileLength == 0 || !got ||
        std::sscanf(got, "got %ux%u", &gotWidth, &gotHeight) != 2)
        return true;
    // The tile's corner within its slice and plane.
    const std::uint64_t across = TilesAcross(*l), down = TilesDown(*l);
    const std::uint64_t k = tile % (across * down); // < 2^64 for 32-bit sides
    const std::uint64_t x = k % across * l->tileWidth, y = k / across * l->tileLength;
    if (x >= l->width || y >= l->height)
        return true;
    return gotWidth < std::min<std::uint64_t>(l->tileWidth, l->width - x) ||
           gotHeight < std::min<std::uint64_t>(l->tileLength, l->height - y);
}

// Messages of libtiff's reading of the directory that it dropped a tag it could not read (of
// the wrong type or count, past the end of the file: "...\"NAME\"...; tag ignored", "Ignoring
// NAME since ..."; a value it does not know: "Bad value ... for \"NAME\" tag"), where the tag
// is one that decides the pixels: libtiff then reads the picture with a value of its own (a
// palette without its ColorMap as gray, min-is-white without its Photometric as min-is-black,
// a picture stored bottom up as if top down). Other tags it drops (dates, names, chromaticities,
// private tags of a writer) leave the pixels as they are.
bool RepairsPixelTag(TIFF* tif, const char* message) {
    // The strip and tile arrays are not among them: libtiff repairs those in its own ways, and
    // every strip and tile is checked by the arrays as the file stores them.
    static const std::uint32_t kPixelTags[] = {
        TIFFTAG_IMAGEWIDTH,       TIFFTAG_IMAGELENGTH,      TIFFTAG_BITSPERSAMPLE,
        TIFFTAG_COMPRESSION,      TIFFTAG_PHOTOMETRIC,      TIFFTAG_FILLORDER,
        TIFFTAG_ORIENTATION,      TIFFTAG_SAMPLESPERPIXEL,  TIFFTAG_ROWSPERSTRIP,
        TIFFTAG_PLANARCONFIG,     TIFFTAG_GROUP3OPTIONS,    TIFFTAG_GROUP4OPTIONS,
        TIFFTAG_PREDICTOR,        TIFFTAG_COLORMAP,         TIFFTAG_TILEWIDTH,
        TIFFTAG_TILELENGTH,       TIFFTAG_INKSET,           TIFFTAG_EXTRASAMPLES,
        TIFFTAG_SAMPLEFORMAT,     TIFFTAG_JPEGTABLES,       TIFFTAG_YCBCRCOEFFICIENTS,
        TIFFTAG_YCBCRSUBSAMPLING, TIFFTAG_YCBCRPOSITIONING, TIFFTAG_REFERENCEBLACKWHITE,
        TIFFTAG_IMAGEDEPTH,       TIFFTAG_TILEDEPTH,
    };
    const std::string text = message;
    std::string name;
    const std::size_t badValue = text.find("Bad value "); // after the file's name
    if (text.rfind("Ignoring ", 0) == 0) {
        name = text.substr(9, text.find(' ', 9) - 9);
    } else if (text.find("tag ignored") != std::string::npos || badValue != std::string::npos) {
        const std::size_t open = text.find('"', badValue == std::string::npos ? 0 : badValue);
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            return false;
        name = text.substr(open + 1, close - open - 1);
    } else {
        return false;
    }
    for (const std::uint32_t tag : kPixelTags) {
        const TIFFField* field = tif ? TIFFFindField(tif, tag, TIFF_ANY) : nullptr;
        if (field && name == TIFFFieldName(field))
            return true;
    }
    return false;
}

int OnMessage(TIFF* tif, void* user, const char* module, const char* format, va_list args) {
    auto& report = *static_cast<TiffReport*>(user);
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    if (report.decoding && (LosesData(message) ||
                            InventsPixels(report.layout, tif ? TIFFCurrentTile(tif) : 0, message)))
        report.failed = true;
    if (RepairsPixelTag(tif, message))
        report.repaired = true;
    Pass(report, module, message);
    return 1; // handled: libtiff's global handlers stay silent
}

int OnError(TIFF* tif, void* user, const char* module, const char* format, va_list args) {
    auto& report = *static_cast<TiffReport*>(user);
    report.failed = true;
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    if (RepairsPixelTag(tif, message))
        report.repaired = true;
    // libtiff knows only that a write came up short; the file kept the system's reason.
    Pass(report, module,
         report.written ? WithReason(message, report.written->WriteFailure())
                        : std::string(message));
    return 1;
}

ClientFile& FileOf(thandle_t handle) {
    return *static_cast<ClientFile*>(handle);
}

tmsize_t FileRead(thandle_t handle, void* bytes, tmsize_t size) {
    ClientFile& client = FileOf(handle);
    const std::size_t n = client.file.ReadBytes(bytes, static_cast<std::size_t>(size));
    client.pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t FileWrite(thandle_t handle, void* bytes, tmsize_t size) {
    ClientFile& client = FileOf(handle);
    if (!client.file.WriteBytes(bytes, static_cast<std::size_t>(size)))
        return 0;
    client.pos += std::uint64_t(size);
    client.end = std::max(client.end, client.pos);
    return size;
}

toff_t FileSeek(thandle_t handle, toff_t offset, int whence) {
    ClientFile& client = FileOf(handle);
    const bool known = client.placed && (whence != SEEK_END || client.endKnown);
    const std::uint64_t target = whence == SEEK_SET   ? offset
                                 : whence == SEEK_END ? client.end + offset
                                                      : client.pos + offset;
    if (known && target == client.pos && !client.file.Failed())
        return static_cast<toff_t>(client.pos);
    const int origin = whence == SEEK_SET ? 0 : whence == SEEK_END ? 2 : 1;
    if (!client.file.Seek(static_cast<std::int64_t>(offset), origin))
        return static_cast<toff_t>(-1);
    client.pos = client.file.Tell();
    client.placed = true;
    if (whence == SEEK_END) {
        client.end = client.pos;
        client.endKnown = true;
    }
    return static_cast<toff_t>(client.pos);
}

// Closing leaves the file open: the framework's close writes and checks what is buffered.
int FileClose(thandle_t) {
    return 0;
}

toff_t FileSize(thandle_t handle) {
    PvStdioImageFile& file = FileOf(handle).file;
    const std::uint64_t here = file.Tell();
    const bool atEnd = file.Seek(0, 2);
    const std::uint64_t end = file.Tell();
    file.Seek(static_cast<std::int64_t>(here), 0);
    return static_cast<toff_t>(atEnd ? end : 0);
}

int FileMap(thandle_t, void**, toff_t*) {
    return 0;
}

void FileUnmap(thandle_t, void*, toff_t) {}

} // namespace

TiffPtr OpenTiff(ClientFile& client, const char* name, const char* mode, TiffReport& report) {
    PvStdioImageFile& file = client.file;
    std::FILE* stream = file.file();
    if (!stream)
        return nullptr;
    const int own = mode[0] == 'r' ? ::fileno(stream) : -1;
    const int fd = own >= 0 ? ::dup(own) : -1;
    if (own >= 0 && fd < 0)
        return nullptr;
    if (mode[0] != 'r')
        report.written = &file;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &report);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnMessage, &report);
    TIFF* tif = fd >= 0 ? TIFFFdOpenExt(fd, name, mode, options)
                        : TIFFClientOpenExt(name, mode, &client, FileRead, FileWrite, FileSeek,
                                            FileClose, FileSize, FileMap, FileUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif && fd >= 0)
        ::close(fd);
    return TiffPtr(tif);
}

} // namespace pixvat::tiff
