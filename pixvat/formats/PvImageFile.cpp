// The binary file under every format class, and the raw-row and byte-order helpers.
#include "pixvat/formats/PvImageFile.h"

#include "pixvat/image/PvBuffer.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"
#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pixvat {

namespace {

// Big reads bypass stdio's buffer anyway; this one serves the header fields and short rows.
constexpr std::size_t kStdioBuffer = 1 << 16;

// Reverses, in place, the bytes of each of count items of N bytes, stepping p by N; a count of
// zero or less leaves the data as it is. For N = 2 the bytes 0x12 0x34 become 0x34 0x12.
template <std::size_t N>
void ReverseItems(unsigned char* p, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i, p += N)
        std::reverse(p, p + N);
}

// Writes items of N bytes byte-reversed through a bounded scratch buffer, so the caller's data
// stays untouched and constant.
template <std::size_t N>
bool WriteSwapped(PvImageFile& file, const void* buffer, std::size_t count) {
    // 16384 items per chunk bound the scratch array to 16384 × N bytes. A count of 40000 goes out
    // as 16384, 16384 and 7232 items.
    constexpr std::size_t kChunk = 16384;
    unsigned char scratch[kChunk * N];
    const auto* src = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const std::size_t n = std::min(count, kChunk);
        std::memcpy(scratch, src, n * N);
        ReverseItems<N>(scratch, static_cast<std::int64_t>(n));
        // Stops at the first failing write; the chunks before it are already in the file.
        if (!file.WriteBytes(scratch, n * N))
            return false;
        src += n * N;
        count -= n;
    }
    return true;
}

} // namespace

// Records whether the host stores numbers least significant byte first, from std::endian::native.
PvImageFile::PvImageFile() : hostLittleEndian(std::endian::native == std::endian::little) {}

PvImageFile::~PvImageFile() {
    Close();
}

// A file already open is kept as it is: neither fileName nor the mode changes, and true comes
// back.
bool PvImageFile::Open(const std::string& name, bool forReading) {
    if (IsOpen())
        return true;
    fileName = name;
    if (!forReading)
        return OpenForWriting(name);
    // Only a regular file is read: a FIFO would block the open and a device or a link to one
    // could be read without end.
    m_file = platform::openInputStream(name, nullptr);
    if (!m_file)
        return false;
    // setvbuf is only allowed before any other operation on the stream, so it comes straight after
    // the open.
    std::setvbuf(m_file, nullptr, _IOFBF, kStdioBuffer);
    m_closeFailed = false;
    return true;
}

bool PvImageFile::OpenText(const std::string& name, bool forReading) {
    // Text and binary mode are the same on this platform.
    return PvImageFile::Open(name, forReading);
}

// The stream is lent by m_save, which owns it, so m_file must not be closed with fclose while
// m_save holds it.
bool PvImageFile::OpenForWriting(const std::string& requested) {
    m_closeFailed = false;
    m_openFailure.clear();
    m_writeFailure.clear();
    auto save = std::make_unique<platform::SafeSaveFile>();
    std::string why;
    if (!save->open(requested, &why)) {
        // When the save refuses a folder, that folder is named before its reason.
        m_openFailure =
            save->refusedFolder().empty()
                ? why
                : "can not make a file in " + save->refusedFolder().string() + ": " + why;
        return false;
    }
    m_save = std::move(save);
    m_file = m_save->file();
    std::setvbuf(m_file, nullptr, _IOFBF, kStdioBuffer);
    return true;
}

std::string PvImageFile::WritePath() const {
    if (!m_save)
        return {};
    // Gives the temporary file when the save writes to one, else the destination itself; empty
    // when not writing.
    return (m_save->temporaryPath().empty() ? m_save->destination() : m_save->temporaryPath())
        .string();
}

void PvImageFile::Close() {
    if (m_save) {
        // Closed without being put in place: the output is incomplete or unwanted and must not
        // stay behind.
        m_save.reset();
        m_file = nullptr;
        return;
    }
    if (m_file && std::fclose(m_file) != 0)
        m_closeFailed = true;
    m_file = nullptr;
}

bool PvImageFile::FinishWrite(bool ok) {
    // The order is close, then put in place, then throw away on any failure. Committing before the
    // close's checks could put a damaged file in place.
    bool done = CloseWritten(ok, true);
    if (done)
        done = CommitWrite();
    if (!done)
        DiscardWrite();
    return done;
}

