// The libtiff functions pixvat calls, defined in the pixvat program itself: each loads libtiff
// on the first call and passes on to the library's own function, so that only runs that read or
// write TIFF load libtiff and the codec libraries it brings (webp, zstd, lzma, Lerc, jbig).
// The tests and the other programs link libtiff as usual; only the pixvat program is linked
// with this file, and a CTest case checks that libtiff is no longer among its start-up
// libraries.
#include "pixvat/cli/LazyLibrary.h"
#include "pixvat/image/PvDiagnostics.h"

#include <cstdarg>
#include <tiffio.h>

namespace {

// Every libtiff function the TIFF format calls; TIFFGetField and TIFFSetField, variadic, pass
// on through TIFFVGetField and TIFFVSetField. A call the format adds without a line here links
// to libtiff directly again, which the CTest case notices.
#define PV_TIFF_CALLS(X)                                                                           \
    X(TIFFClientOpenExt)                                                                           \
    X(TIFFClose)                                                                                   \
    X(TIFFComputeTile)                                                                             \
    X(TIFFDefaultStripSize)                                                                        \
    X(TIFFFdOpenExt)                                                                               \
    X(TIFFFlush)                                                                                   \
    X(TIFFGetStrileByteCount)                                                                      \
    X(TIFFIsByteSwapped)                                                                           \
    X(TIFFIsCODECConfigured)                                                                       \
    X(TIFFIsTiled)                                                                                 \
    X(TIFFOpenOptionsAlloc)                                                                        \
    X(TIFFOpenOptionsFree)                                                                         \
    X(TIFFOpenOptionsSetErrorHandlerExtR)                                                          \
    X(TIFFOpenOptionsSetWarningHandlerExtR)                                                        \
    X(TIFFReadEncodedStrip)                                                                        \
    X(TIFFReadRGBAImageOriented)                                                                   \
    X(TIFFReadRawStrip)                                                                            \
    X(TIFFReadTile)                                                                                \
    X(TIFFScanlineSize64)                                                                          \
    X(TIFFTileSize64)                                                                              \
    X(TIFFVGetField)                                                                               \
    X(TIFFVSetField)                                                                               \
    X(TIFFWriteEncodedStrip)                                                                       \
    X(TIFFWriteEncodedTile)                                                                        \
    X(TIFFWriteRawStrip)                                                                           \
    X(TIFFWriteRawTile)

/// The library's own functions, found through its handle.
struct Calls {
#define PV_TIFF_SLOT(name) decltype(&::name) name = nullptr;
    PV_TIFF_CALLS(PV_TIFF_SLOT)
#undef PV_TIFF_SLOT
};

/// The library's functions, or null (after one error report) when it cannot be loaded or lacks
/// one of them.
const Calls* Loaded() {
    static pixvat::LazyLibrary library("libtiff.so.6");
    static Calls found;
    static const bool complete = [] {
        bool all = true;
#define PV_TIFF_FIND(name)                                                                         \
    found.name = reinterpret_cast<decltype(found.name)>(library.Symbol(#name));                    \
    all = all && found.name;
        PV_TIFF_CALLS(PV_TIFF_FIND)
#undef PV_TIFF_FIND
        if (!all)
            pixvat::PvError("TIFF", "Can not load the TIFF library (%s)",
                            library.Failure().c_str());
        return all;
    }();
    return complete ? &found : nullptr;
}

/// Calls the library's function `Slot` with `args`; without the library, the value that says a
/// call failed (null, 0, nothing).
template <auto Slot, typename... Args>
auto Forward(Args... args) {
    using Result = decltype((Calls{}.*Slot)(args...));
    const Calls* calls = Loaded();
    if (!calls)
        return Result();
    return (calls->*Slot)(args...);
}

} // namespace

// The definitions keep the C linkage of their declarations in tiffio.h.

TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t client,
                        TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek,
                        TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map,
                        TIFFUnmapFileProc unmap, TIFFOpenOptions* options) {
    return Forward<&Calls::TIFFClientOpenExt>(name, mode, client, read, write, seek, close, size,
                                              map, unmap, options);
}

void TIFFClose(TIFF* tif) {
    Forward<&Calls::TIFFClose>(tif);
}

uint32_t TIFFComputeTile(TIFF* tif, uint32_t x, uint32_t y, uint32_t z, uint16_t s) {
    return Forward<&Calls::TIFFComputeTile>(tif, x, y, z, s);
}

uint32_t TIFFDefaultStripSize(TIFF* tif, uint32_t request) {
    return Forward<&Calls::TIFFDefaultStripSize>(tif, request);
}

TIFF* TIFFFdOpenExt(int fd, const char* name, const char* mode, TIFFOpenOptions* options) {
    return Forward<&Calls::TIFFFdOpenExt>(fd, name, mode, options);
}

int TIFFFlush(TIFF* tif) {
    return Forward<&Calls::TIFFFlush>(tif);
}

int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
    va_list args;
    va_start(args, tag);
    const int got = Forward<&Calls::TIFFVGetField>(tif, tag, args);
    va_end(args);
    return got;
}

