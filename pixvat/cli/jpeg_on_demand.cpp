// The libjpeg functions pixvat's formats call (the JPEG reader and writer, and the check of JPEG
// data in TIFF files), defined in the pixvat program itself: each loads libjpeg on the first call
// and passes on to the library's own function, so that only runs that read or write JPEG load it.
#include "pixvat/cli/on_demand.h"

#include <cstdio>
#include <jpeglib.h>

using pixvat::ondemand::Forward;

namespace {

// Every libjpeg function the formats call (jpeg_create_compress and
// jpeg_create_decompress are macros of the Create functions). A call a format adds without a
// line here links to libjpeg directly again, which a CTest case notices.
#define PV_JPEG_CALLS(X)                                                                           \
    X(jpeg_CreateCompress)                                                                         \
    X(jpeg_CreateDecompress)                                                                       \
    X(jpeg_destroy_compress)                                                                       \
    X(jpeg_destroy_decompress)                                                                     \
    X(jpeg_finish_compress)                                                                        \
    X(jpeg_finish_decompress)                                                                      \
    X(jpeg_read_coefficients)                                                                      \
    X(jpeg_read_header)                                                                            \
    X(jpeg_read_scanlines)                                                                         \
    X(jpeg_resync_to_restart)                                                                      \
    X(jpeg_set_defaults)                                                                           \
    X(jpeg_set_quality)                                                                            \
    X(jpeg_start_compress)                                                                         \
    X(jpeg_start_decompress)                                                                       \
    X(jpeg_std_error)                                                                              \
    X(jpeg_write_scanlines)

/// libjpeg's own functions, found through its handle.
PV_ON_DEMAND_TABLE(JpegCalls, "libjpeg.so.62", "JPEG", PV_JPEG_CALLS);

} // namespace

// The definitions keep the C linkage of their declarations in jpeglib.h.

void jpeg_CreateCompress(j_compress_ptr info, int version, size_t size) {
    Forward<&JpegCalls::jpeg_CreateCompress>(info, version, size);
}

void jpeg_CreateDecompress(j_decompress_ptr info, int version, size_t size) {
    Forward<&JpegCalls::jpeg_CreateDecompress>(info, version, size);
}

void jpeg_destroy_compress(j_compress_ptr info) {
    Forward<&JpegCalls::jpeg_destroy_compress>(info);
}

void jpeg_destroy_decompress(j_decompress_ptr info) {
    Forward<&JpegCalls::jpeg_destroy_decompress>(info);
}

void jpeg_finish_compress(j_compress_ptr info) {
    Forward<&JpegCalls::jpeg_finish_compress>(info);
}

boolean jpeg_finish_decompress(j_decompress_ptr info) {
    return Forward<&JpegCalls::jpeg_finish_decompress>(info);
}

jvirt_barray_ptr* jpeg_read_coefficients(j_decompress_ptr info) {
    return Forward<&JpegCalls::jpeg_read_coefficients>(info);
}

int jpeg_read_header(j_decompress_ptr info, boolean requireImage) {
    return Forward<&JpegCalls::jpeg_read_header>(info, requireImage);
}

JDIMENSION jpeg_read_scanlines(j_decompress_ptr info, JSAMPARRAY rows, JDIMENSION count) {
    return Forward<&JpegCalls::jpeg_read_scanlines>(info, rows, count);
}

boolean jpeg_resync_to_restart(j_decompress_ptr info, int desired) {
    return Forward<&JpegCalls::jpeg_resync_to_restart>(info, desired);
}

void jpeg_set_defaults(j_compress_ptr info) {
    Forward<&JpegCalls::jpeg_set_defaults>(info);
}

void jpeg_set_quality(j_compress_ptr info, int quality, boolean forceBaseline) {
    Forward<&JpegCalls::jpeg_set_quality>(info, quality, forceBaseline);
}

void jpeg_start_compress(j_compress_ptr info, boolean writeAllTables) {
    Forward<&JpegCalls::jpeg_start_compress>(info, writeAllTables);
}

boolean jpeg_start_decompress(j_decompress_ptr info) {
    return Forward<&JpegCalls::jpeg_start_decompress>(info);
}

jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* errors) {
    return Forward<&JpegCalls::jpeg_std_error>(errors);
}

JDIMENSION jpeg_write_scanlines(j_compress_ptr info, JSAMPARRAY rows, JDIMENSION count) {
    return Forward<&JpegCalls::jpeg_write_scanlines>(info, rows, count);
}
