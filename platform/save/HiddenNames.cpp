// Hidden names beside a target: ".NAME.XXXXXX", the X's random letters, claimed with O_EXCL or
// a link, so that two saves never meet and no existing file is touched.
#include "platform/save/HiddenNames.h"

#include "platform/SafeSave.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The letters of a hidden name, as mkdtemp chooses them too.
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

std::string hiddenNamePattern(const std::filesystem::path& target) {
    // "." before and "." with the letters after must fit in a name of at most NAME_MAX bytes.
    constexpr std::size_t kRoom = NAME_MAX - 2 - save::kHiddenLetters;
    std::string name = target.filename().string();
    if (name.size() > kRoom) {
        std::size_t cut = kRoom;
        // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    const std::string folder = target.parent_path().string();
    return (folder.empty() ? std::string() : folder + "/") + "." + name + "." +
           std::string(save::kHiddenLetters, 'X');
}

} // namespace platform

namespace platform::save {

bool isHiddenNameOf(std::string_view name, const std::filesystem::path& target) {
    const std::string pattern = std::filesystem::path(hiddenNamePattern(target)).filename();
    const std::string_view prefix =
        std::string_view(pattern).substr(0, pattern.size() - kHiddenLetters);
    return name.size() == pattern.size() && name.substr(0, prefix.size()) == prefix &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return kLetters.find(c) != std::string_view::npos; });
}

void fillRandomLetters(std::string& name) {
    static std::atomic<std::uint64_t> counter{0};
    // splitmix64 over the time, the process and a counter: unpredictable enough for names that
    // are claimed with O_EXCL anyway.
    std::uint64_t x =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 32) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    for (std::size_t i = name.size() - kHiddenLetters; i < name.size(); ++i) {
        x += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        name[i] = kLetters[z % kLetters.size()];
    }
}

int makeHiddenFile(const std::string& destination, mode_t mode, std::string& name) {
    name = hiddenNamePattern(destination);
    int fd = -1;
    const int code = claimHiddenName(name, [&](const char* path) {
        fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0 ? 0 : errno;
    });
    errno = code;
    return fd;
}

int claimWithEmptyFile(std::string& name) {
    return claimHiddenName(name, [](const char* path) {
        const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    });
}

} // namespace platform::save
