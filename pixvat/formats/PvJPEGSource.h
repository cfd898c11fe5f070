// The JPEG data pixvat's readers hand libjpeg, from a file or from memory, with the watch on where
// arithmetic-coded data ends; and the check of arithmetic-coded JPEG data that libtiff decodes.
#pragma once

#include "pixvat/formats/PvReadBudget.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <optional>

namespace pixvat {

/// Bytes of a file read at a time, the size of the buffer a file's source is given.
constexpr std::size_t kJPEGFileBufferBytes = std::size_t(64) << 10;

/// The zero bytes arithmetic-coded data may read past its end and still be whole:
/// kArithmeticZerosFreely, and kArithmeticZerosPerBlock more for every block decoded from them.
/// The arithmetic coder drops the zero bytes its data would end with, and the decoder reads zeros
/// from the next marker on, so data ends early on purpose wherever its last blocks are what zeros
/// decode to: a uniform part, whose blocks settled probabilities pack by the thousand into a bit;
/// a DC refinement scan over even values, one bit a block; a texture repeating block after block,
/// which the AC scans of progressive files read at up to 12 bits a block. Such a part starts once
/// the coder has adapted to it: before its first block, the zeros read are a few bytes. Data cut
/// short goes on from a coder adapted to the picture before the cut, most often at dozens to
/// hundreds of bits a block; where what it lost decodes from zeros as cheaply (in the last bytes
/// of a scan, a uniform part, a small tile), it cannot be told from data that ends on purpose.
constexpr std::uint64_t kArithmeticZerosFreely = 64;
constexpr std::uint64_t kArithmeticZerosPerBlock = 2;

/// libjpeg's source of JPEG data (its first member, all that libjpeg sees), which watches the end
/// of arithmetic-coded data. Until the frame tells the coding, and ever after in arithmetic coding,
/// each piece of data handed over ends at the next marker; where the arithmetic decoder reads on
/// past a piece (known through hooks on libjpeg's entropy decoder and restart-marker reader, the
/// module interfaces of jpegint.h), it is given zero bytes from here, counted. Data that reads more
/// than the zeros above was cut short: libjpeg's warning JWRN_HIT_MARKER ("Corrupt JPEG data:
/// premature end of data segment") says so, as libjpeg's Huffman decoder says it. The end of the
/// data gives JWRN_JPEG_EOF and an end marker, as libjpeg's own sources do. A plain record, for the
/// state of a read that outlives a jump out of libjpeg; set up by PvJPEGReadFile or
/// PvJPEGReadMemory, the watch put on by PvJPEGWatchDecoder.
struct PvJPEGSource {
    jpeg_source_mgr base;
    std::FILE* file;       // null for data in memory
    JOCTET* store;         // the file's buffer
    const JOCTET* bytes;   // the data at hand: the file's buffer, or the memory
    std::size_t filled;    // bytes at `bytes`
    std::size_t handedEnd; // where the bytes handed to libjpeg end
    bool hooked;
    void (*entropyStartPass)(j_decompress_ptr);
    boolean (*decodeMcu)(j_decompress_ptr, JBLOCKROW*);
    jpeg_marker_parser_method readRestartMarker;
    bool decoding;            // inside the entropy decoder's work on one MCU
    bool readingRestart;      // inside its reading of a restart marker
    std::uint64_t zeros;      // zero bytes read past the end of the current data
    std::uint64_t zeroBlocks; // blocks decoded since the first of them
};

/// Makes source the source of info, reading file from where it stands through buffer
/// (kJPEGFileBufferBytes).
void PvJPEGReadFile(jpeg_decompress_struct& info, PvJPEGSource& source, std::FILE* file,
                    JOCTET* buffer);

/// Makes source the source of info, reading the size bytes at data, which stay in place while
/// libjpeg reads them; called again, the source reads the next stream (after a tables-only one).
void PvJPEGReadMemory(jpeg_decompress_struct& info, PvJPEGSource& source, const unsigned char* data,
                      std::size_t size);

/// Puts the watch on libjpeg's arithmetic decoder once info's decoder exists: to be called from
/// info's progress monitor, which libjpeg calls before it decodes. Nothing for Huffman data.
void PvJPEGWatchDecoder(j_decompress_ptr info);

/// Whether libjpeg's warning of code `code` means pixels were lost: libjpeg fills them in and
/// carries on, pixvat does not.
bool PvJPEGLosesPixels(int code);

/// The coefficient blocks libjpeg's whole-image buffer holds for a component (its blocks up to
/// whole MCUs), 64 coefficients each.
std::uint64_t PvJPEGComponentBlocks(const jpeg_component_info& component);

/// What the scans of a JPEG stream say.
enum class PvArithmeticScans {
    NotArithmetic, ///< Huffman-coded, or no JPEG data this can read: libjpeg's own warnings tell
    Whole,         ///< every scan ends where its data does
    CutShort,      ///< a scan needs more than its data, or cannot be decoded at all
};

/// Whether the JPEG stream that the `size` bytes at data begin with is arithmetic-coded, by the
/// frame marker before its first scan: true or false, or nullopt where those bytes end before
/// the scan.
std::optional<bool> PvArithmeticCoded(const unsigned char* data, std::size_t size);

/// Decodes the coefficients of the JPEG stream of `size` bytes at data (after the tables-only
/// stream of tableBytes bytes at tables, where given, as TIFF's JPEGTables) where it is
/// arithmetic-coded, through PvJPEGSource, and tells whether a scan was cut short. The coefficients
/// are taken from the budget before they are allocated; where they do not fit, the stream counts
/// as cut short.
PvArithmeticScans CheckArithmeticScans(const unsigned char* tables, std::size_t tableBytes,
                                       const unsigned char* data, std::size_t size,
                                       PvReadBudget& budget);

} // namespace pixvat
