// The libtiff functions pixvat calls, defined in the pixvat program itself: each loads libtiff
// on the first call and passes on to the library's own function, so that only runs that read or
// write TIFF load libtiff and the codec libraries it brings (webp, zstd, lzma, Lerc, jbig).
// The tests and the other programs link libtiff as usual; only the pixvat program is linked
// with this file, and a CTest case checks that libtiff is no longer among its start-up
// libraries.
#include "pixvat/cli/on_demand.h"

#include <cstdarg>
#include <tiffio.h>

using pixvat::ondemand::Forward;

namespace {

// Every libtiff function the TIFF format calls; TIFFGetField and TIFFSetField, variadic, pass
// on through TIFFVGetField and TIFFVSetField. A call the format adds without a line here links
// to libtiff directly again, which the CTest case notices.
#define PV_TIFF_CALLS(X)                                                                           \
    X(TIFFClientOpenExt)                                                                           \
    X(TIFFClose)                                                                                   \
    X(TIFFComputeTile)                                                                             \
    X(TIFFCurrentTile)                                                                             \
    X(TIFFDefaultStripSize)                                                                        \
    X(TIFFFdOpenExt)                                                                               \
    X(TIFFFieldName)                                                                               \
    X(TIFFFindField)                                                                               \
    X(TIFFFlush)                                                                                   \
    X(TIFFGetStrileByteCount)                                                                      \
    X(TIFFGetStrileOffset)                                                                         \
    X(TIFFIsByteSwapped)                                                                           \
    X(TIFFIsCODECConfigured)                                                                       \
    X(TIFFIsTiled)                                                                                 \
    X(TIFFOpenOptionsAlloc)                                                                        \
    X(TIFFOpenOptionsFree)                                                                         \
    X(TIFFOpenOptionsSetErrorHandlerExtR)                                                          \
    X(TIFFOpenOptionsSetWarningHandlerExtR)                                                        \
    X(TIFFReadEncodedStrip)                                                                        \
    X(TIFFReadEncodedTile)                                                                         \
    X(TIFFRGBAImageBegin)                                                                          \
    X(TIFFRGBAImageEnd)                                                                            \
    X(TIFFRGBAImageGet)                                                                            \
    X(TIFFRGBAImageOK)                                                                             \
    X(TIFFReadBufferSetup)                                                                         \
    X(TIFFReadRawStrip)                                                                            \
    X(TIFFReadRawTile)                                                                             \
    X(TIFFReadTile)                                                                                \
    X(TIFFScanlineSize64)                                                                          \
    X(TIFFTileRowSize64)                                                                           \
    X(TIFFTileSize64)                                                                              \
    X(TIFFVGetField)                                                                               \
    X(TIFFVSetField)                                                                               \
    X(TIFFVStripSize64)                                                                            \
    X(TIFFWriteEncodedStrip)                                                                       \
    X(TIFFWriteEncodedTile)                                                                        \
    X(TIFFWriteRawStrip)                                                                           \
    X(TIFFWriteRawTile)

/// libtiff's own functions, found through its handle.
PV_ON_DEMAND_TABLE(TiffCalls, "libtiff.so.6", "TIFF", PV_TIFF_CALLS);

} // namespace

// The definitions keep the C linkage of their declarations in tiffio.h.

TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t client,
                        TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek,
                        TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map,
                        TIFFUnmapFileProc unmap, TIFFOpenOptions* options) {
    // Arguments go on in tiffio.h order. read and write share TIFFReadWriteProc, so a swap here
    // would compile and then read through the write procedure. options carries the error and
    // warning handlers into the open.
    return Forward<&TiffCalls::TIFFClientOpenExt>(name, mode, client, read, write, seek, close,
                                                  size, map, unmap, options);
}

// Flushes pending writes, closes the file and frees the handle, so tif must not be used
// afterwards.
void TIFFClose(TIFF* tif) {
    Forward<&TiffCalls::TIFFClose>(tif);
}

// Returns the index of the tile holding pixel x, y, z of sample s, which is the number
// TIFFReadEncodedTile and TIFFWriteEncodedTile take.
uint32_t TIFFComputeTile(TIFF* tif, uint32_t x, uint32_t y, uint32_t z, uint16_t s) {
    return Forward<&TiffCalls::TIFFComputeTile>(tif, x, y, z, s);
}

// The index of the tile libtiff read last.
uint32_t TIFFCurrentTile(TIFF* tif) {
    return Forward<&TiffCalls::TIFFCurrentTile>(tif);
}

