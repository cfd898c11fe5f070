// Encapsulated PostScript writer and reader.
//
// The file is EPSF 3.0 at language level 1: a comment header, a scale to the image size and an
// image (gray) or colorimage (colour) operator reading hexadecimal data from the file itself,
// 35 gray voxels or 11 colour pixels to a line. Colour files carry a procedure that emulates
// colorimage with image on interpreters that lack it. The reader takes the size from the line
// after the "/scanLine" or "/line" string definition and decodes the hexadecimal data after
// the operator line.
#include "pixvat/formats/PvPSImage.h"

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace pixvat {

namespace {

// Held to 27 characters: the %%Creator text.
constexpr const char* kCreator = "Pitchwright team's PIXVAT 3";

// Emulates colorimage with image on level 1 interpreters that lack it (tabs are part of it).
constexpr const char* kColorImageProc = "/bwproc {\n"
                                        "    rgbproc\n"
                                        "    dup length 3 idiv string 0 3 0\n"
                                        "    5 -1 roll {\n"
                                        "\tadd 2 1 roll 1 sub dup 0 eq {\n"
                                        "\t    pop 3 idiv\n"
                                        "\t    3 -1 roll\n"
                                        "\t    dup 4 -1 roll\n"
                                        "\t    dup 3 1 roll\n"
                                        "\t    5 -1 roll put\n"
                                        "\t    1 add 3 0\n"
                                        "\t} { 2 1 roll } ifelse\n"
                                        "    } forall\n"
                                        "    pop pop pop\n"
                                        "} def\n"
                                        "/colorimage where {pop} {\n"
                                        "    /colorimage {pop pop /rgbproc exch def {bwproc} "
                                        "image} bind def\n"
                                        "} ifelse\n";

constexpr char kHex[] = "0123456789abcdef";

// A number in the stream's default form (six significant digits, no point for whole numbers).
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

void AppendHex(std::string& out, unsigned char byte) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool PvPSImage::Open(const std::string& name, bool forReading) {
    return OpenText(name, forReading);
}

bool PvPSImage::Write(PvImageBase& image, bool convert) {
    const char* name = fileName.c_str();
    if (!ReadyToWrite(image, "PSWriter"))
        return false;
    std::unique_ptr<PvImageBase> holder;
    const PvImageBase& source = EightBitSource(image, convert, holder);
    const bool colour = PvIsColourCode(int(source.pixelCode));
    const std::string w = Number(source.roiWidth), h = Number(source.roiHeight);

    std::string out = "%!PS-Adobe-3.0 EPSF-3.0\n";
    out += std::string("%%Creator: ") + kCreator + "\n";
    out += "%%Title: " + fileName + "\n";
    const std::time_t now = std::time(nullptr);
    char date[64] = "\n";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y\n", local);
    out += std::string("%%CreationDate: ") + date;
    out += "%%DocumentData: Clean7Bit\n";
    out += "%%Origin: 0 0\n";
    // The bounding box is in whole numbers for any size (the other lines keep the short form).
    out += "%%BoundingBox: 0 0 " + std::to_string(source.roiWidth) + " " +
           std::to_string(source.roiHeight) + "\n";
    out += "%%LanguageLevel: 1\n";
    out += "%%Pages: (atend)\n%%EndComments\n%%BeginSetup\n%%EndSetup\n%%Page: 0 0\n";
    out += "gsave\n100 dict begin\n";
    out += w + " " + h + " scale\n";
    const std::string matrix = "[" + w + " 0 0 -" + h + " 0 " + h + "]\n";
    if (!colour) {
        out += "%%ImageData: " + w + " " + h + " 8 1 0 1 2 \"image\"\n";
        out += "/scanLine " + std::to_string(source.roiRowBytes) + " string def\n";
        out += w + " " + h + " 8\n" + matrix;
        out += "{currentfile scanLine readhexstring pop} bind\nimage\n";
    } else {
        out += kColorImageProc;
        out += "%%ImageData: " + w + " " + h + " 8 3 0 1 2 \"false 3 colorimage\"\n";
        out += "/line " + std::to_string(3 * std::size_t(source.roiWidth)) + " string def\n";
        out += w + " " + h + " 8\n" + matrix;
        out += "{currentfile line readhexstring pop} bind\nfalse 3 colorimage\n";
    }

    // Gray: every ROI voxel in iterator order, 35 to a line; colour: the first ROI slice, 11
    // pixels to a line. Row ends do not break lines.
    const std::size_t perLine = colour ? 11 : 35;
    const std::size_t bytesPerItem = colour ? 3 : 1;
    std::size_t written = 0;
    PvSpanCursor cursor(source);
    PvSpan span;
    const std::size_t limit = colour ? source.roiSliceVoxels : source.roiVoxels;
    while (written < limit && cursor.Next(span)) {
        const std::size_t n = std::min(span.voxels, limit - written);
        for (std::size_t i = 0; i < n; ++i, ++written) {
            if (written > 0 && written % perLine == 0)
                out += '\n';
            for (std::size_t b = 0; b < bytesPerItem; ++b)
                AppendHex(out, span.begin[i * bytesPerItem + b]);
        }
        if (out.size() >= (1u << 20)) {
            WriteBytes(out.data(), out.size());
            out.clear();
        }
    }
    out += "\nend\ngrestore\nshowpage\n%%Trailer\n%%Pages: 0\n%%EOF\n";
    WriteBytes(out.data(), out.size());
    if (Failed()) {
        WarnWriteFailed("PSWriter", "%s -- Error occurs when writing!", name);
        return false;
    }
    return true;
}

std::unique_ptr<PvImageBase> PvPSImage::Read() {
    const char* name = fileName.c_str();
    if (!IsOpen()) {
        PvWarning("PSReader", "%s -- File is not opened!", name);
        return nullptr;
    }
    // The text is read whole: a documented cap keeps a huge file from filling the memory.
    if (FileSize() > kMaxTextImageSize) {
        PvWarning("PSReader", "%s -- File too large for an EPS image!", name);
        return nullptr;
    }
    std::string text(FileSize(), '\0');
    text.resize(ReadBytes(text.data(), text.size()));
    const std::string_view all(text);

    // Find the string definition that tells gray from colour.
    std::size_t at = 0;
    bool found = false, colour = false;
    while (at < all.size()) {
        const std::string_view line = all.substr(at, all.find('\n', at) - at);
        if (line.starts_with("/scanLine") || line.starts_with("/line")) {
            found = true;
            colour = line.starts_with("/line");
            at += line.size() + 1;
            break;
        }
        at += line.size() + 1;
    }
    // Width, height and bits: three decimal numbers after it.
    long long numbers[3] = {0, 0, 0};
    for (auto& n : numbers) {
        while (found && at < all.size() && IsSpace(all[at]))
            ++at;
        const auto [next, ec] =
            std::from_chars(all.data() + std::min(at, all.size()), all.data() + all.size(), n);
        found = found && ec == std::errc();
        at = static_cast<std::size_t>(next - all.data());
    }
    const long long width = numbers[0], height = numbers[1];
    std::size_t voxels = 0, bytes = 0;
    found = found && numbers[2] == 8 && width >= 1 && height >= 1 && width <= UINT32_MAX &&
            height <= UINT32_MAX && PvCheckedMul(std::size_t(width), std::size_t(height), voxels) &&
            PvCheckedMul(voxels, colour ? 3 : 1, bytes);
    // Skip the rest of the size line, the matrix, the procedure and the operator lines.
    for (int line = 0; found && line < 4; ++line) {
        const std::size_t end = all.find('\n', at);
        found = end != std::string_view::npos;
        at = end + 1;
    }
    // Two digits for every byte must follow before anything is allocated: the image is half the
    // text at most, far within the read budget of the compressed formats (PvReadBudget).
    if (!found || (all.size() - at) / 2 < bytes) {
        PvWarning("PSReader", "%s -- Not a valid PS file!", name);
        return nullptr;
    }
    auto image = PvCreateImage(colour ? 321 : 65);
    image->Allocate(unsigned(width), unsigned(height), 1);
    for (std::size_t i = 0; i < bytes; ++i) {
        int digits[2];
        for (int& d : digits) {
            while (at < all.size() && IsSpace(all[at]))
                ++at;
            d = at < all.size() ? HexValue(all[at++]) : -1;
            if (d < 0) {
                // Data that ends early or holds other characters is refused, not padded.
                PvWarning("PSReader", "%s -- Not a valid PS file!", name);
                return nullptr;
            }
        }
        image->data[i] = static_cast<unsigned char>(digits[0] << 4 | digits[1]);
    }
    return image;
}

} // namespace pixvat
