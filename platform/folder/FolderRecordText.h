// The text of the record a program folder keeps of the folders its creations make beside a folder
// (FolderRecord.h): what it says, read from its lines as they come, and its lines written from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

/// One folder a creation made and has not yet taken away: the random token its mark repeats and
/// the hidden name it was made for.
struct RecordEntry {
    std::string token;
    std::string name;
};

/// One entry a folder held when its creation noted it: its name, its size in bytes and the check
/// sum of its bytes (sumOfBytes), which an edit that keeps the size changes. Notes written before
/// sums were noted, and those of entries whose bytes could not be read, have none.
struct NotedFile {
    std::string name;
    std::uint64_t size = 0;
    std::optional<std::uint64_t> sum;

    auto operator<=>(const NotedFile&) const = default;
};

/// What a folder held when its creation noted it, so that a sweep where no birth time tells the
/// folder from a copy of it knows that nothing of the user's is in it (sub-folders are never
/// noted).
using NotedContents = std::set<NotedFile>;

/// What a record says: the folders still noted (with what each held where that was noted), and
/// the hidden names that a sweep has already named as left as they are. Entries are looked up
/// by token and name through hashed indexes, so a record of many lines is read and asked in
/// time that grows with its size, however often a name repeats.
class FolderRecord {
public:
    FolderRecord() = default;
    /// A record that notes these entries and nothing else.
    FolderRecord(std::initializer_list<RecordEntry> entries);

    /// Notes `entry` as live; an entry noted already is noted once.
    void addLive(RecordEntry entry);
    /// Notes `name` as named as left as it is; a name noted already is noted once.
    void addTold(std::string name);
    /// Notes that the folder noted under `token` held the entry `held`, unless an entry of that
    /// name is noted already (a creation notes each entry once).
    void addContent(const std::string& token, NotedFile held);

    const std::vector<RecordEntry>& live() const { return m_live; }
    const std::vector<std::string>& told() const { return m_told; }
    /// True when a live entry has this token and this name.
    bool owns(std::string_view token, std::string_view name) const;
    /// True when a live entry names `name`.
    bool notes(std::string_view name) const;
    /// The tokens of the live entries that name `name`, in the order they were noted.
    std::vector<std::string> tokensOf(std::string_view name) const;
    /// True when `name` was named as left as it is.
    bool toldOf(std::string_view name) const;
    /// What the folder noted under `token` held where that was noted; null where it was not.
    const NotedContents* contentsOf(std::string_view token) const;
    /// The number of lines its text takes (recordText).
    std::size_t lineCount() const;

    std::size_t lines = 0; // whole lines read, those that say nothing any more included

private:
    friend class RecordReader;

    std::vector<RecordEntry> m_live;
    std::vector<std::string> m_told;
    // Name -> positions in m_live; "TOKEN NAME" of the live entries; the told names; token ->
    // what that folder held.
    std::unordered_map<std::string, std::vector<std::size_t>> m_byName;
    std::unordered_set<std::string> m_keys;
    std::unordered_set<std::string> m_toldNames;
    std::unordered_map<std::string, NotedContents> m_contents;
};

/// The names a read keeps the lines of (a "! NAME" line); an empty function keeps all.
using RecordKeep = std::function<bool(const std::string& name)>;

/// The folders noted that a read keeps the lines of (a "+ TOKEN NAME" line, and the lines of
/// that token); an empty function keeps all.
using NotedKeep = std::function<bool(std::string_view token, const std::string& name)>;

/// A NotedKeep that keeps the folders whose names `keep` keeps, whatever their tokens.
NotedKeep byName(RecordKeep keep);

/// The entries noted as held that a read keeps the lines of: an entry `file` of the folder
/// `folder` (the name its token is noted under); an empty function keeps all.
using HeldKeep = std::function<bool(const std::string& folder, const std::string& file)>;

