// The ASCII text filter: RAV exported text out of and back into a loaded RAV file.
#include "quorl/AsciiTextFilter.h"

#include "quorl/RAVfile.h"
#include "quorl/file_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace quorl {

namespace {

/// The flags the settings dialog shows as check boxes.
constexpr int kSettingsFlags = AsciiTextFilter::kVertexes | AsciiTextFilter::kTextures |
                               AsciiTextFilter::kPlacements | AsciiTextFilter::kOrder |
                               AsciiTextFilter::kShading;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

/// The position of the first character at or after pos that is not white space.
std::size_t skipSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    return pos;
}

/// A decimal integer as scanf's %d reads it (leading white space, optional sign, at least one
/// digit); values beyond 32 bits saturate. pos moves past the number.
std::optional<std::int32_t> parseInt(std::string_view text, std::size_t& pos) {
    pos = skipSpace(text, pos);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    std::int64_t value = 0;
    const std::size_t digits = pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'), std::int64_t{1} << 32);
    if (pos == digits)
        return std::nullopt;
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

/// The number at the start of text (leading white space skipped, "." as decimal point
/// whatever the locale), or nothing when the text holds no number there.
std::optional<float> parseFloat(std::string_view text) {
    std::size_t pos = skipSpace(text, 0);
    if (pos < text.size() && text[pos] == '+' &&
        !(pos + 1 < text.size() && (text[pos + 1] == '-' || text[pos + 1] == '+')))
        ++pos;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    float value = 0;
    const auto r = std::from_chars(first, last, value);
    if (r.ec == std::errc())
        return value;
    if (r.ec != std::errc::result_out_of_range)
        return std::nullopt;
    // Too large or too small for a float: the nearest float, as strtof gives it.
    double wide = 0;
    std::from_chars(first, last, wide);
    if (std::fabs(wide) > std::numeric_limits<float>::max() || std::isinf(wide))
        return std::copysign(std::numeric_limits<float>::infinity(), wide);
    return static_cast<float>(wide);
}

/// True for the line that starts an object's text.
bool isObjectLine(std::string_view line) {
    return line.starts_with("Object");
}

/// The int after key at the start of line, or nothing when the key or the number is missing.
std::optional<std::int32_t> keyValue(std::string_view line, std::string_view key) {
    if (!line.starts_with(key))
        return std::nullopt;
    std::size_t pos = key.size();
    return parseInt(line, pos);
}

/// The first word after "NAME=" (leading white space skipped, up to the next white space),
/// cut to the name buffer.
std::string firstWord(std::string_view text) {
    const std::size_t pos = skipSpace(text, 0);
    std::size_t end = pos;
    while (end < text.size() && !isSpace(text[end]) && end - pos < kNameSize - 1)
        ++end;
    return std::string(text.substr(pos, end - pos));
}

void appendInt(std::string& out, long long value) {
    out += std::to_string(value);
}

/// Fixed-point with the given decimals and "." whatever the locale, as printf's %.Nf writes
/// the value widened to double.
void appendFixed(std::string& out, float value, int decimals) {
    char buffer[128];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::fixed, decimals);
    out.append(buffer, r.ptr);
}

void appendHexByte(std::string& out, std::uint8_t value) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[value >> 4];
    out += digits[value & 15];
}