// Turns a requested rows-per-strip count into the one libtiff would use. A request of 0 lets
// libtiff choose it.
uint32_t TIFFDefaultStripSize(TIFF* tif, uint32_t request) {
    return Forward<&TiffCalls::TIFFDefaultStripSize>(tif, request);
}

// Opens an already open descriptor. name serves only in messages, and options carries the handlers
// as in TIFFClientOpenExt.
TIFF* TIFFFdOpenExt(int fd, const char* name, const char* mode, TIFFOpenOptions* options) {
    return Forward<&TiffCalls::TIFFFdOpenExt>(fd, name, mode, options);
}

// The name points into libtiff's own field table, so the caller does not free it.
const char* TIFFFieldName(const TIFFField* field) {
    return Forward<&TiffCalls::TIFFFieldName>(field);
}

// Null when tag is unknown for type; TIFF_ANY matches a tag of any type.
const TIFFField* TIFFFindField(TIFF* tif, uint32_t tag, TIFFDataType type) {
    return Forward<&TiffCalls::TIFFFindField>(tif, tag, type);
}

// Writes out pending data and directory; nonzero on success.
int TIFFFlush(TIFF* tif) {
    return Forward<&TiffCalls::TIFFFlush>(tif);
}

// A variadic function cannot hand its own arguments on to another, so they become a va_list for
// TIFFVGetField.
int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
    va_list args;
    va_start(args, tag);
    // got holds the result because va_end must run after TIFFVGetField and before the return. The
    // pointer arguments must match the tag, for example a uint32_t* for TIFFTAG_IMAGEWIDTH.
    const int got = Forward<&TiffCalls::TIFFVGetField>(tif, tag, args);
    va_end(args);
    return got;
}

// The stored, still compressed byte count of strip or tile strile.
uint64_t TIFFGetStrileByteCount(TIFF* tif, uint32_t strile) {
    return Forward<&TiffCalls::TIFFGetStrileByteCount>(tif, strile);
}

// The file offset at which strip or tile strile starts.
uint64_t TIFFGetStrileOffset(TIFF* tif, uint32_t strile) {
    return Forward<&TiffCalls::TIFFGetStrileOffset>(tif, strile);
}

// Nonzero when the file's byte order differs from the host's. Data from TIFFReadRawStrip or
// TIFFReadRawTile then needs its samples swapped.
int TIFFIsByteSwapped(TIFF* tif) {
    return Forward<&TiffCalls::TIFFIsByteSwapped>(tif);
}

// The answer comes from the libtiff this call reaches, so it tells whether that build handles
// scheme.
int TIFFIsCODECConfigured(uint16_t scheme) {
    return Forward<&TiffCalls::TIFFIsCODECConfigured>(scheme);
}

// Nonzero for tiled images, which go through the tile functions; striped ones go through the strip
// functions.
int TIFFIsTiled(TIFF* tif) {
    return Forward<&TiffCalls::TIFFIsTiled>(tif);
}

// Each options object from here is released once with TIFFOpenOptionsFree below.
TIFFOpenOptions* TIFFOpenOptionsAlloc() {
    return Forward<&TiffCalls::TIFFOpenOptionsAlloc>();
}

void TIFFOpenOptionsFree(TIFFOpenOptions* options) {
    Forward<&TiffCalls::TIFFOpenOptionsFree>(options);
}

// data is handed back to handler with every error of a TIFF opened with these options.
void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler,
                                        void* data) {
    Forward<&TiffCalls::TIFFOpenOptionsSetErrorHandlerExtR>(options, handler, data);
}

// Works the same for warnings, and both handlers may share one data pointer.
void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler,
                                          void* data) {
    Forward<&TiffCalls::TIFFOpenOptionsSetWarningHandlerExtR>(options, handler, data);
}

// Decodes a whole strip into a buffer of size bytes. The result is the decoded byte count, or -1
// on failure.
tmsize_t TIFFReadEncodedStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size) {
    return Forward<&TiffCalls::TIFFReadEncodedStrip>(tif, strip, buffer, size);
}

// Works as TIFFReadEncodedStrip does, for one tile.
tmsize_t TIFFReadEncodedTile(TIFF* tif, uint32_t tile, void* buffer, tmsize_t size) {
    return Forward<&TiffCalls::TIFFReadEncodedTile>(tif, tile, buffer, size);
}

