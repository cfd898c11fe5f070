// Replacing a file's contents so that a failed save never leaves half a file and a save that
// succeeded is on disk, while links, devices and pipes stay what they are: the one way every
// program of ours puts files in place. Its parts live in platform/save/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

namespace save {
class Commit;
struct WriteBehind;
} // namespace save

/// The file a path finally names: symbolic links followed one by one (relative ones against
/// their own folder), as far as they go; the path itself when it is no link. A chain longer
/// than the system's limit gives an empty path.
std::filesystem::path finalTarget(const std::filesystem::path& path);

/// The hidden name beside `target` under which a file is made or kept before it takes the
/// target's place: "." + the target's name + "." + six random characters that make it unique.
/// A name that would pass the 255-byte limit of a name is cut (on a character boundary) first.
std::string hiddenNamePattern(const std::filesystem::path& target);

/// Replaces the contents of `target` with `bytes` the safe way: links resolved to the final
/// target; a regular file (or none) written beside it, synced, and renamed over it, keeping
/// owner, mode, ACL and extended attributes; a target that exists and is not a regular file
/// (FIFO with a reader, device) written in place; a directory refused. Returns an empty string
/// on success, else the reason (system error text).
std::string saveFileContents(const std::filesystem::path& target, std::string_view bytes);

/// Replaces the contents of `target` with a copy of the regular file `source`, as
/// saveFileContents does; empty on success, else the reason.
std::string saveFileCopy(const std::filesystem::path& source, const std::filesystem::path& target);

/// Puts a copy of the regular file `source` at `target` where nothing stands there, as
/// saveFileCopy writes it: made under a fresh hidden name, and never written through nor put
/// over what lies at `target` by the time it is placed (a link, dangling or not, included).
/// Empty when the copy stands or something else holds the name, else the reason.
std::string placeFileCopy(const std::filesystem::path& source, const std::filesystem::path& target);

/// Receives the warnings of saves that succeeded all the same: a replaced file that has other
/// hard links (they keep the old contents), a kept old file that could not be removed, an
/// extended attribute that could not be copied. Each is one line of text naming the file. By
/// default it is written to standard error ("Warning: TEXT"); a window program routes it into
/// the message or log that shows the save. Set it before saving starts; an empty hook restores
/// the default.
void setSaveWarningHook(std::function<void(const std::string&)> hook);

/// Hands one warning to the hook (for the mechanism's own parts).
void saveWarning(const std::string& warning);

/// What tells one state of a file from another: the same device, inode, size and modification
/// time are taken to be the same file, unchanged.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = -1, modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of an open file; one that matches no file when it cannot be had.
FileStamp fileStamp(int fd);

/// The stamp of what `path` names (symbolic links followed); one that matches no file when
/// nothing is there.
FileStamp fileStamp(const std::filesystem::path& path);

/// What a save does with a symbolic link at the target's path: write through it to the file it
/// finally names, or replace the link itself with the new file (as when unpacking into a folder,
/// where nothing may land outside it).
enum class LinkHandling { Follow, Replace };

/// How a set keeps an old file while its new one takes the name, strongest first: swap the two
/// names in one step; give the old file a second, hidden name and rename the new one over it;
/// rename the old file to a hidden name and the new one into its place. A file system that
/// refuses one (names that cannot be swapped, as network and FAT-family file systems answer; no
/// hard links) gets the next.
enum class Placement { Exchange, LinkAside, RenameAside };

/// The first way of keeping old files that sets try from now on (Exchange, every way, unless
/// changed), so that tests run the weaker ways on any file system.
void setFirstPlacement(Placement first);

/// Streaming form: open() picks the same destination; write through file(); close() checks the
/// writes; commit() syncs the data, puts the file in place and syncs its folder (or only closes
/// one written in place). Until then the temporary file is registered with the process: it is
/// removed when the object goes, when the program ends through exit(), and when a signal whose
/// default action ends the program ends it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
/// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, where the program left them
/// at their default action), on whatever thread it lands.
class SafeSaveFile {
public:
    SafeSaveFile();
    /// Closes an open file; a temporary file that was not committed is removed.
    ~SafeSaveFile();
    SafeSaveFile(const SafeSaveFile&) = delete;
    SafeSaveFile& operator=(const SafeSaveFile&) = delete;