/// One object's text, from its "Object" line to its last texture entry.
std::string objectText(const RAVfile& rav, const RAVobject& o, int index, int flags, int accuracy) {
    const bool polygon = o.type == 1;
    const std::size_t vertexCount = polygon ? o.vertices.size() : 0;
    const std::size_t orderCount = polygon ? o.orders.size() : 0;
    std::string out = "Object ";
    appendInt(out, index);
    out += ":\r\n\tNAME=" + o.name + "\r\n\tVERTEXES=";
    appendInt(out, static_cast<long long>(vertexCount));
    out += "\r\n";
    for (std::size_t k = 0; k < vertexCount; ++k) {
        if (flags & AsciiTextFilter::kVertexes) {
            const RAVvertex& v = o.vertices[k];
            out += "\t\t";
            appendFixed(out, v.x, accuracy);
            out += ", ";
            appendFixed(out, v.y, accuracy);
            out += ", ";
            appendFixed(out, v.z, accuracy);
        }
        if (flags & AsciiTextFilter::kPlacements) {
            const RAVuv uv = k < o.uvs.size() ? o.uvs[k] : RAVuv{};
            out += ", ";
            appendFixed(out, uv.u, accuracy);
            out += ", ";
            appendFixed(out, uv.v, accuracy);
        }
        if (flags & AsciiTextFilter::kShading) {
            const RAVcolour c = k < o.colours.size() ? o.colours[k] : RAVcolour{};
            out += ", ";
            appendHexByte(out, c.red);
            appendHexByte(out, c.green);
            appendHexByte(out, c.blue);
        }
        out += "\r\n";
    }
    out += "\tTEXTURES=";
    appendInt(out, static_cast<long long>(orderCount));
    out += "\r\n";
    for (std::size_t e = 0; e < orderCount; ++e) {
        const char* name = rav.TextureNameByRecord(o.orders[e].textureRecord);
        out += "\t\tNAME=";
        out += name ? name : "(null)";
        out += "\r\n";
        if (flags & AsciiTextFilter::kOrder) {
            const std::vector<std::int16_t>& indices = o.indexLists[e];
            out += "\t\t\tORDERCOUNT=";
            appendInt(out, static_cast<long long>(indices.size()));
            out += "\r\n\t\t\tORDER=";
            for (std::size_t j = 0; j < indices.size(); ++j) {
                if (j > 0)
                    out += ", ";
                appendInt(out, indices[j]);
            }
            out += "\r\n";
        }
    }
    return out;
}

/// Reading the text back into the loaded RAV data.
class TextImport {
public:
    TextImport(const AsciiTextFilter& filter, RAVfile& rav, std::string_view text)
        : m_filter(filter), m_rav(rav), m_text(text) {}

    /// Reads the text into the RAV data; the number of objects the text reached (its name line
    /// read), so a text that holds no object can be told from one with faults.
    int run();

private:
    enum class Result { Done, Skipped, RanOut };

    bool next(std::string& line) {
        m_pos = AsciiTextFilter::ReadLine(m_text, m_pos, line);
        return m_pos != std::string_view::npos;
    }
    /// Consumes the next line only when it starts with key.
    void skipLineWithKey(std::string_view key) {
        std::string line;
        const std::size_t after = AsciiTextFilter::ReadLine(m_text, m_pos, line);
        if (after != std::string_view::npos && line.starts_with(key))
            m_pos = after;
    }
    void warn(const std::string& text) const { m_filter.Output(text, 1); }
    Result wrongLine(int i, const RAVobject& o, const char* expected, const std::string& line) {
        // An object that ends early has met the next object's first line: that object starts
        // there, not at the "Object" line after it.
        m_objectLineRead = isObjectLine(line);
        warn(
            FormatMessage("Warning! Object %d (%s) expected %s but read \"%.64s\". Skipping Object",
                          i, o.name.c_str(), expected, line.c_str()));
        return Result::Skipped;
    }
    Result object(int i, RAVobject& o);
    void vertexLine(const std::string& line, RAVobject& o, std::size_t k) const;
    void orderLine(int i, const RAVobject& o, const std::string& line,
                   std::vector<std::int16_t>& indices) const;

    const AsciiTextFilter& m_filter;
    RAVfile& m_rav;
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_mode = 0;
    bool m_resync = false;
    bool m_objectLineRead = false; // the next object's "Object" line has been read already
    int m_objectsReached = 0;
};

