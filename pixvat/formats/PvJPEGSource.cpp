// The JPEG source with the watch on the end of arithmetic-coded data, and the check of JPEG data
// that libtiff decodes by it.
#include "pixvat/formats/PvJPEGSource.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
// clang-format off
#include <jerror.h>
#include <jpegint.h>
// clang-format on

namespace pixvat {

namespace {

PvJPEGSource& SourceOf(j_decompress_ptr info) {
    return *reinterpret_cast<PvJPEGSource*>(info->src);
}

// Where the marker starting at `at` (an 0xFF) ends, past its fill bytes and its code; 0 when
// the bytes at `at` are a stuffed 0xFF of data, and `filled` + 1 when the data at hand ends
// before it can be told.
std::size_t MarkerEnd(const PvJPEGSource& src, std::size_t at) {
    std::size_t code = at + 1;
    while (code < src.filled && src.bytes[code] == 0xFF)
        ++code;
    if (code == src.filled)
        return src.filled + 1;
    return src.bytes[code] == 0 ? 0 : code + 1;
}

// Where the next marker at or after `from` begins; `filled` when there is none in the data at
// hand, and `filled` + 1 when it ends inside what may be one.
std::size_t NextMarker(const PvJPEGSource& src, std::size_t from) {
    for (std::size_t at = from; at < src.filled;) {
        const void* ff = std::memchr(src.bytes + at, 0xFF, src.filled - at);
        if (!ff)
            return src.filled;
        at = std::size_t(static_cast<const JOCTET*>(ff) - src.bytes);
        const std::size_t end = MarkerEnd(src, at);
        if (end != 0)
            return end > src.filled ? end : at;
        at += 2; // 0xFF 0x00: a data byte of 0xFF
    }
    return src.filled;
}

// Keeps the bytes not yet handed to libjpeg and reads more of the file behind them; false when
// there are no more (and always for data in memory).
bool Refill(PvJPEGSource& src) {
    if (!src.file)
        return false;
    const std::size_t keep = src.filled - src.handedEnd;
    std::memmove(src.store, src.store + src.handedEnd, keep);
    src.filled = keep;
    src.handedEnd = 0;
    const std::size_t got = std::fread(src.store + keep, 1, kJPEGFileBufferBytes - keep, src.file);
    src.filled += got;
    return got > 0;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr info) {
    PvJPEGSource& src = SourceOf(info);
    // Markers end the pieces until the frame's coding is known, and ever after in arithmetic
    // coding.
    const bool cut = !info->marker->saw_SOF || info->arith_code;
    for (;;) {
        const std::size_t at = src.handedEnd;
        std::size_t from = at;
        bool marker = false;
        if (cut && at < src.filled && src.bytes[at] == 0xFF) {
            const std::size_t end = MarkerEnd(src, at);
            if (end > src.filled && Refill(src))
                continue;
            marker = end != 0 && end <= src.filled;
            from = marker ? end : at + (end == 0 ? 2 : 1);
        }
        if (marker && src.decoding && !src.readingRestart) {
            // The arithmetic decoder reads on past the end of its data: a zero, counted.
            static const JOCTET kZero = 0;
            src.base.next_input_byte = &kZero;
            src.base.bytes_in_buffer = 1;
            if (++src.zeros > kArithmeticZerosFreely + src.zeroBlocks * kArithmeticZerosPerBlock)
                WARNMS(info, JWRN_HIT_MARKER); // the data was cut short
            return TRUE;
        }
        std::size_t end = cut ? NextMarker(src, std::min(from, src.filled)) : src.filled;
        if (end > src.filled) {
            if (Refill(src))
                continue;
            end = src.filled;
        }
        if (end > at) {
            if (marker)
                src.zeros = src.zeroBlocks = 0; // new data begins behind a marker
            src.base.next_input_byte = src.bytes + at;
            src.base.bytes_in_buffer = end - at;
            src.handedEnd = end;
            return TRUE;
        }
        if (!Refill(src)) {
            static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
            WARNMS(info, JWRN_JPEG_EOF);
            src.base.next_input_byte = kEnd;
            src.base.bytes_in_buffer = 2;
            return TRUE;
        }
    }
}

void SkipSource(j_decompress_ptr info, long count) {
    jpeg_source_mgr& base = *info->src;
    while (count > long(base.bytes_in_buffer)) {
        count -= long(base.bytes_in_buffer);
        base.bytes_in_buffer = 0;
        FillSource(info);
    }
    if (count > 0) {
        base.next_input_byte += count;
        base.bytes_in_buffer -= std::size_t(count);
    }
}

void Start(jpeg_decompress_struct& info, PvJPEGSource& src) {
    src.base.init_source = InitSource;
    src.base.fill_input_buffer = FillSource;
    src.base.skip_input_data = SkipSource;
    src.base.resync_to_restart = jpeg_resync_to_restart;
    src.base.term_source = TermSource;
    src.base.next_input_byte = nullptr;
    src.base.bytes_in_buffer = 0;
    src.handedEnd = 0;
    info.src = &src.base;
}

boolean CountedDecodeMcu(j_decompress_ptr info, JBLOCKROW* blocks) {
    PvJPEGSource& src = SourceOf(info);
    src.decoding = true;
    const boolean done = src.decodeMcu(info, blocks);
    src.decoding = false;
    if (src.zeros > 0)
        src.zeroBlocks += std::uint64_t(info->blocks_in_MCU);
    return done;
}

void HookedEntropyStartPass(j_decompress_ptr info) {
    PvJPEGSource& src = SourceOf(info);
    src.entropyStartPass(info);
    // Each scan sets the decoder's routine anew.
    src.decodeMcu = info->entropy->decode_mcu;
    info->entropy->decode_mcu = CountedDecodeMcu;
}

boolean HookedReadRestartMarker(j_decompress_ptr info) {
    PvJPEGSource& src = SourceOf(info);
    src.readingRestart = true;
    const boolean read = src.readRestartMarker(info);
    src.readingRestart = false;
    return read;
}

} // namespace

void PvJPEGReadFile(jpeg_decompress_struct& info, PvJPEGSource& source, std::FILE* file,
                    JOCTET* buffer) {
    source.file = file;
    source.store = buffer;
    source.bytes = buffer;
    source.filled = 0;
    Start(info, source);
}

void PvJPEGReadMemory(jpeg_decompress_struct& info, PvJPEGSource& source, const unsigned char* data,
                      std::size_t size) {
    source.file = nullptr;
    source.store = nullptr;
    source.bytes = data;
    source.filled = size;
    Start(info, source);
}

void PvJPEGWatchDecoder(j_decompress_ptr info) {
    PvJPEGSource& src = SourceOf(info);
    if (!info->arith_code || src.hooked || !info->entropy)
        return;
    src.hooked = true;
    src.entropyStartPass = info->entropy->start_pass;
    info->entropy->start_pass = HookedEntropyStartPass;
    src.decodeMcu = info->entropy->decode_mcu;
    info->entropy->decode_mcu = CountedDecodeMcu;
    src.readRestartMarker = info->marker->read_restart_marker;
    info->marker->read_restart_marker = HookedReadRestartMarker;
}

bool PvJPEGLosesPixels(int code) {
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

std::uint64_t PvJPEGComponentBlocks(const jpeg_component_info& c) {
    const auto up = [](std::uint64_t n, unsigned m) { return (n + m - 1) / m * m; };
    return up(c.width_in_blocks, unsigned(c.h_samp_factor)) *
           up(c.height_in_blocks, unsigned(c.v_samp_factor));
}

namespace {

struct CheckErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void Leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<CheckErrors*>(info->err)->jump, 1);
}

// libtiff has said what libjpeg warns of as it decoded the same data; a warning of lost pixels
// ends the check all the same.
void LeaveOnLoss(j_common_ptr info, int level) {
    if (level < 0 && PvJPEGLosesPixels(info->err->msg_code))
        Leave(info);
}

void WatchProgress(j_common_ptr info) {
    PvJPEGWatchDecoder(reinterpret_cast<j_decompress_ptr>(info));
}

// What the check's decoding keeps across a jump out of libjpeg.
struct CheckState {
    jpeg_decompress_struct info;
    CheckErrors errors;
    PvJPEGSource source;
    jpeg_progress_mgr progress;
};

// The decoding itself, with nothing that has a destructor between the jump's setting and the
// library's calls.
PvArithmeticScans DecodeScans(CheckState& s, const unsigned char* tables, std::size_t tableBytes,
                              const unsigned char* data, std::size_t size, PvReadBudget& budget) {
    s.info.err = jpeg_std_error(&s.errors.base);
    s.errors.base.error_exit = Leave;
    s.errors.base.emit_message = LeaveOnLoss;
    if (setjmp(s.errors.jump))
        return PvArithmeticScans::CutShort;
    jpeg_create_decompress(&s.info);
    if (tables && tableBytes > 0) {
        PvJPEGReadMemory(s.info, s.source, tables, tableBytes);
        jpeg_read_header(&s.info, FALSE);
    }
    PvJPEGReadMemory(s.info, s.source, data, size);
    jpeg_read_header(&s.info, TRUE);
    if (!s.info.arith_code)
        return PvArithmeticScans::NotArithmetic;
    // libjpeg holds the coefficients of every block until the end.
    std::uint64_t blocks = 0;
    for (int c = 0; c < s.info.num_components; ++c)
        blocks += PvJPEGComponentBlocks(s.info.comp_info[c]);
    if (!budget.Take(blocks, sizeof(JBLOCK)))
        return PvArithmeticScans::CutShort;
    s.progress.progress_monitor = WatchProgress;
    s.info.progress = &s.progress;
    jpeg_read_coefficients(&s.info);
    return PvArithmeticScans::Whole;
}

} // namespace

std::optional<bool> PvArithmeticCoded(const unsigned char* d, std::size_t n) {
    // The frame marker (SOF9 to SOF15 but for DHT's C4, JPG's C8 and DAC's CC in arithmetic
    // coding) comes before the first scan's header; the marker segments are walked to it.
    bool arithmetic = false;
    std::size_t i = 0;
    while (i + 1 < n) {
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
        if (m >= 0xC9 && m <= 0xCF && m != 0xCC)
            arithmetic = true;
        if (m == 0xDA)
            return arithmetic;
        i += 2 + (std::size_t(d[i + 2]) << 8 | d[i + 3]);
    }
    return std::nullopt;
}

PvArithmeticScans CheckArithmeticScans(const unsigned char* tables, std::size_t tableBytes,
                                       const unsigned char* data, std::size_t size,
                                       PvReadBudget& budget) {
    if (PvArithmeticCoded(data, size) == false)
        return PvArithmeticScans::NotArithmetic;
    CheckState s{};
    const PvArithmeticScans scans = DecodeScans(s, tables, tableBytes, data, size, budget);
    jpeg_destroy_decompress(&s.info);
    return scans;
}

} // namespace pixvat