uint64_t TIFFGetStrileByteCount(TIFF* tif, uint32_t strile) {
    return Forward<&Calls::TIFFGetStrileByteCount>(tif, strile);
}

int TIFFIsByteSwapped(TIFF* tif) {
    return Forward<&Calls::TIFFIsByteSwapped>(tif);
}

int TIFFIsCODECConfigured(uint16_t scheme) {
    return Forward<&Calls::TIFFIsCODECConfigured>(scheme);
}

int TIFFIsTiled(TIFF* tif) {
    return Forward<&Calls::TIFFIsTiled>(tif);
}

TIFFOpenOptions* TIFFOpenOptionsAlloc() {
    return Forward<&Calls::TIFFOpenOptionsAlloc>();
}

void TIFFOpenOptionsFree(TIFFOpenOptions* options) {
    Forward<&Calls::TIFFOpenOptionsFree>(options);
}

void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler,
                                        void* data) {
    Forward<&Calls::TIFFOpenOptionsSetErrorHandlerExtR>(options, handler, data);
}

void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler,
                                          void* data) {
    Forward<&Calls::TIFFOpenOptionsSetWarningHandlerExtR>(options, handler, data);
}

tmsize_t TIFFReadEncodedStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size) {
    return Forward<&Calls::TIFFReadEncodedStrip>(tif, strip, buffer, size);
}

int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster,
                              int orientation, int stop) {
    return Forward<&Calls::TIFFReadRGBAImageOriented>(tif, width, height, raster, orientation,
                                                      stop);
}

tmsize_t TIFFReadRawStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size) {
    return Forward<&Calls::TIFFReadRawStrip>(tif, strip, buffer, size);
}

tmsize_t TIFFReadTile(TIFF* tif, void* buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t s) {
    return Forward<&Calls::TIFFReadTile>(tif, buffer, x, y, z, s);
}

uint64_t TIFFScanlineSize64(TIFF* tif) {
    return Forward<&Calls::TIFFScanlineSize64>(tif);
}

int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
    va_list args;
    va_start(args, tag);
    const int set = Forward<&Calls::TIFFVSetField>(tif, tag, args);
    va_end(args);
    return set;
}

uint64_t TIFFTileSize64(TIFF* tif) {
    return Forward<&Calls::TIFFTileSize64>(tif);
}

tmsize_t TIFFWriteEncodedStrip(TIFF* tif, uint32_t strip, void* data, tmsize_t size) {
    return Forward<&Calls::TIFFWriteEncodedStrip>(tif, strip, data, size);
}

tmsize_t TIFFWriteEncodedTile(TIFF* tif, uint32_t tile, void* data, tmsize_t size) {
    return Forward<&Calls::TIFFWriteEncodedTile>(tif, tile, data, size);
}

tmsize_t TIFFWriteRawStrip(TIFF* tif, uint32_t strip, void* data, tmsize_t size) {
    return Forward<&Calls::TIFFWriteRawStrip>(tif, strip, data, size);
}

tmsize_t TIFFWriteRawTile(TIFF* tif, uint32_t tile, void* data, tmsize_t size) {
    return Forward<&Calls::TIFFWriteRawTile>(tif, tile, data, size);
}
