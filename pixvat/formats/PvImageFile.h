// The base of every image file format: a binary file with byte-order aware read and write
// primitives, safe replacement of the target on writing, and the raw-row helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SafeSaveFile;
class SafeSaveSet;
} // namespace platform

namespace pixvat {

class PvImageBase;
class PvImageReader;

/// The largest image file read whole as text (TXT, EPS), bytes: a documented cap, far above a
/// 512 x 512 x 512 volume at one short line a voxel, that keeps a huge file from filling the
/// memory.
constexpr std::uint64_t kMaxTextImageSize = std::uint64_t{1} << 30;

/// Abstract base of the format classes. A format object is made for one read or write: the
/// framework opens it, calls Read or Write once and deletes it.
class PvImageFile {
public:
    PvImageFile();
    virtual ~PvImageFile();
    PvImageFile(const PvImageFile&) = delete;
    PvImageFile& operator=(const PvImageFile&) = delete;

    /// Opens the file in binary mode; true when usable (and when already open). A file opened
    /// for writing is a temporary one beside the target (platform::SafeSaveFile) until
    /// FinishWrite puts it in place; where none can be made, the open fails and
    /// WriteOpenFailure tells why (the target is never written in place, but for pipes and
    /// devices).
    virtual bool Open(const std::string& name, bool forReading);
    /// As Open, for the text formats.
    virtual bool OpenText(const std::string& name, bool forReading);
    /// Closes the file; a failed close marks the object failed. A temporary file that was not
    /// put in place is removed.
    virtual void Close();
    /// True while a file is open.
    virtual bool IsOpen() const;
    /// True when there is no file or a read or write error occurred.
    virtual bool Failed() const;

    /// Reads count bytes; returns the number read.
    virtual std::size_t ReadBytes(void* buffer, std::size_t count);
    /// Reads count 2-byte values, reversing each when swapBytes is set; returns values read.
    virtual std::size_t ReadShorts(void* buffer, std::size_t count);
    /// Reads count 4-byte values, reversing each when swapBytes is set; returns values read.
    virtual std::size_t ReadLongs(void* buffer, std::size_t count);
    /// Writes count bytes; true when nothing has failed. The first failure's reason is kept
    /// (WriteFailure): every writer's bytes, the libraries' too, come through here or Seek.
    virtual bool WriteBytes(const void* buffer, std::size_t count);
    /// Writes a 4-byte value count times; false at the first failure.
    virtual bool WriteLongRepeated(std::uint32_t value, std::size_t count);
    /// Writes a 2-byte value count times; false at the first failure.
    virtual bool WriteShortRepeated(std::uint16_t value, std::size_t count);
    /// Writes a byte count times; false at the first failure.
    virtual bool WriteByteRepeated(std::uint8_t value, std::size_t count);
    /// Writes count 2-byte values, byte-reversed on the way out when swapBytes is set.
    virtual bool WriteShorts(const void* buffer, std::size_t count);
    /// Writes count 4-byte values, byte-reversed on the way out when swapBytes is set.
    virtual bool WriteLongs(const void* buffer, std::size_t count);
    /// Moves to offset from the origin (0 start, 2 end, anything else the current position);
    /// true when nothing has failed. A failure (of the buffered bytes written first) is kept as
    /// WriteBytes keeps one.
    virtual bool Seek(std::int64_t offset, int origin);

    /// Reads the open file into a new image; null after a warning.
    virtual std::unique_ptr<PvImageBase> Read() = 0;
    /// Writes the image (its ROI) to the open file; false after a warning. Writers may narrow
    /// the image's ROI to its first slice. convert asks to rescale even 8-bit images.
    virtual bool Write(PvImageBase& image, bool convert) = 0;

    /// Takes the format options of the framework (JPEG quality, RAW dimensions, gray or colour
    /// output) before Open. The default takes none.
    virtual void SetOptions(const PvImageReader& reader, bool forWriting);
    /// Ends a write: closes the file and, when ok and the close succeeded, moves the temporary
    /// file onto the target; otherwise removes it. Returns whether the target now holds the
    /// complete output.
    virtual bool FinishWrite(bool ok);
    /// The first half of FinishWrite: closes the file; true when ok and every write and the
    /// close succeeded (a failure is reported when ok and report are set). A temporary file
    /// stays until CommitWrite or DiscardWrite, or until StageInto hands it to a set.
    bool CloseWritten(bool ok, bool report);
    /// Moves the closed temporary file onto the target; false after a warning (the temporary
    /// file is then removed). True at once when the target was written in place.
    bool CommitWrite();
    /// Closes the file and removes a temporary file that was not committed.
    void DiscardWrite();

    /// The first half of a staged write: closes every file of the write; true when ok and
    /// everything was written (a failure is warned, and the temporary files are removed).
    virtual bool CloseStaged(bool ok);
    /// The second half: hands the closed files of the write to set, to be put in place with
    /// the others there, each with the name messages show appended to names at its number in
    /// the set. A file whose target name the set already holds replaces the earlier one, as
    /// writing both in turn would; one that symbolic links lead to a file of the set is
    /// refused: false after a warning, and the file is removed.
    virtual bool StageInto(platform::SafeSaveSet& set, std::vector<std::string>& names);

