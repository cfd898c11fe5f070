// The libpng functions pixvat's PNG reader calls, defined in the pixvat program itself: each
// loads libpng on the first call and passes on to the library's own function, so that only
// runs that read PNG load it (pixvat writes PNG itself, through zlib and libdeflate).
#include "pixvat/cli/on_demand.h"

#include <png.h>

using pixvat::ondemand::Forward;

namespace {

// Every libpng function the PNG format calls. A call the format adds without a line here links
// to libpng directly again, which a CTest case notices.
#define PV_PNG_CALLS(X)                                                                            \
    X(png_create_info_struct)                                                                      \
    X(png_create_read_struct)                                                                      \
    X(png_destroy_read_struct)                                                                     \
    X(png_get_IHDR)                                                                                \
    X(png_get_PLTE)                                                                                \
    X(png_get_channels)                                                                            \
    X(png_get_error_ptr)                                                                           \
    X(png_get_rowbytes)                                                                            \
    X(png_get_tRNS)                                                                                \
    X(png_get_valid)                                                                               \
    X(png_init_io)                                                                                 \
    X(png_longjmp)                                                                                 \
    X(png_read_end)                                                                                \
    X(png_read_image)                                                                              \
    X(png_read_info)                                                                               \
    X(png_read_row)                                                                                \
    X(png_read_update_info)                                                                        \
    X(png_set_expand_gray_1_2_4_to_8)                                                              \
    X(png_set_interlace_handling)                                                                  \
    X(png_set_longjmp_fn)                                                                          \
    X(png_set_packing)                                                                             \
    X(png_set_strip_16)                                                                            \
    X(png_set_tRNS_to_alpha)

/// libpng's own functions, found through its handle.
PV_ON_DEMAND_TABLE(PngCalls, "libpng16.so.16", "PNG", PV_PNG_CALLS);

} // namespace

// The definitions keep the C linkage of their declarations in png.h.

png_infop png_create_info_struct(png_const_structrp png) {
    // The info struct comes back exactly as the library made it. The wrapper adds no check, so a
    // null result reaches the caller unchanged.
    return Forward<&PngCalls::png_create_info_struct>(png);
}

// The errorData given here is what png_get_error_ptr below returns later, so the reader's
// callbacks can reach their own state.
png_structp png_create_read_struct(png_const_charp version, png_voidp errorData,
                                   png_error_ptr onError, png_error_ptr onWarning) {
    // Arguments go on in png.h order. onError and onWarning share the png_error_ptr type, so
    // swapping them here would still compile.
    return Forward<&PngCalls::png_create_read_struct>(version, errorData, onError, onWarning);
}

// libpng frees whichever of the read struct, info and end info are given and sets the freed
// pointers to null. That is why the pointer-to-pointer arguments pass through rather than their
// targets.
void png_destroy_read_struct(png_structpp png, png_infopp info, png_infopp endInfo) {
    Forward<&PngCalls::png_destroy_read_struct>(png, info, endInfo);
}

png_uint_32 png_get_IHDR(png_const_structrp png, png_const_inforp info, png_uint_32* width,
                         png_uint_32* height, int* bitDepth, int* colorType, int* interlace,
                         int* compression, int* filter) {
    // The seven out-parameters must stay in png.h order. width and height share png_uint_32 and
    // the last five share int, so a reordering would compile and silently mix up, for example,
    // interlace and compression.
    return Forward<&PngCalls::png_get_IHDR>(png, info, width, height, bitDepth, colorType,
                                            interlace, compression, filter);
}

// info is non-const here, as in png.h. palette receives a pointer to libpng's own palette storage
// and entries receives its count.
png_uint_32 png_get_PLTE(png_const_structrp png, png_inforp info, png_colorp* palette,
                         int* entries) {
    return Forward<&PngCalls::png_get_PLTE>(png, info, palette, entries);
}

// The count reflects requested transformations only after png_read_update_info. For example, grey
// with tRNS gives 1 before that call and 2 after png_set_tRNS_to_alpha.
png_byte png_get_channels(png_const_structrp png, png_const_inforp info) {
    return Forward<&PngCalls::png_get_channels>(png, info);
}

// Returns the errorData stored by png_create_read_struct, which lets a callback that only gets the
// png struct find the reader's state.
png_voidp png_get_error_ptr(png_const_structrp png) {
    return Forward<&PngCalls::png_get_error_ptr>(png);
}