bool PvImageFile::CloseWritten(bool ok, bool report) {
    if (!m_save || !m_file)
        return false;
    // The stream's error flag is read before the close, which ends the stream and leaves m_file
    // unusable.
    const bool streamOk = !std::ferror(m_file);
    std::string why;
    const bool closeOk = m_save->close(&why);
    m_file = nullptr;
    m_closeFailed = !closeOk;
    // A failure kept while writing came first; the close's own reason serves one that showed
    // only when the last bytes went out.
    if (!closeOk && m_writeFailure.empty())
        m_writeFailure = why;
    // An image read from a file's own pages is zeros where the file was cut short under it.
    if (ok && PvMappedFileCutShort()) {
        PvWarning("PvImageReader::WriteFile",
                  "%s -- Not written: the input file was cut short while it was in use!",
                  fileName.c_str());
        return false;
    }
    // False also when the caller passed ok as false. Then no warning is given here, as the caller
    // has its own reason.
    const bool done = ok && streamOk && closeOk;
    if (ok && !done && report)
        WarnWriteFailed("PvImageReader::WriteFile", "%s -- Error occurs when writing!",
                        fileName.c_str());
    return done;
}

bool PvImageFile::CommitWrite() {
    if (!m_save)
        return false;
    std::string why;
    // m_save is dropped whether or not the commit succeeds, so a later Close finds nothing left to
    // discard.
    const bool done = m_save->commit(&why);
    if (!done) {
        PvWarning("PvImageReader::WriteFile", "%s -- Can not replace the file (%s)!",
                  fileName.c_str(), why.c_str());
        if (m_writeFailure.empty())
            m_writeFailure = why;
    }
    m_save.reset();
    return done;
}

void PvImageFile::KeepWriteFailure(int code) {
    // Keeps only the first reason. An errno of 0 is reported as EIO, so a failure always has some
    // text.
    if (m_writeFailure.empty())
        m_writeFailure = std::strerror(code != 0 ? code : EIO);
}

void PvImageFile::WarnWriteFailed(const char* context, const char* format, ...) const {
    std::va_list args;
    va_start(args, format);
    std::va_list copy;
    va_copy(copy, args);
    // vsnprintf consumes a va_list. The copy measures the text, and args then fills a string of
    // exactly that length. A negative length gives empty text.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? std::size_t(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    PvWarning(context, "%s", WithReason(std::move(text), m_writeFailure).c_str());
}

std::string WithReason(std::string text, const std::string& reason) {
    // Appends " (reason)" only when there is a reason. "Error occurs when writing!" with "No space
    // left on device" reads "Error occurs when writing! (No space left on device)".
    if (!reason.empty())
        text.append(" (").append(reason).append(")");
    return text;
}

// Like FinishWrite but without the commit: a successful close leaves m_save for StageInto, and the
// set commits it together with others.
bool PvImageFile::CloseStaged(bool ok) {
    const bool done = CloseWritten(ok, true);
    if (!done)
        DiscardWrite();
    return done;
}

bool PvImageFile::StageInto(platform::SafeSaveSet& set, std::vector<std::string>& names) {
    if (!m_save)
        return false;
    std::size_t index = 0;
    std::string why;
    // Ownership of m_save passes to the set. The set's index for it is where fileName is kept in
    // names.
    if (!set.take(std::move(m_save), &why, platform::SafeSaveSet::SameTarget::Replace, &index)) {
        PvWarning("PvImageReader::WriteFile", "%s -- Can not replace the file (%s)!",
                  fileName.c_str(), why.c_str());
        return false;
    }
    // Grows names with empty strings, so an index past its end still has a slot.
    if (index >= names.size())
        names.resize(index + 1);
    names[index] = fileName;
    return true;
}

void PvImageFile::DiscardWrite() {
    Close();
}

bool PvImageFile::IsOpen() const {
    return m_file != nullptr;
}

bool PvImageFile::Failed() const {
    // True when nothing is open, when the stream has an error, or when the last close failed.
    return !m_file || std::ferror(m_file) || m_closeFailed;
}

void PvImageFile::SetOptions(const PvImageReader&, bool) {}

std::size_t PvImageFile::ReadBytes(void* buffer, std::size_t count) {
    return m_file ? std::fread(buffer, 1, count, m_file) : 0;
}

std::size_t PvImageFile::ReadShorts(void* buffer, std::size_t count) {
    // Returns whole items read. The swap is applied to the items in place, after the read.
    const std::size_t n = m_file ? std::fread(buffer, 2, count, m_file) : 0;
    if (swapBytes)
        ReverseItems<2>(static_cast<unsigned char*>(buffer), static_cast<std::int64_t>(count));
    return n;
}

std::size_t PvImageFile::ReadLongs(void* buffer, std::size_t count) {
    const std::size_t n = m_file ? std::fread(buffer, 4, count, m_file) : 0;
    if (swapBytes)
        ReverseItems<4>(static_cast<unsigned char*>(buffer), static_cast<std::int64_t>(count));
    return n;
}