// message holds 1024 characters and receives the reason when the result is 0. A nonzero stop makes
// a decoding error end the read.
int TIFFRGBAImageBegin(TIFFRGBAImage* image, TIFF* tif, int stop, char message[1024]) {
    return Forward<&TiffCalls::TIFFRGBAImageBegin>(image, tif, stop, message);
}

// Releases what TIFFRGBAImageBegin set up, once after each successful Begin.
void TIFFRGBAImageEnd(TIFFRGBAImage* image) {
    Forward<&TiffCalls::TIFFRGBAImageEnd>(image);
}

// raster must hold width times height packed RGBA values; 640 by 480 needs 307200 uint32_t.
int TIFFRGBAImageGet(TIFFRGBAImage* image, uint32_t* raster, uint32_t width, uint32_t height) {
    return Forward<&TiffCalls::TIFFRGBAImageGet>(image, raster, width, height);
}

// Checks, without reading pixels, whether the RGBA interface can take the image. message works as
// in TIFFRGBAImageBegin.
int TIFFRGBAImageOK(TIFF* tif, char message[1024]) {
    return Forward<&TiffCalls::TIFFRGBAImageOK>(tif, message);
}

// With a null buffer, libtiff allocates its raw read buffer itself.
int TIFFReadBufferSetup(TIFF* tif, void* buffer, tmsize_t size) {
    return Forward<&TiffCalls::TIFFReadBufferSetup>(tif, buffer, size);
}

// Returns the stored bytes of the strip without decoding them, or -1 on failure.
tmsize_t TIFFReadRawStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size) {
    return Forward<&TiffCalls::TIFFReadRawStrip>(tif, strip, buffer, size);
}

// Returns the stored bytes of the tile without decoding them, or -1 on failure.
tmsize_t TIFFReadRawTile(TIFF* tif, uint32_t tile, void* buffer, tmsize_t size) {
    return Forward<&TiffCalls::TIFFReadRawTile>(tif, tile, buffer, size);
}

// Reads the tile holding pixel x, y, z of sample s, the same coordinates TIFFComputeTile turns
// into an index.
tmsize_t TIFFReadTile(TIFF* tif, void* buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t s) {
    return Forward<&TiffCalls::TIFFReadTile>(tif, buffer, x, y, z, s);
}

// The bytes of one decoded row, in 64 bits so that large widths cannot overflow.
uint64_t TIFFScanlineSize64(TIFF* tif) {
    return Forward<&TiffCalls::TIFFScanlineSize64>(tif);
}

// Uses the same va_list pass-on as TIFFGetField, here to TIFFVSetField. The values must have the
// promoted types the tag expects.
int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
    va_list args;
    va_start(args, tag);
    const int set = Forward<&TiffCalls::TIFFVSetField>(tif, tag, args);
    va_end(args);
    return set;
}

// The bytes of one decoded row within a tile.
uint64_t TIFFTileRowSize64(TIFF* tif) {
    return Forward<&TiffCalls::TIFFTileRowSize64>(tif);
}

// The bytes of a whole decoded tile, which is the size a tile buffer needs.
uint64_t TIFFTileSize64(TIFF* tif) {
    return Forward<&TiffCalls::TIFFTileSize64>(tif);
}

// The bytes of a decoded strip of rows rows, which also serves for a shorter last strip.
uint64_t TIFFVStripSize64(TIFF* tif, uint32_t rows) {
    return Forward<&TiffCalls::TIFFVStripSize64>(tif, rows);
}

// Encodes size bytes into strip. The result is size on success and -1 on failure.
tmsize_t TIFFWriteEncodedStrip(TIFF* tif, uint32_t strip, void* data, tmsize_t size) {
    return Forward<&TiffCalls::TIFFWriteEncodedStrip>(tif, strip, data, size);
}

// Works as TIFFWriteEncodedStrip does, for one tile.
tmsize_t TIFFWriteEncodedTile(TIFF* tif, uint32_t tile, void* data, tmsize_t size) {
    return Forward<&TiffCalls::TIFFWriteEncodedTile>(tif, tile, data, size);
}

// Stores already compressed data for a strip unchanged, with -1 on failure.
tmsize_t TIFFWriteRawStrip(TIFF* tif, uint32_t strip, void* data, tmsize_t size) {
    return Forward<&TiffCalls::TIFFWriteRawStrip>(tif, strip, data, size);
}

// Stores already compressed data for a tile unchanged, with -1 on failure.
tmsize_t TIFFWriteRawTile(TIFF* tif, uint32_t tile, void* data, tmsize_t size) {
    return Forward<&TiffCalls::TIFFWriteRawTile>(tif, tile, data, size);
}
