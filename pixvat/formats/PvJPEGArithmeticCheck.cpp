// The check of arithmetic-coded JPEG scans by libjpeg: each scan's data is handed over up to the
// marker that ends it, then zero bytes one at a time for as long as the scan still asks for
// data, and only then the marker.
#include "pixvat/formats/PvJPEGArithmeticCheck.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace pixvat {

namespace {

// The most scans looked at: more than any encoder writes (a progressive picture of three
// components has some ten); a stream of more is no picture this needs to judge.
constexpr std::size_t kMostScans = 1000;

// Where the data of each scan ends in a JPEG stream (the first marker after the scan's header
// that is not a restart marker), whether any frame is arithmetic-coded (SOF9 to SOF15 but for
// DHT's C4 and JPG's C8 and DAC's CC), found by walking the stream's marker segments.
struct ScanEnds {
    std::vector<std::size_t> ends;
    bool arithmetic = false;
    bool frameKnown = false; // a scan's header was reached: every frame marker is known
};

// Walks the stream's marker segments; with firstScanOnly, no further than the first scan's
// header (for the coding alone).
ScanEnds FindScanEnds(const unsigned char* d, std::size_t n, bool firstScanOnly = false) {
    ScanEnds found;
    std::size_t i = 0;
    while (i + 1 < n && found.ends.size() < kMostScans) {
        if (d[i] != 0xFF) {
            ++i;
            continue;
        }
        const unsigned m = d[i + 1];
        if (m == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (m == 0xD9)
            break;
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 3 >= n)
            break;
        const std::size_t length = std::size_t(d[i + 2]) << 8 | d[i + 3];
        if (m >= 0xC9 && m <= 0xCF && m != 0xCC)
            found.arithmetic = true;
        std::size_t next = i + 2 + length;
        if (m == 0xDA) {
            found.frameKnown = true;
            // Huffman-coded data is libjpeg's to judge: it warns where a scan ends early.
            if (firstScanOnly || !found.arithmetic)
                break;
            // Entropy-coded data runs to the first marker: 0xFF followed by neither a stuffed
            // zero nor a restart marker.
            while (next + 1 < n && !(d[next] == 0xFF && d[next + 1] != 0 &&
                                     !(d[next + 1] >= 0xD0 && d[next + 1] <= 0xD7)))
                ++next;
            if (next + 1 >= n)
                next = n;
            found.ends.push_back(next);
        }
        i = next;
    }
    return found;
}

// The source: the tables, then the data segment by segment, each scan's zero bytes between.
struct Source {
    jpeg_source_mgr pub;
    const unsigned char* data;
    std::size_t size;
    const std::size_t* ends;
    std::size_t scans;
    std::size_t scan;    // the scan whose data ends next
    std::size_t handed;  // bytes of the data handed over
    std::size_t zeros;   // zero bytes handed to the scan now decoded
    std::size_t allowed; // zero bytes a whole scan of the frame may need
    bool cutShort;
    std::jmp_buf* out; // where a cut-short scan leaves the decoding
    JOCTET zero;
};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void Leave(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void Quiet(j_common_ptr, int) {}

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    auto& s = *reinterpret_cast<Source*>(cinfo->src);
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    const bool atScanEnd = s.scan < s.scans && s.handed == s.ends[s.scan];
    // At the end of a scan's data with rows of it still to decode, the scan asks for data:
    // a zero byte, counted. Once its rows are done, the marker reader asks: the marker.
    if (atScanEnd && cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
        const bool dcRefinement = cinfo->Ss == 0 && cinfo->Ah != 0;
        if (!dcRefinement && ++s.zeros > s.allowed) {
            s.cutShort = true;
            std::longjmp(*s.out, 1);
        }
        s.zero = 0;
        s.pub.next_input_byte = &s.zero;
        s.pub.bytes_in_buffer = 1;
        return TRUE;
    }
    if (atScanEnd) {
        ++s.scan;
        s.zeros = 0;
    }
    if (s.handed >= s.size) {
        s.pub.next_input_byte = kEnd;
        s.pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const std::size_t until = s.scan < s.scans ? s.ends[s.scan] : s.size;
    s.pub.next_input_byte = s.data + s.handed;
    s.pub.bytes_in_buffer = until - s.handed;
    s.handed = until;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    while (count > 0) {
        if (cinfo->src->bytes_in_buffer == 0)
            FillInput(cinfo);
        const std::size_t step =
            std::min<std::size_t>(std::size_t(count), cinfo->src->bytes_in_buffer);
        cinfo->src->next_input_byte += step;
        cinfo->src->bytes_in_buffer -= step;
        count -= long(step);
    }
}

// The tables-only stream, handed over whole.
boolean FillTables(j_decompress_ptr cinfo) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

// The blocks of the frame just read, of all its components (of a frame at most 65535 pixels a
// side: the sum stays far within 64 bits).
std::uint64_t Blocks(const jpeg_decompress_struct& cinfo) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks +=
            std::uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return blocks;
}

// The decoding itself, with nothing that has a destructor between the jump's setting and the
// library's calls. Returns true when every scan came to its end.
bool DecodeScans(const unsigned char* tables, std::size_t tableBytes, Source& source,
                 PvReadBudget& budget) {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = Leave;
    errors.pub.emit_message = Quiet;
    jpeg_create_decompress(&cinfo);
    source.out = &errors.jump;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_source_mgr tablesSource{};
    if (tables && tableBytes > 0) {
        tablesSource.next_input_byte = tables;
        tablesSource.bytes_in_buffer = tableBytes;
        tablesSource.init_source = InitSource;
        tablesSource.fill_input_buffer = FillTables;
        tablesSource.skip_input_data = SkipInput;
        tablesSource.resync_to_restart = jpeg_resync_to_restart;
        tablesSource.term_source = TermSource;
        cinfo.src = &tablesSource;
        jpeg_read_header(&cinfo, FALSE);
    }
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInput;
    source.pub.skip_input_data = SkipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    cinfo.src = &source.pub;
    // The coefficients of every block, 64 of 2 bytes each, are held until the end.
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
        !budget.Take(Blocks(cinfo), DCTSIZE2 * sizeof(JCOEF))) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    source.allowed = kArithmeticTrailingZeros + Blocks(cinfo) / kArithmeticBlocksPerZero;
    const bool read = jpeg_read_coefficients(&cinfo) != nullptr;
    jpeg_destroy_decompress(&cinfo);
    return read;
}

} // namespace

std::optional<bool> PvArithmeticCoded(const unsigned char* data, std::size_t size) {
    const ScanEnds scans = FindScanEnds(data, size, true);
    return scans.frameKnown ? std::optional<bool>(scans.arithmetic) : std::nullopt;
}

PvArithmeticScans CheckArithmeticScans(const unsigned char* tables, std::size_t tableBytes,
                                       const unsigned char* data, std::size_t size,
                                       PvReadBudget& budget) {
    const ScanEnds scans = FindScanEnds(data, size);
    if (!scans.arithmetic)
        return PvArithmeticScans::NotArithmetic;
    Source source{};
    source.data = data;
    source.size = size;
    source.ends = scans.ends.data();
    source.scans = scans.ends.size();
    const bool whole = DecodeScans(tables, tableBytes, source, budget) && !source.cutShort;
    return whole ? PvArithmeticScans::Whole : PvArithmeticScans::CutShort;
}

} // namespace pixvat
