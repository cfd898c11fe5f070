// Profile-file reader and writer with the rules of the Windows profile-string functions:
// names compared without case, blanks around names and values ignored, one pair of quotes
// around a value removed, values cut at 254 characters.
#include "platform/settings/IniFile.h"

#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace platform {

namespace {

struct Line {
    std::string text;   // without its line end
    const char* ending; // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> splitLines(const std::string& data) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const auto nl = data.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({data.substr(pos), ""});
            break;
        }
        std::size_t end = nl;
        const char* ending = "\n";
        if (end > pos && data[end - 1] == '\r') {
            --end;
            ending = "\r\n";
        }
        lines.push_back({data.substr(pos, end - pos), ending});
        pos = nl + 1;
    }
    return lines;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The section name of a "[name]" line, or nothing for other lines.
bool sectionName(std::string_view line, std::string_view& name) {
    line = trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    const auto close = line.find(']');
    name = trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
    return true;
}

// Splits "key=value"; false for lines without "=" and for comments.
bool keyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    const auto t = trim(line);
    if (t.empty() || t.front() == ';')
        return false;
    const auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

// A missing file, which a write creates; anything else that cannot be read is left alone.
bool missing(const std::filesystem::path& file) {
    std::error_code ec;
    return !std::filesystem::exists(file, ec) && !ec;
}

} // namespace

std::string readIniString(std::string_view section, std::string_view key,
                          const std::filesystem::path& file) {
    // A folder, pipe or device is not read (a pipe would block, a device never end).
    std::string data;
    if (!readInputFile(file, data, nullptr, kIniFileMax))
        return {};
    bool inSection = false;
    for (const auto& line : splitLines(data)) {
        std::string_view name;
        if (sectionName(line.text, name)) {
            if (inSection)
                break;
            inSection = sameName(name, section);
            continue;
        }
        std::string_view k, v;
        if (inSection && keyValue(line.text, k, v) && sameName(k, key)) {
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return std::string(v.substr(0, kIniValueMax));
        }
    }
    return {};
}

bool writeIniString(std::string_view section, std::string_view key,
                    const std::filesystem::path& file, std::string_view value) {
    std::string data;
    // A file that exists but cannot be read (a folder, pipe or device, or no permission) is
    // not replaced by one holding this key alone.
    if (!readInputFile(file, data, nullptr, kIniFileMax) && !missing(file))
        return false;
    auto lines = splitLines(data);
    const bool crlf = data.find("\r\n") != std::string::npos;
    const char* newline = crlf ? "\r\n" : "\n";
    const std::string entry = std::string(key) + "=" + std::string(value);

    std::size_t sectionLine = lines.size();
    std::size_t lastContent = lines.size(); // last non-blank line of the section
    bool written = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        std::string_view name;
        if (sectionName(lines[i].text, name)) {
            if (sectionLine != lines.size())
                break;
            if (sameName(name, section))
                sectionLine = lastContent = i;
            continue;
        }
        if (sectionLine == lines.size())
            continue;
        std::string_view k, v;
        if (keyValue(lines[i].text, k, v) && sameName(k, key)) {
            lines[i].text = entry;
            written = true;
        } else if (!trim(lines[i].text).empty()) {
            lastContent = i;
        }
    }
    if (!written) {
        // The line before the insertion point needs an end of its own.
        auto terminate = [&](std::size_t index) {
            if (index < lines.size() && *lines[index].ending == '\0')
                lines[index].ending = newline;
        };
        if (sectionLine == lines.size()) {
            if (!lines.empty())
                terminate(lines.size() - 1);
            std::string header = "[";
            header.append(section);
            header.push_back(']');
            lines.push_back({std::move(header), newline});
            lines.push_back({entry, newline});
        } else {
            terminate(lastContent);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent) + 1,
                         Line{entry, newline});
        }
    }

    std::string out;
    for (const auto& line : lines)
        out += line.text + line.ending;

    // A failed write never leaves half a config.ini; a linked config.ini stays a link.
    return saveFileContents(file, out).empty();
}

} // namespace platform
