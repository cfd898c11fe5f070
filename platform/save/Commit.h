// The one sequence that puts saved files in place, for a single file (a set of one) and for a
// set alike.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

namespace platform {
class SafeSaveFile;
}

namespace platform::save {

struct Target;

/// Puts finished files in place together.
class Commit {
public:
    /// What a commit does with the old files.
    struct Ways {
        /// Where names can be neither swapped nor linked, an old file is renamed aside so that
        /// it can come back (a set: a later failure takes the earlier files back); else the
        /// new file is simply renamed over it, the target never missing for a moment.
        bool renameAside = true;
        /// The replaced file is left under its hidden name for the caller (*replaced), not
        /// removed.
        bool keepReplaced = false;
    };

    /// Runs the sequence over `files`, each closed and checked already (written in place, or
    /// complete beside its target): the new data synced; under one hold, every file placed,
    /// the folders synced, each hidden file forgotten by the clean-up list once it is placed
    /// or removed, the kept old files removed (or, after a failure, the new files); then what
    /// is to be told is told. False with the reason in *error and the number of the file it
    /// concerns in *failed (each when given); every target is then as it was. With
    /// `ways.keepReplaced`, the old file's hidden name goes to *replaced (empty if none).
    static bool run(std::span<SafeSaveFile* const> files, Ways ways, std::string* error,
                    std::size_t* failed, std::filesystem::path* replaced);

private:
    static int syncNewData(std::span<SafeSaveFile* const> files, std::size_t& failed);
    static void settle(Target& target, SafeSaveFile& file, bool stands, bool keepReplaced);
    static void tellWarnings(std::span<SafeSaveFile* const> files);
};

} // namespace platform::save
