// Image file format codes, their extensions, and the choice of a format from a file name.
#pragma once

#include <string>
#include <string_view>

namespace pixvat {

/// Format codes shared by the command line, the driver and the file framework (0 = unknown).
enum PvFormatCode : int {
    kFormatUnknown = 0,
    kFormatBMP = 1,
    kFormatPGM = 2,
    kFormatPPM = 3,
    kFormatGIF = 4,
    kFormatJPEG = 5,
    kFormatPNG = 7,
    kFormatPS = 10,
    kFormatAVI = 20,
    kFormatMIT = 100,
    kFormatTIFF = 150,
    kFormatAnalyze = 200,
    kFormatRAW = 300,
    kFormatTXT = 400,
};

/// Formats below this code hold 8-bit images; the driver converts other images before writing.
constexpr int kFirstTypedFormat = 100;

/// The extension pixvat gives an output file of a format ("bmp", "hdr", ...); empty for a code
/// that is not a format.
std::string_view FormatExtension(int code);

/// Short upper-case name of a format for messages ("BMP", "Analyze"); "unknown" otherwise.
std::string_view FormatName(int code);

/// The code for an extension (without the dot), compared after upper-casing at most five
/// characters; 0 when it names no format. Reports nothing.
int FormatCodeForExtension(std::string_view extension);

/// The code for the extension given, or for the text after the last '.' of the name when the
/// extension is null. A name without '.' gives 0 silently; an unknown extension gives 0 after a
/// warning naming it.
int DetectImageFormat(std::string_view name, const char* extension = nullptr);

} // namespace pixvat