/// Reads a record's text: one line per change, "+ TOKEN NAME" when a folder is noted, "- TOKEN"
/// when it is gone, "= TOKEN SIZE:SUM NAME" for an entry the folder noted under TOKEN held (SUM:
/// the check sum of its bytes, 16 hexadecimal digits in lower case; "= TOKEN SIZE NAME", without
/// it, as written before sums were noted), "! NAME" when a sweep named it. A line torn by a
/// crash, or anything else that does not read as one of these, says nothing (an older program
/// reads a line it does not know so too, and so it skips a "=" line with a sum: it never takes
/// a folder by sizes alone that a newer one noted). The text comes
/// in pieces of any size, as a stream: of the folders noted and the names told, only those whose
/// names `keepNoted` and `keepTold` keep are kept, so that a record grown by a fault costs the
/// memory of what is asked of it, and whatever the order of the lines (a "-" before its "+"
/// line too) the record says the same. Of what a folder held only what can still decide
/// whether it is taken is kept: one entry per name (the first line with a sum; a line without
/// one decides nothing), and only the entries `keepHeld` keeps (those that lie in the folder
/// now). Feed every piece to read(), then call endPass(): where it answers true, feed the same
/// pieces once more and call endPass() again. Then finish().
class RecordReader {
public:
    RecordReader(NotedKeep keepNoted, RecordKeep keepTold, HeldKeep keepHeld = {});

    void read(std::string_view piece);
    /// Ends a pass over the text; true where the text must be read once more: a "-" or "=" line
    /// of a token not kept so far came before the "+" line of a folder kept.
    bool endPass();
    FolderRecord finish();

private:
    void line(std::string_view line);

    // A folder token kept: the line of its first "+" line kept, the names it is noted under, and
    // whether a line of what it held was judged by those names.
    struct Noted {
        std::size_t firstLine = 0;
        std::vector<std::string> names;
        bool heldJudged = false;
    };

    NotedKeep m_keepNoted;
    RecordKeep m_keepTold;
    HeldKeep m_keepHeld;
    // What the lines kept say, gone folders included; the tokens kept; the tokens kept that are
    // gone; what the folders kept held.
    FolderRecord m_record;
    std::unordered_map<std::string, Noted> m_noted;
    std::unordered_set<std::string> m_gone;
    std::unordered_map<std::string, NotedContents> m_held;
    std::size_t m_lines = 0;
    std::size_t m_firstUnknown = SIZE_MAX; // the first "-" or "=" line of a token not kept
    bool m_namedLate = false;              // a token kept got a further name after a "=" line of it
    int m_pass = 1;
    std::string m_carried;
};

/// Reads a whole record's text in one go (RecordReader), keeping everything it says.
FolderRecord parseRecord(std::string_view text);

/// The text of what `record` says that `keepNoted` and `keepTold` keep: its live entries, what
/// each held, and its told names, one line each.
std::string recordText(const FolderRecord& record, const NotedKeep& keepNoted = {},
                       const RecordKeep& keepTold = {});

/// The line that notes the folder `name` under `token` ("+ TOKEN NAME").
std::string notedLine(std::string_view token, std::string_view name);
/// The line that says the folder noted under `token` is gone ("- TOKEN").
std::string goneLine(std::string_view token);
/// The line that says the folder noted under `token` held `held`.
std::string heldLine(std::string_view token, const NotedFile& held);
/// The line that says a sweep named the folder `name` ("! NAME").
std::string toldLine(std::string_view name);

/// True when `text` is a token as the record notes it: 32 hexadecimal digits in lower case.
bool isToken(std::string_view text);

/// The check sum a record notes of an entry's bytes (CRC-64 with the ECMA-182 polynomial, as xz
/// computes it), carried on from `sum` (0 at the start) over `size` bytes at `bytes`.
std::uint64_t sumOfBytes(std::uint64_t sum, const void* bytes, std::size_t size);

/// True when `name` can be a name in a folder (no "/", no line end, neither "." nor "..").
bool isFolderName(std::string_view name);

/// A new random token of 32 hexadecimal digits.
std::string newToken();

} // namespace platform
