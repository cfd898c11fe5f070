// The zlib and libdeflate functions pixvat's PNG writer, run-length deflate and TIFF reader
// call, defined in the pixvat program itself: each loads its library on the first call and
// passes on to the library's own function, so that only runs that write PNG (or compress with
// deflate, or read Deflate TIFF strips) load them.
#include "pixvat/cli/on_demand.h"

#include <libdeflate.h>
#include <zlib.h>

using pixvat::ondemand::Forward;

namespace {

// Every zlib and libdeflate function pixvat calls (deflateInit2 and inflateInit are macros of
// deflateInit2_ and inflateInit_).
// A call added without a line here links to the library directly again, which a CTest case
// notices.
#define PV_ZLIB_CALLS(X)                                                                           \
    X(deflate)                                                                                     \
    X(deflateBound)                                                                                \
    X(deflateEnd)                                                                                  \
    X(deflateInit2_)                                                                               \
    X(inflate)                                                                                     \
    X(inflateEnd)                                                                                  \
    X(inflateInit_)
#define PV_DEFLATE_CALLS(X)                                                                        \
    X(libdeflate_adler32)                                                                          \
    X(libdeflate_alloc_decompressor)                                                               \
    X(libdeflate_crc32)                                                                            \
    X(libdeflate_free_decompressor)                                                                \
    X(libdeflate_zlib_decompress)

/// zlib's and libdeflate's own functions, found through their handles.
PV_ON_DEMAND_TABLE(ZlibCalls, "libz.so.1", "zlib", PV_ZLIB_CALLS);
PV_ON_DEMAND_TABLE(DeflateCalls, "libdeflate.so.0", "libdeflate", PV_DEFLATE_CALLS);

} // namespace

// The definitions keep the C linkage of their declarations in zlib.h and libdeflate.h.

int deflate(z_streamp stream, int flush) {
    return Forward<&ZlibCalls::deflate>(stream, flush);
}

uLong deflateBound(z_streamp stream, uLong size) {
    return Forward<&ZlibCalls::deflateBound>(stream, size);
}

int deflateEnd(z_streamp stream) {
    return Forward<&ZlibCalls::deflateEnd>(stream);
}

int deflateInit2_(z_streamp stream, int level, int method, int windowBits, int memLevel,
                  int strategy, const char* version, int streamSize) {
    return Forward<&ZlibCalls::deflateInit2_>(stream, level, method, windowBits, memLevel, strategy,
                                              version, streamSize);
}

int inflate(z_streamp stream, int flush) {
    return Forward<&ZlibCalls::inflate>(stream, flush);
}

int inflateEnd(z_streamp stream) {
    return Forward<&ZlibCalls::inflateEnd>(stream);
}

int inflateInit_(z_streamp stream, const char* version, int streamSize) {
    return Forward<&ZlibCalls::inflateInit_>(stream, version, streamSize);
}

uint32_t libdeflate_adler32(uint32_t adler, const void* buffer, size_t length) {
    return Forward<&DeflateCalls::libdeflate_adler32>(adler, buffer, length);
}

libdeflate_decompressor* libdeflate_alloc_decompressor() {
    return Forward<&DeflateCalls::libdeflate_alloc_decompressor>();
}

uint32_t libdeflate_crc32(uint32_t crc, const void* buffer, size_t length) {
    return Forward<&DeflateCalls::libdeflate_crc32>(crc, buffer, length);
}

void libdeflate_free_decompressor(libdeflate_decompressor* decompressor) {
    Forward<&DeflateCalls::libdeflate_free_decompressor>(decompressor);
}

libdeflate_result libdeflate_zlib_decompress(libdeflate_decompressor* decompressor, const void* in,
                                             size_t inBytes, void* out, size_t outBytes,
                                             size_t* actualOutBytes) {
    return Forward<&DeflateCalls::libdeflate_zlib_decompress>(decompressor, in, inBytes, out,
                                                              outBytes, actualOutBytes);
}
