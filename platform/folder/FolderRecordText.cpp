// The record's text: its lines read as a stream, keeping what is asked of them, and written
// anew from what it still says.
#include "platform/folder/FolderRecordText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kTokenDigits = 32;
constexpr std::size_t kSumDigits = 16;
// The longest line of a record ("= TOKEN SIZE:SUM NAME", a size of at most 20 digits); the start
// of a longer one is all that is kept of it, and it says nothing.
constexpr std::size_t kLineMax = 2 + kTokenDigits + 1 + 20 + 1 + kSumDigits + 1 + NAME_MAX;

bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "TOKEN NAME" of an entry: a token has no space, so no two entries share a key.
std::string keyOf(std::string_view token, std::string_view name) {
    std::string key(token);
    key += ' ';
    key += name;
    return key;
}

// A size as a "=" line gives it: decimal digits only, within 64 bits.
bool sizeOf(std::string_view text, std::uint64_t& size) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc() && end == text.data() + text.size();
}

// What a "=" line says of an entry before its name: "SIZE", or "SIZE:SUM".
bool heldOf(std::string_view text, NotedFile& held) {
    const auto colon = text.find(':');
    if (!sizeOf(text.substr(0, colon), held.size))
        return false;
    if (colon == std::string_view::npos)
        return true;
    const auto sum = text.substr(colon + 1);
    std::uint64_t value = 0;
    if (sum.size() != kSumDigits || !isLowerHex(sum) ||
        std::from_chars(sum.data(), sum.data() + sum.size(), value, 16).ec != std::errc())
        return false;
    held.sum = value;
    return true;
}

// The table of the check sum's bytes.
struct SumTable {
    std::uint64_t entry[256];
    constexpr SumTable() : entry() {
        for (std::uint64_t i = 0; i < 256; ++i) {
            std::uint64_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ ((value & 1) ? 0xC96C5795D7870F42ULL : 0);
            entry[i] = value;
        }
    }
};
constexpr SumTable kSumTable;

// Adds `held` to `contents` unless an entry of its name is there already: a creation notes each
// entry once, and the first note of a name is the one that counts.
void addFirstOfName(NotedContents& contents, NotedFile held) {
    if (const auto same = contents.lower_bound(NotedFile{held.name, 0, std::nullopt});
        same == contents.end() || same->name != held.name)
        contents.insert(std::move(held));
}

} // namespace

FolderRecord::FolderRecord(std::initializer_list<RecordEntry> entries) {
    for (const auto& entry : entries)
        addLive(entry);
}

void FolderRecord::addLive(RecordEntry entry) {
    if (!m_keys.insert(keyOf(entry.token, entry.name)).second)
        return;
    m_byName[entry.name].push_back(m_live.size());
    m_live.push_back(std::move(entry));
}

void FolderRecord::addTold(std::string name) {
    if (m_toldNames.insert(name).second)
        m_told.push_back(std::move(name));
}

void FolderRecord::addContent(const std::string& token, NotedFile held) {
    addFirstOfName(m_contents[token], std::move(held));
}

bool FolderRecord::owns(std::string_view token, std::string_view name) const {
    return m_keys.count(keyOf(token, name)) > 0;
}

bool FolderRecord::notes(std::string_view name) const {
    return m_byName.count(std::string(name)) > 0;
}

std::vector<std::string> FolderRecord::tokensOf(std::string_view name) const {
    std::vector<std::string> tokens;
    if (const auto found = m_byName.find(std::string(name)); found != m_byName.end())
        for (const std::size_t at : found->second)
            tokens.push_back(m_live[at].token);
    return tokens;
}

bool FolderRecord::toldOf(std::string_view name) const {
    return m_toldNames.count(std::string(name)) > 0;
}

const NotedContents* FolderRecord::contentsOf(std::string_view token) const {
    const auto found = m_contents.find(std::string(token));
    return found == m_contents.end() ? nullptr : &found->second;
}