int TextImport::run() {
    std::string line;
    const auto ranOut = [&] {
        warn("Warning! Textfile has to few lines. Aborting");
        return m_objectsReached;
    };
    if (!next(line))
        return ranOut();
    m_mode = keyValue(line, "EXMODE=").value_or(0);
    if (!next(line))
        return ranOut();
    std::int32_t count = keyValue(line, "OBJECTS=").value_or(0);
    if (count > m_rav.header.objectCount) {
        warn(FormatMessage("Warning! Textfile has %d Objects but the Ravfile only has %d. Cropping",
                           count, m_rav.header.objectCount));
        count = m_rav.header.objectCount;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        RAVobject* o = m_rav.GetObject(i);
        if (!o)
            break;
        const Result result = object(i, *o);
        if (result == Result::RanOut)
            return ranOut();
        m_resync = result == Result::Skipped;
    }
    return m_objectsReached;
}

TextImport::Result TextImport::object(int i, RAVobject& o) {
    std::string line;
    // An object's first line is its "Object" line, taken unchecked. After a skipped object the
    // rest of its lines are passed over up to the next "Object" line, so one bad count never
    // shifts the following objects.
    if (m_objectLineRead) {
        m_objectLineRead = false;
    } else {
        do {
            if (!next(line))
                return Result::RanOut;
        } while (m_resync && !isObjectLine(line));
    }
    m_resync = false;

    if (!next(line))
        return Result::RanOut;
    if (!line.starts_with("NAME="))
        return wrongLine(i, o, "NAME=<name>", line);
    o.name = firstWord(std::string_view(line).substr(5));
    ++m_objectsReached;

    if (!next(line))
        return Result::RanOut;
    const auto vertexes = keyValue(line, "VERTEXES=");
    if (!vertexes)
        return wrongLine(i, o, "VERTEXES=<count>", line);
    if (*vertexes != o.vertexHeader.vertexCount) {
        warn(FormatMessage(
            "Warning! Object %d (%s) has a %d Vertexes, the ravfile has %d. Skipping Object", i,
            o.name.c_str(), *vertexes, o.vertexHeader.vertexCount));
        return Result::Skipped;
    }
    // Export writes a vertex line whenever one of these flags puts something on it.
    const bool vertexLines = m_mode & (AsciiTextFilter::kVertexes | AsciiTextFilter::kPlacements |
                                       AsciiTextFilter::kShading);
    for (std::size_t k = 0; vertexLines && k < o.vertices.size(); ++k) {
        if (!next(line))
            return Result::RanOut;
        // A key or an "Object" line means the object has fewer vertex lines than its count:
        // reading on would take the following lines, and the next object's, as vertices.
        if (isObjectLine(line) || line.find('=') != std::string::npos)
            return wrongLine(i, o, "a vertex line", line);
        vertexLine(line, o, k);
    }

    if (!next(line))
        return Result::RanOut;
    const auto textures = keyValue(line, "TEXTURES=");
    if (!textures)
        return wrongLine(i, o, "TEXTURES=<count>", line);
    if (*textures != o.poly.orderCount) {
        warn(FormatMessage(
            "Warning! Object %d (%s) has a %d Textures, the ravfile has %d. Skipping textures", i,
            o.name.c_str(), *textures, o.poly.orderCount));
        return Result::Skipped;
    }
    for (std::size_t e = 0; e < o.orders.size(); ++e) {
        if (!next(line))
            return Result::RanOut;
        if (!line.starts_with("NAME="))
            return wrongLine(i, o, "NAME=<texture>", line);
        const std::string texture = firstWord(std::string_view(line).substr(5));
        const std::int32_t record = m_rav.TextureRecordByName(texture);
        if (record == -1) {
            warn(FormatMessage(
                "Warning! Object %d (%s) Texture %s not in ravfile. Skipping textures", i,
                o.name.c_str(), texture.c_str()));
            // The entry's own order lines belong to it: pass over them with it.
            if (m_mode & AsciiTextFilter::kOrder) {
                skipLineWithKey("ORDERCOUNT=");
                skipLineWithKey("ORDER=");
            }
            continue;
        }
        o.orders[e].textureRecord = record;
        if (!(m_mode & AsciiTextFilter::kOrder))
            continue;

        if (!next(line))
            return Result::RanOut;
        const auto orderCount = keyValue(line, "ORDERCOUNT=");
        if (!orderCount)
            return wrongLine(i, o, "ORDERCOUNT=<count>", line);
        if (*orderCount != o.orders[e].indexCount) {
            warn(FormatMessage("Warning! Object %d (%s) Textfile has %d order entries, the rav "
                               "%d. Skipping order entries",
                               i, o.name.c_str(), *orderCount, o.orders[e].indexCount));
            skipLineWithKey("ORDER=");
            continue;
        }
        if (!next(line))
            return Result::RanOut;
        if (!line.starts_with("ORDER="))
            return wrongLine(i, o, "ORDER=<indices>", line);
        orderLine(i, o, line, o.indexLists[e]);
    }
    return Result::Done;
}

