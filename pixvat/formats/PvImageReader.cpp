// PvImageReader and the one table through which every format class is found by its code.
#include "pixvat/formats/PvImageReader.h"

#include "pixvat/formats/PvBMPImage.h"
#include "pixvat/formats/PvGIFImage.h"
#include "pixvat/formats/PvImageFormat.h"
#include "pixvat/formats/PvJPEGImage.h"
#include "pixvat/formats/PvPGMImage.h"
#include "pixvat/formats/PvPNGImage.h"
#include "pixvat/formats/PvTIFFImage.h"
#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"

namespace pixvat {

namespace {

using FileFactory = std::unique_ptr<PvImageFile> (*)();

struct FormatEntry {
    int code;
    FileFactory create; ///< null: the format is not built into this version yet
    bool read;
    bool write;
};

template <class T>
std::unique_ptr<PvImageFile> Make() {
    return std::make_unique<T>();
}

// Every format, by code. A format that is still to come has no factory: reading or writing it
// is refused with a message, and the driver refuses such a run before it reads anything.
const FormatEntry kFormats[] = {
    {kFormatBMP, &Make<PvBMPImage>, true, true},
    {kFormatPGM, &Make<PvPGMImage>, true, true},
    {kFormatPPM, &Make<PvPGMImage>, true, true},
    {kFormatGIF, &Make<PvGIFImage>, true, true},
    {kFormatJPEG, &Make<PvJPEGImage>, true, true},
    {kFormatPNG, &Make<PvPNGImage>, true, true},
    {kFormatPS, nullptr, true, true},
    {kFormatAVI, nullptr, false, true},
    {kFormatMIT, nullptr, true, true},
    {kFormatTIFF, &Make<PvTIFFImage>, true, true},
    {kFormatAnalyze, nullptr, true, true},
    {kFormatRAW, nullptr, true, true},
    {kFormatTXT, nullptr, true, true},
};

const FormatEntry* FindFormat(int code) {
    for (const auto& entry : kFormats)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// Makes the format object for a code, or warns and gives null.
std::unique_ptr<PvImageFile> CreateFormat(const PvImageReader& reader, bool forWriting) {
    const FormatEntry* entry = FindFormat(reader.format);
    if (!entry) {
        PvWarning("ImageReader", "%s -- Unknown Image Format!", reader.fileName.c_str());
        return nullptr;
    }
    if (!entry->create) {
        PvWarning("ImageReader", "%s -- The %s format is not available in this version yet!",
                  reader.fileName.c_str(), std::string(FormatName(reader.format)).c_str());
        return nullptr;
    }
    auto file = entry->create();
    file->SetOptions(reader, forWriting);
    return file;
}

} // namespace

bool FormatCanRead(int code) {
    const FormatEntry* entry = FindFormat(code);
    return entry && entry->create && entry->read;
}

bool FormatCanWrite(int code) {
    const FormatEntry* entry = FindFormat(code);
    return entry && entry->create && entry->write;
}

PvImageReader::PvImageReader(const std::string& name, const char* extension)
    : fileName(name), format(DetectImageFormat(name, extension)) {}

int PvImageReader::SetFile(const std::string& name, const char* extension) {
    fileName = name;
    format = DetectImageFormat(name, extension);
    return format;
}

int PvImageReader::SetFile(const std::string& name, int code) {
    if (code == 0)
        code = DetectImageFormat(name);
    format = code;
    fileName = name;
    return format;
}

std::unique_ptr<PvImageBase> PvImageReader::ReadFile() const {
    if (format == 0)
        return nullptr; // detection has already warned
    if (format == kFormatAVI) {
        PvWarning("PvImageReader::ReadFile", "AVI format can only be written!");
        return nullptr;
    }
    if (format == kFormatRAW && (rawWidth == 0 || rawHeight == 0)) {
        PvWarning("PvImageReader::ReadFile", "Please specify the dimension of RAW image first!");
        return nullptr;
    }
    auto file = CreateFormat(*this, false);
    if (!file)
        return nullptr;
    if (!file->Open(fileName, true)) {
        PvWarning("PvImageReader::ReadFile", "Can not open file %s!", fileName.c_str());
        return nullptr;
    }
    return file->Read();
}

bool PvImageReader::WriteFile(PvImageBase& image, bool convert) const {
    auto file = CreateFormat(*this, true);
    if (!file)
        return false;
    if (!file->Open(fileName, false)) {
        PvWarning("PvImageReader::ReadFile", "Can not open file %s!", fileName.c_str());
        return false;
    }
    const bool written = file->Write(image, convert);
    return file->FinishWrite(written);
}

} // namespace pixvat