bool PvImageFile::WriteBytes(const void* buffer, std::size_t count) {
    if (!m_file)
        return false;
    // A stream already in error is not written again, so the errno of the first failure is the one
    // kept.
    if (count > 0 && !std::ferror(m_file)) {
        // The stream's write stops at the first failing write(2) and leaves its errno.
        errno = 0;
        if (std::fwrite(buffer, 1, count, m_file) != count || std::ferror(m_file))
            KeepWriteFailure(errno);
    }
    // Reports an error from any earlier write as well as from this one.
    return !std::ferror(m_file);
}

bool PvImageFile::WriteLongRepeated(std::uint32_t value, std::size_t count) {
    // One WriteLongs call per item, so swapBytes is applied to each copy.
    for (std::size_t i = 0; i < count; ++i)
        if (!WriteLongs(&value, 1))
            return false;
    return true;
}

bool PvImageFile::WriteShortRepeated(std::uint16_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!WriteShorts(&value, 1))
            return false;
    return true;
}

bool PvImageFile::WriteByteRepeated(std::uint8_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!WriteBytes(&value, 1))
            return false;
    return true;
}

bool PvImageFile::WriteShorts(const void* buffer, std::size_t count) {
    // count is in items: 10 shorts are 20 bytes, byte-reversed first when swapBytes is set.
    return swapBytes ? WriteSwapped<2>(*this, buffer, count) : WriteBytes(buffer, count * 2);
}

bool PvImageFile::WriteLongs(const void* buffer, std::size_t count) {
    return swapBytes ? WriteSwapped<4>(*this, buffer, count) : WriteBytes(buffer, count * 4);
}

bool PvImageFile::Seek(std::int64_t offset, int origin) {
    if (Failed())
        return false;
    // origin 0 is the start and 2 the end; any other value is taken as the current position.
    const int whence = origin == 0 ? SEEK_SET : origin == 2 ? SEEK_END : SEEK_CUR;
    errno = 0;
    // Failed() is checked again after the seek, since a stream may carry an error the seek itself
    // did not return.
    if (::fseeko(m_file, static_cast<off_t>(offset), whence) != 0 || Failed()) {
        KeepWriteFailure(errno);
        return false;
    }
    return true;
}

