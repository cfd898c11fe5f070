// Feeds files to a fuzz target outside libFuzzer: every file named, and every file in the
// folders named (sorted, hidden files and README.md skipped), each from an exactly sized heap
// copy so that the sanitizers see any read past its end. A name that does not exist, a folder
// without inputs, or no input at all is a failure: a replay that checks nothing must not pass.
#include "platform/settings/InputFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool replayable(const std::filesystem::path& path) {
    const auto name = path.filename().string();
    return !name.empty() && name[0] != '.' && name != "README.md";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            const std::size_t before = files.size();
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file() && replayable(entry.path()))
                    files.push_back(entry.path());
            if (files.size() == before) {
                std::fprintf(stderr, "No inputs in %s\n", arg.c_str());
                return 1;
            }
        } else if (platform::isInputFile(arg)) {
            files.push_back(arg);
        } else {
            std::fprintf(stderr, "No input file or folder %s\n", arg.c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string bytes;
        std::string error;
        if (!platform::readInputFile(file, bytes, &error)) {
            std::fprintf(stderr, "Cannot read %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        // The input is printed first, so a crash names it.
        std::fprintf(stderr, "%s\n", file.c_str());
        auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
        if (!bytes.empty())
            std::memcpy(copy.get(), bytes.data(), bytes.size());
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    }
    std::printf("Replayed %zu inputs\n", files.size());
    return files.empty() ? 1 : 0;
}