void TextImport::vertexLine(const std::string& line, RAVobject& o, std::size_t k) const {
    // The line holds, comma-separated, x, y, z (flag 1), u, v (flag 4) and the colour (flag
    // 16); without flag 1 it begins with a comma. Values the line does not provide keep their
    // previous values.
    std::vector<std::string_view> fields;
    std::string_view rest = line;
    for (;;) {
        const std::size_t comma = rest.find(',');
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    std::size_t f = 0;
    if (!(m_mode & AsciiTextFilter::kVertexes) &&
        std::all_of(fields[0].begin(), fields[0].end(), isSpace))
        f = 1;

    std::vector<float*> targets;
    RAVvertex& v = o.vertices[k];
    if (m_mode & AsciiTextFilter::kVertexes)
        targets.insert(targets.end(), {&v.x, &v.y, &v.z});
    RAVuv ignored;
    if (m_mode & AsciiTextFilter::kPlacements) {
        RAVuv& uv = k < o.uvs.size() ? o.uvs[k] : ignored;
        targets.insert(targets.end(), {&uv.u, &uv.v});
    }
    const std::size_t colourField = f + targets.size();
    // Like a scanf list, reading stops at the first field that holds no number.
    for (float* target : targets) {
        const auto value = f < fields.size() ? parseFloat(fields[f]) : std::nullopt;
        if (!value)
            break;
        *target = *value;
        ++f;
    }

    if (!(m_mode & AsciiTextFilter::kShading) || k >= o.colours.size() ||
        colourField >= fields.size())
        return;
    // The last six characters hold the colour (red, green, blue), so a longer hexadecimal
    // number gives its lowest three bytes; reading stops at the first non-hexadecimal digit.
    std::string_view field = fields[colourField];
    while (!field.empty() && isSpace(field.back()))
        field.remove_suffix(1);
    if (field.size() > 6)
        field.remove_prefix(field.size() - 6);
    while (!field.empty() && isSpace(field.front()))
        field.remove_prefix(1);
    std::uint32_t rgb = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), rgb, 16);
    if (r.ec != std::errc())
        return;
    RAVcolour& c = o.colours[k];
    c.red = static_cast<std::uint8_t>(rgb >> 16 & 0xFF);
    c.green = static_cast<std::uint8_t>(rgb >> 8 & 0xFF);
    c.blue = static_cast<std::uint8_t>(rgb & 0xFF);
}

