// Format codes and the extension rule by which a file name selects a format.
#include "pixvat/formats/PvImageFormat.h"

#include "pixvat/image/PvDiagnostics.h"

#include <array>
#include <cctype>

namespace pixvat {

namespace {

// One row of the extension lookup: text is compared with the upper-cased extension, and several
// rows may give the same code (HDR and IMG both give Analyze, TIF and TIFF both give TIFF).
struct ExtensionEntry {
    std::string_view text;
    int code;
};

// Compared in this order; "JPEG" is deliberately absent, as it always was.
constexpr std::array<ExtensionEntry, 16> kExtensions{{
    {"BMP", kFormatBMP},
    {"PGM", kFormatPGM},
    {"PPM", kFormatPPM},
    {"GIF", kFormatGIF},
    {"MIT", kFormatMIT},
    {"HDR", kFormatAnalyze},
    {"IMG", kFormatAnalyze},
    {"TIF", kFormatTIFF},
    {"TIFF", kFormatTIFF},
    {"JPG", kFormatJPEG},
    {"PNG", kFormatPNG},
    {"PS", kFormatPS},
    {"EPS", kFormatPS},
    {"TXT", kFormatTXT},
    {"RAW", kFormatRAW},
    {"AVI", kFormatAVI},
}};

struct FormatInfo {
    int code;
    std::string_view extension;
    std::string_view name;
};

// One row per format code, giving the lower-case extension put on output files and the name used
// in messages; a format reached by several extensions writes only the one listed here, so Analyze
// output gets "hdr" though "IMG" also selects it.
constexpr std::array<FormatInfo, 13> kFormatInfo{{
    {kFormatBMP, "bmp", "BMP"},
    {kFormatPGM, "pgm", "PGM"},
    {kFormatPPM, "ppm", "PPM"},
    {kFormatGIF, "gif", "GIF"},
    {kFormatJPEG, "jpg", "JPEG"},
    {kFormatPNG, "png", "PNG"},
    {kFormatPS, "ps", "PostScript"},
    {kFormatAVI, "avi", "AVI"},
    {kFormatMIT, "mit", "MIT"},
    {kFormatTIFF, "tif", "TIFF"},
    {kFormatAnalyze, "hdr", "Analyze"},
    {kFormatRAW, "raw", "RAW"},
    {kFormatTXT, "txt", "TXT"},
}};

// Linear search over the rows; a code with no row, such as 0 or 6, gives null, which the callers
// turn into an empty extension or "unknown".
const FormatInfo* FindInfo(int code) {
    for (const auto& info : kFormatInfo)
        if (info.code == code)
            return &info;
    return nullptr;
}

// Only the first five characters take part, upper-cased; longer extensions then match nothing.
std::string UpperFive(std::string_view text) {
    // substr clamps to the text's length, so shorter extensions pass whole; "tiffany" becomes
    // "TIFFA", which no row holds.
    std::string upper(text.substr(0, 5));
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

} // namespace

std::string_view FormatExtension(int code) {
    const FormatInfo* info = FindInfo(code);
    return info ? info->extension : std::string_view();
}

std::string_view FormatName(int code) {
    const FormatInfo* info = FindInfo(code);
    return info ? info->name : std::string_view("unknown");
}

int FormatCodeForExtension(std::string_view extension) {
    // For example "jpg" becomes "JPG" and gives kFormatJPEG, while "jpeg" becomes "JPEG", which is
    // not in the table, so it gives kFormatUnknown.
    const std::string upper = UpperFive(extension);
    for (const auto& entry : kExtensions)
        if (upper == entry.text)
            return entry.code;
    return kFormatUnknown;
}

int DetectImageFormat(std::string_view name, const char* extension) {
    std::string_view ext;
    if (extension) {
        ext = extension;
    } else {
        // The last dot is taken, so "scan.tar.pgm" gives "pgm"; a name ending in a dot gives an
        // empty extension, which is warned as unknown.
        const auto dot = name.rfind('.');
        if (dot == std::string_view::npos)
            return kFormatUnknown;
        ext = name.substr(dot + 1);
    }
    const int code = FormatCodeForExtension(ext);
    if (code == kFormatUnknown) {
        // Copied into a std::string because a string_view need not end in a null character, and %s
        // needs one.
        const std::string fileName(name);
        PvWarning("ImageReader", "%s -- Unknown Image Format %s!", fileName.c_str(),
                  UpperFive(ext).c_str());
    }
    return code;
}

} // namespace pixvat
