// The OIF Editor's rules on the model: texts it shows and values it stores.
#include "pitchwright/model/OIFEditorOps.h"

#include "stadium/NumberOps.h"
#include "stadium/OIFFile.h"
#include "stadium/ProjectCreation.h"
#include "stadium/binaryOps.h"
#include "stadium/usedCount.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pitchwright::OIFEditorOps {

namespace {

// Only spaces count as blanks, not tabs. Text of spaces alone gives an empty view before last -
// first + 1 is ever computed.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

// Built on the first call: the new project's slot names in slot order, then the four extras. A
// slot tag's position in this list is therefore its slot index, which copySlotForTag relies on.
const std::vector<std::string>& editorTags() {
    static const std::vector<std::string> tags = [] {
        std::vector<std::string> list;
        for (const auto& slot : stadium::newTextureSlots())
            list.push_back(slot.name);
        for (const char* extra : {"alga", "algb", "hlga", "hlgb"})
            list.emplace_back(extra);
        return list;
    }();
    return tags;
}

std::string vertexLine(const stadium::OIFVertex& vertex) {
    return stadium::NumberOps::floatText(vertex.x) + ", " +
           stadium::NumberOps::floatText(vertex.y) + ", " + stadium::NumberOps::floatText(vertex.z);
}

// The count is the part's field kept within its array. A negative index, or one at or past the
// count, gets no vertex text: index 5 of 3 vertices gives "5: (no vertex)".
std::string indexLine(const stadium::OIFPart& part, std::int16_t index) {
    const std::size_t count = stadium::usedCount(part.vertexCount, part.vertices.size());
    std::string line = std::to_string(index) + ": ";
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        return line + "(no vertex)";
    return line + vertexLine(part.vertices[static_cast<std::size_t>(index)]);
}

int brightnessByte(std::uint32_t colour) {
    // The low byte's rounding can carry into the result: 0x180 is 1.5 and rounds to 2, while 0x280
    // is 2.5 and rounds to 2, the even one. fmod keeps the rounded value's lowest byte.
    const double rounded = stadium::NumberOps::roundHalfEven(static_cast<double>(colour) / 256.0);
    return static_cast<int>(std::fmod(rounded, 256.0));
}

std::string percentText(std::string_view brightnessBoxText) {
    // "255" gives 100. "1" gives 0.392156..., 39.2 hundredths rounded to 39, so "0.39%". Text with
    // no number reads as 0.
    const double value = stadium::NumberOps::numberFromText(brightnessBoxText) / 255.0 * 100.0;
    double percent = stadium::NumberOps::roundHalfEven(value * 100.0) / 100.0;
    if (percent == 0.0)
        percent = 0.0; // never "-0%"
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back as the same double, possibly
    // with an exponent.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, percent);
    std::string text(buffer, result.ptr);
    for (char& c : text) {
        if (c == 'e')
            c = 'E';
    }
    return text + "%";
}

float boxValue(std::string_view text) {
    // Just below float's largest finite value, so the cast after the clamp stays finite.
    constexpr double kLimit = 3.402823E+38;
    const double value = std::clamp(stadium::NumberOps::numberFromText(text), -kLimit, kLimit);
    return static_cast<float>(value);
}

std::string renamePart(stadium::OIFPart& part, std::string_view text) {
    const std::string trimmed(trimBlanks(text));
    part.name = trimmed;
    return trimmed;
}

void setPartTag(stadium::OIFPart& part, std::string_view tagBoxText) {
    // The tag is not trimmed, so leading blanks stay in it. Text shorter than 4 characters is
    // stored as it is.
    part.texture = tagBoxText.substr(0, std::min<std::size_t>(4, tagBoxText.size()));
}

std::optional<std::size_t> findSlotByTag(const stadium::Project& project,
                                         std::string_view tagBoxText) {
    const std::string_view wanted = trimBlanks(tagBoxText);
    // Names compare after trimming and regardless of case; when names repeat, the first slot wins.
    for (std::size_t s = 0; s < project.textures.size(); ++s) {
        if (equalNoCase(project.textures[s].name, wanted))
            return s;
    }
    return std::nullopt;
}

std::vector<std::string> predefinedPointNames(const stadium::Project& project,
                                              std::string_view tagBoxText) {
    std::vector<std::string> names;
    if (const auto s = findSlotByTag(project, tagBoxText)) {
        const stadium::TextureSlot& slot = project.textures[*s];
        const std::size_t count = stadium::usedCount(slot.uvPointCount, slot.uvPoints.size());
        for (std::size_t p = 0; p < count; ++p)
            names.push_back(slot.uvPoints[p].name);
    }
    return names;
}

std::optional<std::size_t> copySlotForTag(const stadium::Project& project,
                                          std::string_view tagBoxText) {
    const auto& tags = editorTags();
    // Counting down makes the last equal entry win, and t-- > 0 stops after index 0 without
    // wrapping. A match among the extra tags, past the project's slots, gives nullopt.
    for (std::size_t t = tags.size(); t-- > 0;) {
        if (tags[t] == tagBoxText)
            return t < project.textures.size() ? std::optional<std::size_t>(t) : std::nullopt;
    }
    return std::nullopt;
}

std::size_t managerCaptionTag(std::string_view caption) {
    // The last "] - " is taken, so an earlier "] - " inside the name is passed over. The trimmed
    // rest is matched regardless of case.
    const auto mark = caption.rfind("] - ");
    if (mark == std::string_view::npos)
        return 0;
    const std::string_view tag = trimBlanks(caption.substr(mark + 4));
    const auto& tags = editorTags();
    for (std::size_t t = 0; t < tags.size(); ++t) {
        if (equalNoCase(tags[t], tag))
            return t;
    }
    return 0;
}

bool deletePart(stadium::OIFFile& model, std::size_t i) {
    const std::size_t count = stadium::usedCount(model.header.partCount, model.parts.size());
    if (i >= count)
        return false;
    // Parts stored beyond the count are dropped first, so after the erase the vector and partCount
    // agree.
    model.parts.resize(count);
    model.parts.erase(model.parts.begin() + static_cast<std::ptrdiff_t>(i));
    model.header.partCount = static_cast<std::int32_t>(count - 1);
    return true;
}

stadium::OIFFile singlePartModel(const stadium::OIFFile& model, std::size_t i) {
    stadium::OIFFile copy;
    copy.fileType = model.fileType;
    copy.spare = model.spare;
    copy.header = model.header;
    copy.trailer = model.trailer;
    // The header is copied whole and only its part count is changed.
    copy.header.partCount = 1;
    if (i < model.parts.size())
        copy.parts.push_back(model.parts[i]);
    return copy;
}

bool exportPart(const stadium::OIFFile& model, std::size_t i, const std::filesystem::path& target) {
    const auto bytes = buildOifBytes(singlePartModel(model, i));
    return stadium::binaryOps::writeBytesToFile(bytes, target);
}

std::string replaceQuestion(std::string_view name) {
    return std::string(name) + " already exists.   \r\nDo you want to replace it?   ";
}

} // namespace pitchwright::OIFEditorOps