    /// Opens the destination for `target`; false with the reason in *error (when given). No
    /// temporary file that can be made beside the target is a refusal too (the target is never
    /// written in place then): refusedFolder() names the folder. A file that no rename may
    /// replace (immutable, append-only, another user's in a sticky folder) and a FIFO that no
    /// process reads are refused at once.
    bool open(const std::filesystem::path& target, std::string* error,
              LinkHandling links = LinkHandling::Follow);
    /// The stream to write to; null before a successful open() and after close() or commit().
    /// Over a new file it starts the disk's write-back of every few megabytes written, and has
    /// no fileno(): descriptor() gives the file.
    std::FILE* file() { return m_file; }
    /// The descriptor the bytes go to, for writing around the stream (flush it first) or
    /// looking at the file; -1 when no stream is open.
    int descriptor() const;
    /// The file being written beside the target, for libraries that open files by name; empty
    /// when the target is written in place or nothing is open.
    const std::filesystem::path& temporaryPath() const { return m_temporary; }
    /// Checks every write and closes the stream, leaving the complete file beside the target
    /// for commit(); false with the reason in *error (when given), and the temporary file is
    /// then removed. True at once when already closed.
    bool close(std::string* error);
    /// Closes (as close()), syncs the data, renames the temporary file over the target and
    /// syncs the folder; false with the reason in *error (when given), and the target is left
    /// as it was. A replaced file with other hard links is told to the warning hook. With
    /// `replaced` given, a regular file that was replaced is not deleted but kept under a hidden
    /// name given back there (swapped in the same step, or linked there first where names
    /// cannot be swapped; empty when nothing was kept: no old file, or neither way works
    /// there); the caller then owns that file.
    bool commit(std::string* error, std::filesystem::path* replaced = nullptr);
    /// Lets commit() replace only the file `stamp` describes (a file read, edited and written
    /// back whole): when the destination is another file, none, or that file changed, at the
    /// moment its name changes, it is left or put back as it was, and commit() fails with
    /// targetChanged() true. The stamp of no file (FileStamp{}) lets commit() only take a free
    /// name: whatever stands there by then stays. Call after open(). A file taken into a set
    /// keeps it: the set's commit() then fails ("another program changed NAME meanwhile") and
    /// every target stays.
    void replaceOnly(const FileStamp& stamp) { m_expected = stamp, m_checkExpected = true; }
    /// After a failed commit(): true when it failed because the target was not the file that
    /// replaceOnly() named.
    bool targetChanged() const { return m_changed; }
    /// Closes and forgets what was written (the temporary file is removed); the target is
    /// unchanged unless it is written in place.
    void abandon();
    /// Where the bytes finally land (the link's target for a link).
    const std::filesystem::path& destination() const { return m_destination; }
    /// After open() failed because no file could be made beside the target: that folder (the
    /// current folder's path for a bare name); empty otherwise.
    const std::filesystem::path& refusedFolder() const { return m_refusedFolder; }

private:
    friend class SafeSaveSet;
    friend class save::Commit;
    /// Checks every write and closes the stream; 0 or the system error (kept for later calls).
    /// A new file's data is synced now through its descriptor, unless one sync of its file
    /// system will reach it: the descriptor then stays open for that later sync.
    int finish();
    /// The warning for the other names of the replaced file, `replacedNames` of which are
    /// replaced by this save; empty when none keeps the old contents.
    std::string linkWarning(unsigned replacedNames) const;

    std::FILE* m_file = nullptr;
    std::filesystem::path m_destination;
    std::filesystem::path m_temporary; // empty when writing in place
    std::filesystem::path m_refusedFolder;
    std::filesystem::path m_requested; // the target as given, its links not followed
    int m_descriptor = -1; // the new file, open from open() until its data is synced and placed
    std::unique_ptr<save::WriteBehind> m_writeBehind; // the stream over m_descriptor, when new
    std::uintmax_t m_fileSystem = 0;                  // the device m_descriptor's file lies on
    bool m_synced = false;                            // the new file's data is on disk
    int m_slot = -1;     // the temporary file's entry in the process's list of them
    int m_failure = 0;   // the error finish() met, reported again by commit()
    bool m_open = false; // opened, and neither committed nor abandoned since
    // What stood at the destination when it was opened, if anything: its device and inode tell
    // a set which of its names are one file.
    bool m_existed = false;
    std::uintmax_t m_device = 0, m_inode = 0;
    std::uintmax_t m_names = 0; // the hard links the replaced regular file had
    std::string m_warning;      // what could not be carried over, told once committed
    LinkHandling m_links = LinkHandling::Follow;
    FileStamp m_expected;         // the only file commit() may replace, when checked
    bool m_checkExpected = false; // replaceOnly() was called
    bool m_changed = false;       // the last commit() met another file than m_expected
};

