// PvImageReader and the one table through which every format class is found by its code.
#include "pixvat/formats/PvImageReader.h"

#include "pixvat/formats/PvAVIWriter.h"
#include "pixvat/formats/PvAVWImage.h"
#include "pixvat/formats/PvBMPImage.h"
#include "pixvat/formats/PvGIFImage.h"
#include "pixvat/formats/PvImageFormat.h"
#include "pixvat/formats/PvJPEGImage.h"
#include "pixvat/formats/PvMITImage.h"
#include "pixvat/formats/PvPGMImage.h"
#include "pixvat/formats/PvPNGImage.h"
#include "pixvat/formats/PvPSImage.h"
#include "pixvat/formats/PvRAWImage.h"
#include "pixvat/formats/PvTIFFImage.h"
#include "pixvat/formats/PvTXTImage.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "platform/SafeSave.h"

namespace pixvat {

namespace {

using FileFactory = std::unique_ptr<PvImageFile> (*)();

// One format's row: read and write answer FormatCanRead and FormatCanWrite, and create makes the
// format object.
struct FormatEntry {
    int code;
    FileFactory create; ///< null for AVI, which WriteFile hands to WriteAVI
    bool read;
    bool write;
};

// One instantiation per format class, so the table can hold plain function pointers.
template <class T>
std::unique_ptr<PvImageFile> Make() {
    return std::make_unique<T>();
}

// Every format, by code.
const FormatEntry kFormats[] = {
    {kFormatBMP, &Make<PvBMPImage>, true, true},     {kFormatPGM, &Make<PvPGMImage>, true, true},
    {kFormatPPM, &Make<PvPGMImage>, true, true},     {kFormatGIF, &Make<PvGIFImage>, true, true},
    {kFormatJPEG, &Make<PvJPEGImage>, true, true},   {kFormatPNG, &Make<PvPNGImage>, true, true},
    {kFormatPS, &Make<PvPSImage>, true, true},       {kFormatAVI, nullptr, false, true},
    {kFormatMIT, &Make<PvMITImage>, true, true},     {kFormatTIFF, &Make<PvTIFFImage>, true, true},
    {kFormatAnalyze, &Make<PvAVWImage>, true, true}, {kFormatRAW, &Make<PvRAWImage>, true, true},
    {kFormatTXT, &Make<PvTXTImage>, true, true},
};

// Linear search over the table; a code not in it gives null, so FormatCanRead and FormatCanWrite
// return false and CreateFormat warns.
const FormatEntry* FindFormat(int code) {
    for (const auto& entry : kFormats)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// Makes the format object for a code, or warns and gives null.
std::unique_ptr<PvImageFile> CreateFormat(const PvImageReader& reader, bool forWriting) {
    // Both a missing row and a null factory (AVI) end in the same warning. ReadFile stops format 0
    // and AVI before this point, but a write with format 0 reaches here and is warned.
    const FormatEntry* entry = FindFormat(reader.format);
    if (!entry || !entry->create) {
        PvWarning("ImageReader", "%s -- Unknown Image Format!", reader.fileName.c_str());
        return nullptr;
    }
    auto file = entry->create();
    // Options are handed over before Open, as the format classes take them.
    file->SetOptions(reader, forWriting);
    return file;
}

// Makes the format object for writing and opens its file; null after a warning.
std::unique_ptr<PvImageFile> OpenForWrite(const PvImageReader& reader) {
    auto file = CreateFormat(reader, true);
    if (!file)
        return nullptr;
    // Opening for writing makes the temporary file beside the target; WriteOpenFailure holds the
    // reason when that fails.
    if (!file->Open(reader.fileName, false)) {
        const std::string& why = file->WriteOpenFailure();
        if (reader.format == kFormatAnalyze) // the pair reports which of its files failed
            return nullptr;
        // With no reason kept, the message leaves out the parenthesised text.
        if (why.empty())
            PvWarning("PvImageReader::ReadFile", "Can not open file %s!", reader.fileName.c_str());
        else
            PvWarning("PvImageReader::ReadFile", "Can not open file %s! (%s)",
                      reader.fileName.c_str(), why.c_str());
        return nullptr;
    }
    return file;
}

} // namespace

// AVI has read false and write true, so it answers false here and true in FormatCanWrite.
bool FormatCanRead(int code) {
    const FormatEntry* entry = FindFormat(code);
    return entry && entry->read;
}

bool FormatCanWrite(int code) {
    const FormatEntry* entry = FindFormat(code);
    return entry && entry->write;
}

PvImageReader::PvImageReader(const std::string& name, const char* extension)
    : fileName(name), format(DetectImageFormat(name, extension)) {}

int PvImageReader::SetFile(const std::string& name, const char* extension) {
    fileName = name;
    format = DetectImageFormat(name, extension);
    return format;
}

// A nonzero code is taken as given, without checking that the table holds it.
int PvImageReader::SetFile(const std::string& name, int code) {
    if (code == 0)
        code = DetectImageFormat(name);
    format = code;
    fileName = name;
    return format;
}

// Cleared first, so every early return below leaves 0 in fileBytes.
std::unique_ptr<PvImageBase> PvImageReader::ReadFile(std::uint64_t* fileBytes) const {
    if (fileBytes)
        *fileBytes = 0;
    if (format == 0)
        return nullptr; // detection has already warned
    if (format == kFormatAVI) {
        PvWarning("PvImageReader::ReadFile", "AVI format can only be written!");
        return nullptr;
    }
    // Only width and height are checked; rawDepth already defaults to 1.
    if (format == kFormatRAW && (rawWidth == 0 || rawHeight == 0)) {
        PvWarning("PvImageReader::ReadFile", "Please specify the dimension of RAW image first!");
        return nullptr;
    }
    auto file = CreateFormat(*this, false);
    if (!file)
        return nullptr;
    if (!file->Open(fileName, true)) {
        if (format != kFormatAnalyze) // the pair reports which of its files failed
            PvWarning("PvImageReader::ReadFile", "Can not open file %s!", fileName.c_str());
        return nullptr;
    }
    // Measured once the file is open and before Read, so it is the size of the file the pixels
    // come from.
    if (fileBytes)
        *fileBytes = file->FileSize();
    return file->Read();
}

// A failed Write still goes through FinishWrite, so the temporary file is removed and the target
// stays as it was.
bool PvImageReader::WriteFile(PvImageBase& image, bool convert) const {
    if (format == kFormatAVI)
        return WriteAVI(fileName, image, aviFrameRate);
    auto file = OpenForWrite(*this);
    if (!file)
        return false;
    const bool written = file->Write(image, convert);
    return file->FinishWrite(written);
}

// For AVI, the returned pointer is whatever WriteAVI left in file; its boolean result is not used.
std::unique_ptr<PvImageFile> PvImageReader::WriteStaged(PvImageBase& image, bool convert) const {
    std::unique_ptr<PvImageFile> file;
    if (format == kFormatAVI) {
        WriteAVI(fileName, image, aviFrameRate, &file);
        return file;
    }
    file = OpenForWrite(*this);
    if (!file)
        return nullptr;
    const bool written = file->Write(image, convert);
    // When CloseStaged fails, the format object is destroyed here and null is returned.
    if (!file->CloseStaged(written))
        return nullptr;
    return file;
}

PvWriteSet::PvWriteSet() : m_set(std::make_unique<platform::SafeSaveSet>()) {}
PvWriteSet::~PvWriteSet() = default;

// A failed WriteStaged returns false without calling StageInto; on success StageInto adds the
// file's name to m_names at its number in the set.
bool PvWriteSet::Add(const PvImageReader& writer, PvImageBase& image, bool convert) {
    auto file = writer.WriteStaged(image, convert);
    return file && file->StageInto(*m_set, m_names);
}

// On failure, commit reports the number of the file that failed; the guard gives an empty name
// when that number lies outside m_names. m_names is cleared whether or not the commit succeeded.
bool PvWriteSet::Commit() {
    std::string why;
    std::size_t failed = 0;
    const bool done = m_set->commit(&why, &failed);
    if (!done)
        PvWarning("PvImageReader::WriteFile", "%s -- Can not replace the file (%s)!",
                  failed < m_names.size() ? m_names[failed].c_str() : "", why.c_str());
    m_names.clear();
    return done;
}

} // namespace pixvat