    /// Why the last Open for writing failed: the system's error text, or for a temporary file
    /// that could not be made beside the target "can not make a file in FOLDER: " and that text.
    const std::string& WriteOpenFailure() const { return m_openFailure; }
    /// Why the write failed: the system's error text of the first write, seek or close of the
    /// file that failed, or the reason its commit gave; empty while nothing has failed.
    const std::string& WriteFailure() const { return m_writeFailure; }
    /// Reports a failed write through PvWarning: the message printf-style, then the reason of
    /// the failure (WithReason).
    void WarnWriteFailed(const char* context, const char* format, ...) const
        __attribute__((format(printf, 3, 4)));

    /// Size of the open file in bytes (0 when unknown).
    std::uint64_t FileSize() const;
    /// Current position in the open file.
    std::uint64_t Tell() const;
    /// Bytes from the current position to the end of the file.
    std::uint64_t BytesLeft() const;

    /// Little- and big-endian field readers; false when the file ended first.
    bool ReadLE16(std::uint16_t& value);
    bool ReadLE32(std::uint32_t& value);
    bool ReadBE16(std::uint16_t& value);
    bool ReadBE32(std::uint32_t& value);
    /// Little-endian field writers; false once a write has failed.
    bool WriteLE16(std::uint16_t value);
    bool WriteLE32(std::uint32_t value);

    /// The name given to Open; the empty text when there is none.
    const std::string& FileName() const { return fileName; }
    /// The path actually being written (the temporary file), for libraries that open by name;
    /// the target itself when it is written in place, empty when nothing is being written.
    std::string WritePath() const;

protected:
    /// The checks a writer makes first: the file is open ("%s -- File is not opened!") and the
    /// image valid ("%s -- Image buffer not available!"); false after the warning.
    bool ReadyToWrite(const PvImageBase& image, const char* context) const;
    /// The stdio handle of the open file (null when closed), for libraries that take one.
    std::FILE* Handle() const { return m_file; }
    /// The next `bytes` bytes of a regular file open for reading, as a buffer over the file's
    /// own cached pages (PvMapFile), the position moved past them: for samples stored as the
    /// image holds them, which the run will only read. Null, the position unchanged, when the
    /// file cannot be mapped.
    unsigned char* MapBytes(std::size_t bytes);
    /// Opens for writing through platform::SafeSaveFile: a temporary file beside the target
    /// (the file a link names), or the target itself when it is a pipe or device; false with
    /// the reason kept for WriteOpenFailure.
    bool OpenForWriting(const std::string& requested);

    const bool hostLittleEndian;
    bool swapBytes = false;
    int headerWidth = 0, headerHeight = 0, headerDepth = 0, headerVolumes = 1;
    std::string fileName;

private:
    /// Keeps the system error `code` (EIO for none) as the reason of the write's failure,
    /// unless an earlier failure was kept.
    void KeepWriteFailure(int code);

    std::FILE* m_file = nullptr;
    std::unique_ptr<platform::SafeSaveFile> m_save; // while writing: owns m_file
    std::string m_openFailure;
    std::string m_writeFailure; // the first failure of the write under way
    bool m_closeFailed = false;
};

/// A format whose library reads a stdio handle (PNG, JPEG) or its descriptor (TIFF): the same
/// primitives, with the handle exposed to the format. Their writers go through WriteBytes and
/// Seek all the same, which keep the reason of a failure.
class PvStdioImageFile : public PvImageFile {
public:
    /// The stdio handle of the open file, null when closed.
    std::FILE* file() const { return Handle(); }
};

/// The message of a failed write: text, then " (REASON)" when the reason is known, so that a
/// full disk reads "... -- Error occurs when writing! (No space left on device)".
std::string WithReason(std::string text, const std::string& reason);

/// Writes the voxels of the image's ROI row by row; false when the file is not open or the
/// image is not valid. With swap, 2- and 4-byte voxels are byte-reversed on the way out.
/// Write failures show in the file's Failed state.
bool WriteRawPixels(const PvImageBase& image, PvImageFile& file, bool swap);

/// The 8-bit image a writer of an 8-bit format stores: the image itself when its elements are
/// 8-bit and convert is false, else a new 8-bit copy of its ROI (gray or colour as the image)
/// mapped onto 0..255, which holder keeps. Writers read the result's ROI rows.
const PvImageBase& EightBitSource(const PvImageBase& image, bool convert,
                                  std::unique_ptr<PvImageBase>& holder);

/// The image a writer of a format that keeps the pixel type stores: the image itself, or with
/// convert a new copy of its ROI of the same pixel code mapped onto 0..TypeMax, which holder
/// keeps. Writers read the result's ROI rows.
const PvImageBase& TypedSource(const PvImageBase& image, bool convert,
                               std::unique_ptr<PvImageBase>& holder);

/// True when decodedBytes can come out of fileBytes of data whose coding expands each byte
/// into at most maxRatio bytes: the check a reader of a compressed format makes on declared
/// dimensions before it allocates for them.
bool FitsCompressedData(std::uint64_t decodedBytes, std::uint64_t fileBytes,
                        std::uint64_t maxRatio);

/// Reverse the byte order of each of count consecutive 2-, 4- or 8-byte items in place;
/// a count of 0 or less does nothing.
void SwapByteOrder16(void* data, std::int64_t count);
void SwapByteOrder32(void* data, std::int64_t count);
void SwapByteOrder64(void* data, std::int64_t count);

} // namespace pixvat