// Like the channel count, this covers the set transformations only after png_read_update_info. A
// buffer sized from it earlier would fit the untransformed rows.
size_t png_get_rowbytes(png_const_structrp png, png_const_inforp info) {
    return Forward<&PngCalls::png_get_rowbytes>(png, info);
}

// alpha receives palette transparency values with entries as their count, and colour receives the
// single transparent colour of grey or RGB images. The result is zero when no tRNS chunk was read.
png_uint_32 png_get_tRNS(png_const_structrp png, png_inforp info, png_bytep* alpha, int* entries,
                         png_color_16p* colour) {
    return Forward<&PngCalls::png_get_tRNS>(png, info, alpha, entries, colour);
}

// flag is a chunk bit such as PNG_INFO_tRNS. The result is that bit when the chunk was read and
// zero otherwise.
png_uint_32 png_get_valid(png_const_structrp png, png_const_inforp info, png_uint_32 flag) {
    return Forward<&PngCalls::png_get_valid>(png, info, flag);
}

// The FILE stays the caller's; libpng reads from it through the png struct.
void png_init_io(png_structrp png, png_FILE_p file) {
    Forward<&PngCalls::png_init_io>(png, file);
}

// Unlike the other wrappers, this one reaches the library's function through Loaded<PngCalls>()
// rather than Forward.
void png_longjmp(png_const_structrp png, int value) {
    // Only a png struct of the loaded library leads here, and the library's own never returns.
    pixvat::ondemand::Loaded<PngCalls>()->png_longjmp(png, value);
    // png.h declares png_longjmp as not returning, and this GCC and Clang builtin states that
    // control never passes the call.
    __builtin_unreachable();
}

// Reads the chunks after the image data, so it comes after the last row.
void png_read_end(png_structrp png, png_inforp info) {
    Forward<&PngCalls::png_read_end>(png, info);
}

// rows holds one pointer per image row, each to png_get_rowbytes bytes. libpng runs the interlace
// passes itself in this call.
void png_read_image(png_structrp png, png_bytepp rows) {
    Forward<&PngCalls::png_read_image>(png, rows);
}

// Reads the chunks up to the image data and fills the info struct the getters above read, so it
// must come before them.
void png_read_info(png_structrp png, png_inforp info) {
    Forward<&PngCalls::png_read_info>(png, info);
}

// Reads one row per call. For interlaced images the caller repeats the row loop once per pass
// counted by png_set_interlace_handling.
void png_read_row(png_structrp png, png_bytep row, png_bytep displayRow) {
    Forward<&PngCalls::png_read_row>(png, row, displayRow);
}

// Applies the transformations requested by the png_set_ calls, so it must follow them and precede
// png_get_rowbytes and png_get_channels.
void png_read_update_info(png_structrp png, png_inforp info) {
    Forward<&PngCalls::png_read_update_info>(png, info);
}

// Widens 1, 2 and 4 bit grey samples to 8 bits with full range; a 1-bit 0 and 1 become 0 and 255.
void png_set_expand_gray_1_2_4_to_8(png_structrp png) {
    Forward<&PngCalls::png_set_expand_gray_1_2_4_to_8>(png);
}

// The result is the pass count: 7 for Adam7 interlaced images and 1 otherwise.
int png_set_interlace_handling(png_structrp png) {
    return Forward<&PngCalls::png_set_interlace_handling>(png);
}

// png_jmpbuf expands to a call of this function with longjmp and sizeof(jmp_buf), so each setjmp
// on libpng's buffer passes through here.
jmp_buf* png_set_longjmp_fn(png_structrp png, png_longjmp_ptr jump, size_t size) {
    return Forward<&PngCalls::png_set_longjmp_fn>(png, jump, size);
}

// Gives each pixel below 8 bits its own byte without rescaling its value.
void png_set_packing(png_structrp png) {
    Forward<&PngCalls::png_set_packing>(png);
}

// Reduces 16 bit samples to 8 bits, which halves the row size of 16 bit images.
void png_set_strip_16(png_structrp png) {
    Forward<&PngCalls::png_set_strip_16>(png);
}

// Turns tRNS transparency into a full alpha channel, which adds one to png_get_channels after
// png_read_update_info.
void png_set_tRNS_to_alpha(png_structrp png) {
    Forward<&PngCalls::png_set_tRNS_to_alpha>(png);
}