/// Several files replaced as one: each is written complete beside its target through its own
/// SafeSaveFile, and commit() puts either all of them in place or none. The new files' data is
/// synced in bulk before the first name changes, and every folder once after the last. Every
/// old file is kept under a hidden name (see Placement) until the whole set stands on disk, so
/// that a failure can put the earlier ones back; what was kept is removed last. A pipe or
/// device among the targets is written in place, as SafeSaveFile does, and cannot be taken
/// back. An ending signal, on any thread, waits while a set is being put in place, and nothing
/// is allocated then.
class SafeSaveSet {
public:
    SafeSaveSet();
    /// Forgets whatever was not committed (the temporary files are removed).
    ~SafeSaveSet();
    SafeSaveSet(const SafeSaveSet&) = delete;
    SafeSaveSet& operator=(const SafeSaveSet&) = delete;

    /// Opens the destination of one more target; the stream to write it through, or null with
    /// the reason in *error (when given). Two targets that are one name (after following
    /// symbolic links) are refused; two names of one file (hard links) are two targets.
    std::FILE* add(const std::filesystem::path& target, std::string* error,
                   LinkHandling links = LinkHandling::Follow);
    /// Checks the writes of the file added last and closes it, so that a set of many files
    /// holds one open stream at a time; false with the reason in *error (when given).
    bool closeLast(std::string* error);
    /// What take() does with a file whose target is already in the set: refuse it, or let it
    /// replace the earlier one (whose temporary file goes), as writing both in turn would, when
    /// both were given the same name. Two names that lead to one file through symbolic links
    /// are refused either way: writing both in turn would leave neither what its name asked.
    enum class SameTarget { Refuse, Replace };
    /// Takes a file opened (and perhaps closed) through its own SafeSaveFile into the set, with
    /// its number in the set in *index (when given); false with the reason in *error when it
    /// names a file already in the set and `same` refuses it (it is then dropped).
    bool take(std::unique_ptr<SafeSaveFile> file, std::string* error,
              SameTarget same = SameTarget::Refuse, std::size_t* index = nullptr);
    /// Checks every write and close, then puts every file in place. False with the reason in
    /// *error and the number of the target it concerns (0-based, in the order added) in
    /// *failed (each when given); every target is then as it was before. An old file that
    /// could not be put back is named in the reason with the hidden name it now has.
    bool commit(std::string* error, std::size_t* failed = nullptr);
    /// Forgets everything written; no target changes (but those written in place).
    void abandon();
    /// The number of files in the set.
    std::size_t size() const { return m_files.size(); }

private:
    /// A text that is equal for two paths exactly when they are one name: the resolved folder
    /// and the name in it.
    std::string identity(const std::filesystem::path& path);
    /// Counts the descriptor a file kept once its stream closed, or closes it where no sync of
    /// the set will need it: up to kFilesSyncedAlone files are synced one by one, and beyond
    /// that one descriptor on each file system serves to sync the whole file system.
    void keepDescriptor(SafeSaveFile& file);
    /// Forgets the descriptor a file kept (it leaves the set).
    void dropDescriptor(SafeSaveFile& file);

    std::vector<std::unique_ptr<SafeSaveFile>> m_files;
    std::vector<std::string> m_requested; // each file's target as given, by number
    std::unordered_map<std::string, std::size_t> m_identities; // identity -> number
    std::unordered_map<std::string, std::string> m_folders;    // folder -> its resolved path
    std::unordered_map<std::uintmax_t, std::size_t> m_kept;    // device -> descriptors kept
    std::size_t m_keptCount = 0;                               // descriptors kept in all
};

/// One file of a set: its target and its complete contents.
struct FileContents {
    std::filesystem::path target;
    std::string_view bytes;
};

/// Replaces the contents of every target together, through a SafeSaveSet: empty on success,
/// else the reason, with the number of the file it concerns in *failed (when given); every
/// target is then as it was.
std::string saveFileSetContents(std::span<const FileContents> files, std::size_t* failed = nullptr);

} // namespace platform