void TextImport::orderLine(int i, const RAVobject& o, const std::string& line,
                           std::vector<std::int16_t>& indices) const {
    const std::string_view list = std::string_view(line).substr(6);
    // A list that ends early leaves the remaining indices as they are.
    const auto endedEarly = [&](std::size_t read) {
        warn(FormatMessage(
            "Warning! Object %d (%s) has %d order entries, %d were expected. Skipping rest", i,
            o.name.c_str(), static_cast<int>(read), static_cast<int>(indices.size())));
    };
    // An empty list takes nothing (rather than a 0 for its first index).
    if (skipSpace(list, 0) == list.size())
        return endedEarly(0);
    std::size_t pos = 0;
    for (std::size_t j = 0; j < indices.size(); ++j) {
        // An item that is no number reads as 0, as atoi reads it.
        const std::size_t start = pos;
        const auto value = parseInt(list, pos);
        if (!value)
            pos = start;
        indices[j] = static_cast<std::int16_t>(value.value_or(0));
        if (j + 1 == indices.size())
            break;
        const std::size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos)
            return endedEarly(j + 1);
        pos = comma + 1;
    }
}

} // namespace

bool AsciiTextFilter::Export(const std::string& filePath, RAVfile* rav) {
    if (filePath.empty() || !rav)
        return false;
    ReplacingFile out(filePath);
    if (!out.Open()) {
        Output(FormatMessage("Error opening %s", filePath.c_str()), 1);
        return false;
    }
    std::string text = "EXMODE=";
    appendInt(text, m_flags);
    text += "\r\nOBJECTS=";
    appendInt(text, rav->header.objectCount);
    text += "\r\n";
    bool ok = out.Write(text);
    for (std::int32_t i = 0; ok && i < rav->header.objectCount; ++i) {
        const RAVobject* o = rav->GetObject(i);
        if (!o)
            break;
        ok = out.Write(objectText(*rav, *o, i, m_flags, m_accuracy));
    }
    ok = ok && out.Write("[End of file]\r\n") && out.Commit();
    if (!ok)
        Output(WritingError(filePath, out.Error()), 1);
    return ok;
}

bool AsciiTextFilter::Import(const std::string& filePath, RAVfile* rav) {
    if (filePath.empty() || !rav)
        return false;
    std::string text;
    if (!ReadFileReported(*this, filePath, text, kMaxTextFileSize))
        return false;
    // A text without a single object (empty, or not an export at all) is no import: the RAV
    // file must not be rewritten as if it had been updated.
    if (TextImport(*this, *rav, text).run() == 0) {
        Output(FormatMessage("Warning! Textfile %s holds no Objects. Nothing imported",
                             filePath.c_str()),
               1);
        return false;
    }
    return true;
}

std::size_t AsciiTextFilter::ReadLine(std::string_view text, std::size_t position,
                                      std::string& line, std::size_t bufferSize) {
    line.clear();
    constexpr auto npos = std::string_view::npos;
    if (position == npos || position > text.size())
        return npos;
    for (;;) {
        const std::string_view rest = text.substr(position);
        if (rest.starts_with("//") || rest.starts_with("\r") || rest.starts_with("\n")) {
            const std::size_t lf = text.find('\n', position);
            if (lf == npos)
                return npos;
            position = lf + 1;
        } else if (!rest.empty() && isBlank(rest.front())) {
            ++position;
        } else {
            break;
        }
    }
    const std::size_t lf = text.find('\n', position);
    if (lf == npos)
        return npos;
    line.assign(text.substr(position, std::min(lf - position, bufferSize - 1)));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return lf + 1;
}

void AsciiTextFilter::SetAccuracy(int accuracy) {
    m_accuracy = std::clamp(accuracy, 0, kMaxAccuracy);
}

void AsciiTextFilter::ApplySettings(int checkedFlags, std::string_view accuracyText) {
    m_flags = checkedFlags & kSettingsFlags;
    std::size_t pos = 0;
    SetAccuracy(parseInt(accuracyText, pos).value_or(0));
}

void AsciiTextFilter::Configure() {
    if (!m_settingsDialog)
        return;
    int checked = m_flags & kSettingsFlags;
    std::string accuracyText = std::to_string(m_accuracy);
    if (m_settingsDialog(checked, accuracyText))
        ApplySettings(checked, accuracyText);
}

} // namespace quorl
