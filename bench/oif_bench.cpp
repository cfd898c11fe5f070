// Reading and writing a 200 MB OIF model of 10,000 parts against copying the same file with cp.
// Usage: oif_bench [--warm] [FOLDER] (default: the system's temporary folder). Prints the median
// of seven runs of each and their ratio. By default every run works in memory fresh from the
// system, as a program's first load does; --warm keeps freed memory in the process, so later
// runs reuse pages that are already mapped, as a long-running editor's later loads do.
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// The process's own environment, passed unchanged to each cp started below.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace stadium;

// One part is filled once and appended 10,000 times with only its name changed, so every part has
// 780 vertices and 1,115 indices.
OIFFile makeModel() {
    constexpr int kParts = 10000, kVertices = 780, kIndices = 1115;
    OIFFile model = OIFOps::newEmptyOif();
    OIFPart part;
    part.texture = "tp00";
    part.vertices.resize(kVertices);
    for (int i = 0; i < kVertices; ++i)
        part.vertices[static_cast<std::size_t>(i)] = {float(i),   float(i % 7), -float(i),
                                                      0xFFD0D0DA, float(i % 2), float(i % 3)};
    part.indices.resize(kIndices);
    for (int i = 0; i < kIndices; ++i)
        part.indices[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % kVertices);
    part.vertexCount = kVertices;
    part.indexCount = kIndices;
    for (int p = 0; p < kParts; ++p) {
        part.name = "Part " + std::to_string(p);
        OIFOps::appendOifPart(part, model);
    }
    return model;
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// cp is looked up through PATH; only a failure to start it ends the program, and its exit status
// is not checked.
void runCp(const fs::path& from, const fs::path& to) {
    std::string a0 = "cp", a1 = from.string(), a2 = to.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start cp\n");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

// Takes a copy so the caller's order is kept; with seven times it returns index 3, the fourth
// smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --warm counts only as the first argument; with mmap turned off and a 1 GiB trim threshold,
    // large blocks come from the heap and freed memory stays in the process for the next run.
    if (!args.empty() && args.front() == "--warm") {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        args.erase(args.begin());
    }
    const fs::path folder =
        fs::path(args.empty() ? fs::temp_directory_path().string() : args.front()) / "oif_bench";
    fs::create_directories(folder);
    const fs::path source = folder / "model.oif", byCp = folder / "cp.oif",
                   byUs = folder / "copy.oif";
    {
        // Built in its own scope so the model and its bytes are freed before any timed run starts.
        const auto bytes = buildOifBytes(makeModel());
        if (!binaryOps::writeBytesToFile(bytes, source)) {
            std::fprintf(stderr, "cannot write %s\n", source.c_str());
            return 1;
        }
    }
    std::printf("model: %ju bytes, 10000 parts\n",
                static_cast<std::uintmax_t>(fs::file_size(source)));

    std::vector<double> cpTimes, readTimes, writeTimes, ourTimes;
    for (int run = 0; run < 7; ++run) {
        // Both copies are removed first, so cp and the write each make a new file on every run.
        fs::remove(byCp);
        fs::remove(byUs);
        cpTimes.push_back(seconds([&] { runCp(source, byCp); }));
        double readTime = 0, writeTime = 0;
        // The outer time also covers the model's destruction when the lambda ends, which neither
        // the read time nor the write time includes.
        ourTimes.push_back(seconds([&] {
            OIFFile model;
            readTime = seconds([&] { model = readOifFile(source); });
            writeTime = seconds([&] {
                if (!binaryOps::writeBytesToFile(buildOifBytes(model), byUs))
                    std::exit(1);
            });
        }));
        readTimes.push_back(readTime);
        writeTimes.push_back(writeTime);
    }
    // Only sizes are compared, and only for the last run's copy.
    const bool same = fs::file_size(byUs) == fs::file_size(source);
    const double cp = median(cpTimes), ours = median(ourTimes);
    std::printf("cp:           %7.3f s\n", cp);
    std::printf("read + write: %7.3f s (read %.3f s, write %.3f s)%s\n", ours, median(readTimes),
                median(writeTimes), same ? "" : "  SIZE DIFFERS");
    std::printf("ratio:        %7.2f\n", ours / cp);
    fs::remove_all(folder);
    // Ends with 1 when the sizes differ, so a script can tell.
    return same ? 0 : 1;
}