std::uint64_t PvImageFile::FileSize() const {
    struct stat info {};
    // 0 when nothing is open or fstat fails, the same as for an empty file.
    if (!m_file || ::fstat(::fileno(m_file), &info) != 0 || info.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t PvImageFile::Tell() const {
    if (!m_file)
        return 0;
    const off_t pos = ::ftello(m_file);
    return pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
}

unsigned char* PvImageFile::MapBytes(std::size_t bytes) {
    // No mapping while writing through a save: only a file opened for reading is mapped.
    if (!m_file || m_save)
        return nullptr;
    const std::uint64_t at = Tell();
    unsigned char* buffer = PvMapFile(::fileno(m_file), at, bytes);
    // The stream is moved past the mapped bytes, so the next read follows them. If that seek
    // fails, the mapping is freed and null returned.
    if (buffer && ::fseeko(m_file, static_cast<off_t>(at + bytes), SEEK_SET) != 0) {
        PvFreeBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

std::uint64_t PvImageFile::BytesLeft() const {
    const std::uint64_t size = FileSize();
    const std::uint64_t pos = Tell();
    // 0 when the position is at or past the end, so no negative count wraps round.
    return size > pos ? size - pos : 0;
}

bool PvImageFile::ReadLE16(std::uint16_t& value) {
    unsigned char b[2];
    if (ReadBytes(b, 2) != 2)
        return false;
    // Assembled from the bytes, so the result does not depend on the host or on swapBytes. Bytes
    // 0x34 0x12 give 0x1234.
    value = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool PvImageFile::ReadLE32(std::uint32_t& value) {
    unsigned char b[4];
    if (ReadBytes(b, 4) != 4)
        return false;
    value = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
            std::uint32_t(b[3]) << 24;
    return true;
}

bool PvImageFile::ReadBE16(std::uint16_t& value) {
    unsigned char b[2];
    if (ReadBytes(b, 2) != 2)
        return false;
    // Big-endian: bytes 0x12 0x34 give 0x1234.
    value = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    return true;
}

bool PvImageFile::ReadBE32(std::uint32_t& value) {
    unsigned char b[4];
    if (ReadBytes(b, 4) != 4)
        return false;
    value = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
            std::uint32_t(b[3]);
    return true;
}

bool PvImageFile::WriteLE16(std::uint16_t value) {
    const unsigned char b[2] = {static_cast<unsigned char>(value),
                                static_cast<unsigned char>(value >> 8)};
    return WriteBytes(b, 2);
}

bool PvImageFile::WriteLE32(std::uint32_t value) {
    // Least significant byte first: 0x11223344 goes out as 0x44 0x33 0x22 0x11.
    const unsigned char b[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return WriteBytes(b, 4);
}

// The pieces an image spent on its write goes to the file in: a huge page.
constexpr std::size_t kSpentPiece = std::size_t(2) << 20;

bool WriteRawPixels(const PvImageBase& image, PvImageFile& file, bool swap) {
    if (!file.IsOpen() || !image.IsValid())
        return false;
    // Only 2- and 4-byte voxels are reversed; other sizes go out as they are even when swap is
    // set.
    const bool reverse = swap && (image.bytesPerVoxel == 2 || image.bytesPerVoxel == 4);
    // An image spent on this write goes to the file in pieces, each piece's memory given back
    // once the file has taken it, for the file's pages to use.
    const bool inPieces = image.spentOnWrite && !reverse;
    PvSpentMemory spent(image);
    PvSpanCursor cursor(image);
    PvSpan span;
    while (cursor.Next(span)) {
        const std::size_t bytes = span.voxels * image.bytesPerVoxel;
        if (inPieces) {
            // Each piece ends at the next 2 MiB boundary or at the span's end. From address
            // 2031616 the boundary is 2097152, so the first piece is at most 65536 bytes.
            for (const unsigned char *at = span.begin, *end = span.begin + bytes; at < end;) {
                // Up to the next huge-page boundary, where the memory behind can go.
                const auto next =
                    (reinterpret_cast<std::uintptr_t>(at) / kSpentPiece + 1) * kSpentPiece;
                const std::size_t piece =
                    std::min<std::size_t>(end - at, next - reinterpret_cast<std::uintptr_t>(at));
                if (!file.WriteBytes(at, piece))
                    break;
                at += piece;
                spent.DoneUpTo(at);
            }
        } else if (!reverse)
            file.WriteBytes(span.begin, bytes);
        else if (image.bytesPerVoxel == 2)
            WriteSwapped<2>(file, span.begin, span.voxels);
        else
            WriteSwapped<4>(file, span.begin, span.voxels);
        // Stops after the first span whose writing left the stream in error.
        if (file.Failed())
            break;
    }
    return true;
}

const PvImageBase& EightBitSource(const PvImageBase& image, bool convert,
                                  std::unique_ptr<PvImageBase>& holder) {
    // An image whose element kind is 1 is used as it is, unless convert asks for a copy.
    if (PvElementKind(int(image.pixelCode)) == 1 && !convert)
        return image;
    // The copy lives in holder; the returned reference stays valid only as long as holder keeps
    // it.
    holder = NewByteImage(image);
    image.CopyPixelsTo(*holder, 0, 255);
    // Marks the copy so that WriteRawPixels may give back its memory piece by piece as it writes.
    holder->spentOnWrite = true; // made for this write alone
    return *holder;
}

const PvImageBase& TypedSource(const PvImageBase& image, bool convert,
                               std::unique_ptr<PvImageBase>& holder) {
    if (!convert)
        return image;
    holder = TypeCopyFrom(image);
    // The copy's range runs from 0 to the maximum of the image's own type.
    image.CopyPixelsTo(*holder, 0, float(image.TypeMax()));
    return *holder;
}

bool PvImageFile::ReadyToWrite(const PvImageBase& image, const char* context) const {
    if (!IsOpen()) {
        PvWarning(context, "%s -- File is not opened!", fileName.c_str());
        return false;
    }
    if (!image.IsValid()) {
        PvWarning(context, "%s -- Image buffer not available!", fileName.c_str());
        return false;
    }
    return true;
}

bool FitsCompressedData(std::uint64_t decodedBytes, std::uint64_t fileBytes,
                        std::uint64_t maxRatio) {
    // Headers and the smallest coded stream still decode to something: allow a few KB more.
    constexpr std::uint64_t kSlack = 1 << 16;
    // When fileBytes × maxRatio would overflow, the data is taken to fit. For 1000 file bytes at
    // ratio 4096, up to 4096000 + 65536 = 4161536 decoded bytes fit.
    return fileBytes > (UINT64_MAX - kSlack) / maxRatio ||
           decodedBytes <= fileBytes * maxRatio + kSlack;
}

void SwapByteOrder16(void* data, std::int64_t count) {
    ReverseItems<2>(static_cast<unsigned char*>(data), count);
}

void SwapByteOrder32(void* data, std::int64_t count) {
    ReverseItems<4>(static_cast<unsigned char*>(data), count);
}

// Reverses each 8-byte item in place, as for the 2- and 4-byte forms above.
void SwapByteOrder64(void* data, std::int64_t count) {
    ReverseItems<8>(static_cast<unsigned char*>(data), count);
}

} // namespace pixvat
