// TXT reader and writer.
//
// Layout, one item per line: the colour flag (1 colour, 0 gray); the type (0 for 8-bit
// elements, 2 for float and double, 1 for the other integers); width, tab, height, tab, depth;
// then one voxel per line, x fastest, a colour voxel as red, blank, green, blank, blue.
// Numbers are read separated by any white space and printed in the "C" form whatever the
// locale.
#include "pixvat/formats/PvTXTImage.h"

#include "pixvat/image/PvDiagnostics.h"
#include "pixvat/image/PvImageBase.h"
#include "pixvat/ops/PvImageFactory.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

namespace pixvat {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Numbers one after another from text held in memory.
class NumberScanner {
public:
    NumberScanner(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    bool Integer(long long& value) {
        SkipSpace();
        const char* at = m_at;
        if (at < m_end && *at == '+')
            ++at;
        const auto [next, ec] = std::from_chars(at, m_end, value);
        return Took(next, ec);
    }

    bool Float(float& value) {
        SkipSpace();
        const char* at = m_at;
        if (at < m_end && *at == '+')
            ++at;
        const auto [next, ec] = std::from_chars(at, m_end, value);
        // Values beyond a float's range read as infinities, as a C++ stream would clamp them.
        if (ec == std::errc::result_out_of_range) {
            double wide = 0;
            std::from_chars(at, m_end, wide);
            value = static_cast<float>(wide);
            return Took(next, std::errc());
        }
        return Took(next, ec);
    }

    /// Bytes not read yet.
    std::size_t Left() const { return static_cast<std::size_t>(m_end - m_at); }

private:
    void SkipSpace() {
        while (m_at < m_end && IsSpace(*m_at))
            ++m_at;
    }
    bool Took(const char* next, std::errc ec) {
        // A number must end at white space or at the end of the text ("12abc" is no number).
        if (ec != std::errc() || (next < m_end && !IsSpace(*next)))
            return false;
        m_at = next;
        return true;
    }

    const char* m_at;
    const char* m_end;
};

// Reads count voxels of C components (element type E) from the scanner, keeping the low bits
// of integers.
template <typename E, int C>
bool ReadVoxels(NumberScanner& scan, unsigned char* out, std::size_t count) {
    E* dst = reinterpret_cast<E*>(out);
    for (std::size_t i = 0; i < count * C; ++i) {
        if constexpr (std::is_floating_point_v<E>) {
            if (!scan.Float(dst[i]))
                return false;
        } else {
            long long v = 0;
            if (!scan.Integer(v))
                return false;
            dst[i] = static_cast<E>(static_cast<std::make_unsigned_t<E>>(v));
        }
    }
    return true;
}

void AppendInteger(std::string& out, long long value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

template <typename E, int C>
void AppendVoxels(std::string& out, const unsigned char* begin, std::size_t voxels) {
    const E* v = reinterpret_cast<const E*>(begin);
    for (std::size_t i = 0; i < voxels; ++i) {
        for (int c = 0; c < C; ++c) {
            if (c > 0)
                out += ' ';
            if constexpr (std::is_floating_point_v<E>)
                AppendFloatText(out, v[i * C + c]);
            else
                AppendInteger(out, v[i * C + c]);
        }
        out += '\n';
    }
}

// The writer's handling by pixel code; false for codes it does not write.
bool AppendSpan(std::string& out, int code, const unsigned char* begin, std::size_t voxels) {
    switch (code) {
    case 65:
        AppendVoxels<unsigned char, 1>(out, begin, voxels);
        return true;
    case 2:
        AppendVoxels<short, 1>(out, begin, voxels);
        return true;
    case 5:
        AppendVoxels<float, 1>(out, begin, voxels);
        return true;
    case 321:
        AppendVoxels<unsigned char, 3>(out, begin, voxels);
        return true;
    case 258:
        AppendVoxels<short, 3>(out, begin, voxels);
        return true;
    case 261:
        AppendVoxels<float, 3>(out, begin, voxels);
        return true;
    default:
        return false;
    }
}

} // namespace

void AppendFloatText(std::string& out, float value) {
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    float back = 0;
    const auto parsed = std::from_chars(text, end, back);
    const bool exact =
        parsed.ec == std::errc() && (back == value || (std::isnan(back) && std::isnan(value)));
    if (!exact)
        end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

bool PvTXTImage::Open(const std::string& name, bool forReading) {
    return OpenText(name, forReading);
}

std::unique_ptr<PvImageBase> PvTXTImage::Read() {
    const char* name = fileName.c_str();
    if (!IsOpen()) {
        PvWarning("TXTReader", "%s -- File is not opened!", name);
        return nullptr;
    }
    // The text is read whole: a documented cap keeps a huge file from filling the memory.
    if (FileSize() > kMaxTextImageSize) {
        PvWarning("TXTReader", "%s -- File too large for a TXT image!", name);
        return nullptr;
    }
    std::string text(FileSize(), '\0');
    text.resize(ReadBytes(text.data(), text.size()));
    NumberScanner scan(text.data(), text.data() + text.size());

    long long colourFlag = 0, type = 0, w = 0, h = 0, d = 0;
    if (!(scan.Integer(colourFlag) && scan.Integer(type) && scan.Integer(w) && scan.Integer(h) &&
          scan.Integer(d)))
        w = h = d = 0; // a header that cannot be read shows as an empty size
    const auto dim = [](long long v) { return v < 0 || v > UINT32_MAX ? 0 : v; };
    w = dim(w), h = dim(h), d = dim(d);
    if (w == 0 || h == 0 || d == 0) {
        PvWarning("TXTReader", "%s -- Not a valid TXT image! (imagesize %lld x %lld x %lld)", name,
                  w, h, d);
        return nullptr;
    }
    if (type < 0 || type > 2) {
        PvWarning("TXTReader", "%s -- Pixel type %lld is not supported!", name, type);
        return nullptr;
    }
    const bool colour = colourFlag != 0;
    static constexpr int kCodes[3][2] = {{65, 321}, {2, 258}, {5, 261}};
    const int code = kCodes[type][colour ? 1 : 0];

    // Every number takes a character and a separator (the last one may lack it): the text must
    // be able to hold the voxels before anything is allocated for them. The image is then at
    // most two bytes for each character (a float of four bytes a number), which with the text
    // stays far within the read budget of the compressed formats (PvReadBudget).
    std::size_t voxels = 0, numbers = 0;
    if (!PvCheckedMul(std::size_t(w), std::size_t(h), voxels) ||
        !PvCheckedMul(voxels, std::size_t(d), voxels) ||
        !PvCheckedMul(voxels, colour ? 3 : 1, numbers) || numbers > (scan.Left() + 1) / 2) {
        PvWarning("TXTReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    auto image = PvCreateImage(code);
    image->Allocate(unsigned(w), unsigned(h), unsigned(d));
    bool ok = false;
    switch (code) {
    case 65:
        ok = ReadVoxels<unsigned char, 1>(scan, image->data, voxels);
        break;
    case 2:
        ok = ReadVoxels<short, 1>(scan, image->data, voxels);
        break;
    case 5:
        ok = ReadVoxels<float, 1>(scan, image->data, voxels);
        break;
    case 321:
        ok = ReadVoxels<unsigned char, 3>(scan, image->data, voxels);
        break;
    case 258:
        ok = ReadVoxels<short, 3>(scan, image->data, voxels);
        break;
    default:
        ok = ReadVoxels<float, 3>(scan, image->data, voxels);
        break;
    }
    if (!ok) {
        PvWarning("TXTReader", "%s -- Error occurs when reading!", name);
        return nullptr;
    }
    return image;
}

bool PvTXTImage::Write(PvImageBase& image, bool convert) {
    const char* name = fileName.c_str();
    if (!ReadyToWrite(image, "TXTWriter"))
        return false;
    const int code = int(image.pixelCode);
    std::string text;
    if (!AppendSpan(text, code, nullptr, 0)) {
        // Refused before anything is written, so no header-only file is left behind.
        std::cout << "Not supported pixel type!" << std::endl;
        return false;
    }

    const int kind = PvElementKind(code);
    text += PvIsColourCode(code) ? "1\n" : "0\n";
    text += kind == 1 ? "0\n" : (kind == 5 || kind == 8) ? "2\n" : "1\n";
    text += std::to_string(image.roiWidth) + "\t" + std::to_string(image.roiHeight) + "\t" +
            std::to_string(image.roiDepth) + "\n";

    std::unique_ptr<PvImageBase> copy;
    const PvImageBase* source = &TypedSource(image, convert, copy);
    // Text goes out in pieces of about a megabyte.
    constexpr std::size_t kFlushAt = 1 << 20;
    PvSpanCursor cursor(*source);
    PvSpan span;
    while (cursor.Next(span) && !Failed()) {
        const std::size_t step = 4096;
        for (std::size_t at = 0; at < span.voxels; at += step) {
            const std::size_t n = std::min(step, span.voxels - at);
            AppendSpan(text, code, span.begin + at * source->bytesPerVoxel, n);
            if (text.size() >= kFlushAt) {
                WriteBytes(text.data(), text.size());
                text.clear();
            }
        }
    }
    WriteBytes(text.data(), text.size());
    if (Failed()) {
        WarnWriteFailed("TXTWriter", "%s -- Error occurs when writing!", name);
        return false;
    }
    return true;
}

} // namespace pixvat
