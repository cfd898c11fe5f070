/*
 * Gives the fuzz targets a scratch folder of their own, named by process id so parallel fuzzers
 * never share files, in /dev/shm when that is a writable directory and in the system's temporary
 * folder otherwise. The folder is made on first use and removed at exit, and scratchFile writes
 * each input into it or ends the run. quietPlatform installs one lenient scripted platform at its
 * first call and clears its logs at every call. finding aborts after a message, so the fuzzer
 * keeps the input.
 */
#include "tests/fuzz/fuzz_support.h"

#include "tests/platform/ScriptedPlatform.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fuzz {

namespace {

std::filesystem::path makeScratchFolder() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
        base = std::filesystem::temp_directory_path();
    auto folder = base / ("pw-fuzz-" + std::to_string(::getpid()));
    // Without an error code this call throws if the folder cannot be made.
    std::filesystem::create_directories(folder);
    return folder;
}

const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = makeScratchFolder();
    // Registered once the folder exists, so the clean-up runs before the folder's path is
    // destroyed at exit (registering it inside the initialiser ran it afterwards).
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchFolder(), ec);
        });
        return true;
    }();
    (void)cleanup;
    return folder;
}

} // namespace

void quietPlatform() {
    // The platform is made once and never deleted, so it stays installed for every later input.
    static platform::ScriptedPlatform* ui = [] {
        auto* p = new platform::ScriptedPlatform;
        p->lenient = true;
        platform::install(p);
        return p;
    }();
    ui->messages.clear();
    ui->fileRequests.clear();
    ui->progressLog.clear();
    ui->urls.clear();
}

std::filesystem::path scratchFile(std::string_view name, const std::uint8_t* data,
                                  std::size_t size) {
    auto path = scratchFolder() / std::string(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // An empty input skips fwrite and leaves an empty file; a failed open, write or close ends the
    // run instead of letting a target read a partial file.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

std::filesystem::path sourcePath(std::string_view relative) {
    return std::filesystem::path(PW_SOURCE_DIR) / std::string(relative);
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void finding(const char* what) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::abort();
}

} // namespace fuzz