std::size_t FolderRecord::lineCount() const {
    std::size_t count = m_live.size() + m_told.size();
    for (const auto& [token, contents] : m_contents)
        count += contents.size();
    return count;
}

NotedKeep byName(RecordKeep keep) {
    if (!keep)
        return {};
    return
        [keep = std::move(keep)](std::string_view, const std::string& name) { return keep(name); };
}

RecordReader::RecordReader(NotedKeep keepNoted, RecordKeep keepTold, HeldKeep keepHeld)
    : m_keepNoted(std::move(keepNoted)), m_keepTold(std::move(keepTold)),
      m_keepHeld(std::move(keepHeld)) {}

void RecordReader::read(std::string_view text) {
    if (!m_carried.empty()) {
        const auto end = text.find('\n');
        m_carried.append(text.substr(0, std::min(end, kLineMax + 1 - m_carried.size())));
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
        line(m_carried);
        m_carried.clear();
    }
    for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        line(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    // The last line without its end: torn by a crash when nothing follows it.
    m_carried.assign(text.substr(0, kLineMax + 1));
}

bool RecordReader::endPass() {
    m_carried.clear();
    if (m_pass == 2)
        return false;
    // Lines are appended in order, so a "-" or "=" line follows its "+" line: only a record
    // put together otherwise is read twice. The second time every "+" line has been read, and
    // what the folders held is read again from the start, so that of the lines of one name the
    // first is kept whatever came before the "+" line.
    const bool again =
        m_namedLate || std::any_of(m_noted.begin(), m_noted.end(), [this](const auto& kept) {
            return kept.second.firstLine > m_firstUnknown;
        });
    if (again)
        m_held.clear();
    m_pass = again ? 2 : 3;
    return again;
}

FolderRecord RecordReader::finish() {
    // The folders kept are read into the record as they come; only where one of them is gone is
    // it read again without those.
    FolderRecord record;
    if (m_gone.empty()) {
        record = std::move(m_record);
    } else {
        for (auto& entry : m_record.m_live)
            if (m_gone.count(entry.token) == 0)
                record.addLive(std::move(entry));
        for (auto& name : m_record.m_told)
            record.addTold(std::move(name));
    }
    record.lines = m_lines;
    for (auto& [token, held] : m_held)
        if (m_gone.count(token) == 0)
            record.m_contents[token].merge(held);
    m_record = {};
    m_held.clear();
    return record;
}

void RecordReader::line(std::string_view line) {
    const bool first = m_pass == 1;
    const std::size_t at = first ? m_lines++ : 0;
    if (line.size() < 2 || line[1] != ' ')
        return;
    const char kind = line[0];
    const auto rest = line.substr(2);
    if (kind == '!') {
        if (!first || !isFolderName(rest))
            return;
        std::string name(rest);
        if (!m_keepTold || m_keepTold(name))
            m_record.addTold(std::move(name));
        return;
    }
    // "- TOKEN" is the token alone; "+" and "=" lines go on after it and a space.
    const bool alone = kind == '-';
    if ((kind != '+' && kind != '=' && !alone) || (alone && !isToken(rest)) ||
        (!alone && (rest.size() <= kTokenDigits + 1 || rest[kTokenDigits] != ' ' ||
                    !isToken(rest.substr(0, kTokenDigits)))))
        return;
    std::string token(rest.substr(0, kTokenDigits));
    const auto after = alone ? std::string_view() : rest.substr(kTokenDigits + 1);
    if (kind == '+') {
        std::string name(after);
        if (!first || !isFolderName(name) || (m_keepNoted && !m_keepNoted(token, name)))
            return;
        auto [kept, fresh] = m_noted.try_emplace(token, Noted{at, {}, false});
        if (std::find(kept->second.names.begin(), kept->second.names.end(), name) ==
            kept->second.names.end()) {
            // What it held was judged by the names it had then: the second pass judges again.
            m_namedLate = m_namedLate || (!fresh && kept->second.heldJudged);
            kept->second.names.push_back(name);
        }
        m_record.addLive({std::move(token), std::move(name)});
        return;
    }
    NotedFile held;
    const auto space = after.find(' ');
    if (!alone && (space == std::string_view::npos || !heldOf(after.substr(0, space), held) ||
                   !isFolderName(after.substr(space + 1))))
        return;
    // Of a folder kept so far; else perhaps of one noted after this line, which a second pass
    // finds.
    const auto kept = m_noted.find(token);
    if (kept == m_noted.end()) {
        if (first)
            m_firstUnknown = std::min(m_firstUnknown, at);
        return;
    }
    if (alone) {
        m_gone.insert(std::move(token));
        return;
    }
    // Only what can still decide whether the folder is taken: an entry it holds now, with the
    // sum of its bytes (a size alone, as noted before sums were, lets no folder be taken), and
    // of the lines of one name the first, as a creation notes each entry once. A record grown
    // by a fault to millions of such lines so costs the memory of what the folder holds.
    if (!held.sum)
        return;
    kept->second.heldJudged = true;
    held.name = after.substr(space + 1);
    if (m_keepHeld &&
        std::none_of(kept->second.names.begin(), kept->second.names.end(),
                     [&](const std::string& folder) { return m_keepHeld(folder, held.name); }))
        return;
    addFirstOfName(m_held[token], std::move(held));
}

FolderRecord parseRecord(std::string_view text) {
    RecordReader reader(nullptr, nullptr);
    reader.read(text);
    if (reader.endPass()) {
        reader.read(text);
        reader.endPass();
    }
    return reader.finish();
}

std::string recordText(const FolderRecord& record, const NotedKeep& keepNoted,
                       const RecordKeep& keepTold) {
    std::string text, held;
    std::unordered_set<std::string> tokens;
    for (const auto& entry : record.live()) {
        if (keepNoted && !keepNoted(entry.token, entry.name))
            continue;
        text += notedLine(entry.token, entry.name);
        // What a folder held follows the lines that note it, once for its token.
        if (const auto* contents = record.contentsOf(entry.token);
            contents && tokens.insert(entry.token).second)
            for (const auto& file : *contents)
                held += heldLine(entry.token, file);
    }
    text += held;
    for (const auto& name : record.told())
        if (!keepTold || keepTold(name))
            text += toldLine(name);
    return text;
}

std::string notedLine(std::string_view token, std::string_view name) {
    return "+ " + keyOf(token, name) + "\n";
}

std::string goneLine(std::string_view token) {
    return "- " + std::string(token) + "\n";
}

std::string heldLine(std::string_view token, const NotedFile& held) {
    std::string line = "= " + std::string(token) + " " + std::to_string(held.size);
    if (held.sum) {
        char sum[kSumDigits + 2];
        std::snprintf(sum, sizeof sum, ":%016llx", static_cast<unsigned long long>(*held.sum));
        line += sum;
    }
    return line + " " + held.name + "\n";
}

std::uint64_t sumOfBytes(std::uint64_t sum, const void* bytes, std::size_t size) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    sum = ~sum;
    for (std::size_t i = 0; i < size; ++i)
        sum = kSumTable.entry[(sum ^ at[i]) & 0xff] ^ (sum >> 8);
    return ~sum;
}

std::string toldLine(std::string_view name) {
    return "! " + std::string(name) + "\n";
}

bool isToken(std::string_view text) {
    return text.size() == kTokenDigits && isLowerHex(text);
}

bool isFolderName(std::string_view name) {
    return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0\n", 3)) == std::string_view::npos;
}

std::string newToken() {
    unsigned char bytes[kTokenDigits / 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const auto n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            break;
    }
    if (got < sizeof bytes) {
        // No random source: splitmix64 over the time, the process and a counter, which still
        // keeps the tokens of one record apart.
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::system_clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter++ << 48);
        for (std::size_t i = got; i < sizeof bytes; ++i) {
            x += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            bytes[i] = static_cast<unsigned char>(z ^ (z >> 31));
        }
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

} // namespace platform
