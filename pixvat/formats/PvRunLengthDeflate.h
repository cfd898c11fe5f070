// A zlib stream coder of its own for the PNG writer: literals and runs of one byte only (the
// parse of zlib's run-length strategy, position for position), Huffman codes made for each
// block. It does in one pass over the bytes what zlib's general machinery does in several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pixvat {

/// Compresses bytes fed in pieces into one zlib stream (RFC 1950 around RFC 1951 blocks).
/// At every position after the first, a run of at least 3 bytes equal to the byte before is
/// coded as a match at distance 1 (at most 258 bytes), anything else as a literal; every
/// kBlockSymbols symbols end a block, coded with the smallest of its own Huffman codes, the
/// fixed codes and stored bytes.
class PvRunLengthDeflate {
public:
    /// Symbols per block (zlib's at its largest memory level).
    static constexpr unsigned kBlockSymbols = 32767;

    PvRunLengthDeflate();
    ~PvRunLengthDeflate();
    PvRunLengthDeflate(const PvRunLengthDeflate&) = delete;
    PvRunLengthDeflate& operator=(const PvRunLengthDeflate&) = delete;

    /// Compresses n more bytes; the stream grows in Output().
    void Add(const unsigned char* data, std::size_t n);
    /// Ends the stream: the last block and the Adler-32 of everything added.
    void Finish();

    /// The stream so far, OutputSize() bytes; the caller may take bytes off its front.
    const unsigned char* Output() const { return m_out.get(); }
    std::size_t OutputSize() const { return m_outSize; }
    /// Drops the first n bytes of Output().
    void TakeFront(std::size_t n);

    /// The whole stream of n bytes in one call.
    static std::vector<unsigned char> Compress(const unsigned char* data, std::size_t n);

private:
    void Literal(unsigned byte);
    void Run(unsigned length);
    void EndPending();
    void EndBlock(bool last);
    void Reserve(std::size_t bytes);

    // Symbols of the block under way: a literal 0..255, or 256 + a run's length (3..258).
    std::unique_ptr<std::uint16_t[]> m_symbols;
    unsigned m_count = 0;
    // Symbol counts of the block; literals are counted in four tables in turn, so that
    // neighbouring equal bytes do not wait on each other's count.
    std::uint32_t m_freq[4][286];
    std::uint64_t m_runExtraBits = 0, m_runBytes = 0; // of the block's runs
    unsigned m_blockPrev = 0; // the byte before the block (a run at its start repeats it)
    // The parse: the byte before the next position and how many bytes equal to it wait.
    unsigned m_prev = 0;
    unsigned m_pending = 0;
    bool m_started = false;
    std::uint32_t m_adler = 1;

    std::unique_ptr<unsigned char[]> m_out;
    std::size_t m_outSize = 0, m_outCapacity = 0;
    std::uint64_t m_bits = 0; // bits not yet in m_out, the first in the lowest bit
    unsigned m_bitCount = 0;
};

} // namespace pixvat
