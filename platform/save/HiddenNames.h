// The hidden names beside a target under which a save makes its new file or keeps the old one,
// and a folder swap its folders: their shape, their random letters, and the one way a free one
// is claimed.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::save {

/// A hidden name is ".NAME." and this many random letters or digits; hiddenNamePattern ends in
/// as many X's, as mkdtemp wants them.
constexpr std::size_t kHiddenLetters = 6;

/// True when `name` (one name, no folder) has the shape of a hidden name beside `target`: the
/// prefix of hiddenNamePattern(target) and kHiddenLetters letters or digits.
bool isHiddenNameOf(std::string_view name, const std::filesystem::path& target);

/// Gives the last kHiddenLetters characters of `name` (a hiddenNamePattern) new random letters,
/// without allocating.
void fillRandomLetters(std::string& name);

/// Tries this many sets of letters before a claim gives up with EEXIST.
constexpr int kHiddenNameTries = 100;

/// Claims a free hidden name in `name` (a hiddenNamePattern): new letters each time, until
/// `claim(path)`, which makes something there (a file, a link) only where nothing is, answers
/// other than EEXIST. 0, or the error of the last claim. Allocates nothing.
template <typename Claim>
int claimHiddenName(std::string& name, Claim&& claim) {
    for (int attempt = 0; attempt < kHiddenNameTries; ++attempt) {
        fillRandomLetters(name);
        if (const int code = claim(name.c_str()); code != EEXIST)
            return code;
    }
    return EEXIST;
}

/// Makes a new file under a hidden name beside `destination`, with the permissions `mode` less
/// what the umask (or the folder's default ACL) takes away: the open descriptor with the name
/// in `name`, or -1 with errno set.
int makeHiddenFile(const std::string& destination, mode_t mode, std::string& name);

/// Claims a free hidden name in `name` (a hiddenNamePattern) with an empty private file, which
/// a rename may then replace; 0, or the error. Allocates nothing.
int claimWithEmptyFile(std::string& name);

} // namespace platform::save
