// The record of a creation's folders (.temp-folders) as a start's sweep reads it: the time and
// the peak memory of a sweep beside records of lines for folders long gone, with distinct names
// and with one name repeated, the folder there or not, and of big records grown by a fault: their
// folders gone, or all their lines naming a folder of the user's that is there (the start after
// it too, beside the record as that sweep left it).
//   folder_record_bench [MB] [RUNS]    MB: the size of the big records (default 20)
// Each sweep runs in a child process of its own, so that its peak memory is its own; the figure
// given is that peak less the peak of a sweep beside no record. The record is put back before
// each run (a sweep writes it anew with what it still says).
#include "platform/folder/FolderSweep.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    long peakKb = 0;
};

// The sweep beside `temp` in a child process: its wall time and peak memory.
Run sweepInChild(const fs::path& temp) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        platform::sweepFoldersBeside(temp);
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), usage.ru_maxrss};
}

std::string token(std::mt19937_64& random) {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

std::string letters(std::mt19937_64& random) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(6, 'A');
    for (auto& c : name)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

// A record of "+ TOKEN NAME" lines of at least `bytes` bytes; with `repeated`, every line names
// the one folder `repeated`, else each a folder of its own.
std::string recordText(std::size_t bytes, const std::string& repeated) {
    std::mt19937_64 random(1);
    std::string text;
    text.reserve(bytes + 64);
    // Whole lines until the size is reached.
    while (text.size() + 1 <= bytes)
        text += "+ " + token(random) + " " +
                (repeated.empty() ? ".temp." + letters(random) : repeated) + "\n";
    return text;
}

struct Case {
    std::string name;
    std::size_t bytes;
    std::string repeated; // the one name every line gives, or empty
    bool present;         // that folder lies beside temp/
    bool users = false;   // it holds a file of the user's and no mark: a sweep leaves it
    bool next = false;    // the start after, beside the record as the first sweep left it
};

} // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 20;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char pattern[] = "/tmp/folder-record-bench.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const auto temp = dir / "temp";
    fs::create_directory(temp);
    std::ofstream(temp / "tp00.png") << "old picture";
    const auto record = dir / ".temp-folders";

    // A sweep beside no record: the memory every sweep needs.
    long baseKb = 0;
    for (int i = 0; i < runs; ++i)
        baseKb = std::max(baseKb, sweepInChild(temp).peakKb);

    const std::size_t mib = 1 << 20;
    // "+ ", a token, a space, ".temp.XXXXXX" and the line end.
    const std::size_t kLine = 2 + 32 + 1 + 12 + 1;
    char big[32];
    std::snprintf(big, sizeof big, "%g", megabytes);
    const std::vector<Case> cases{
        {"distinct names, 1 MiB, folders gone", mib, "", false},
        {"one name repeated, 40,000 lines, folder gone", 40000 * kLine, ".temp.Ab12Cd", false},
        {"one name repeated, 40,000 lines, folder there", 40000 * kLine, ".temp.Ab12Cd", true},
        {"distinct names, " + std::string(big) + " MB, folders gone",
         static_cast<std::size_t>(megabytes * 1e6), "", false},
        {"one name repeated, " + std::string(big) + " MB, a folder of the user's there",
         static_cast<std::size_t>(megabytes * 1e6), ".temp.Ab12Cd", true, true},
        {"the same, the start after", static_cast<std::size_t>(megabytes * 1e6), ".temp.Ab12Cd",
         true, true, true},
    };
    std::printf("peak memory of a sweep beside no record: %ld MB\n\n", baseKb / 1024);
    std::printf("| record | lines | time (median of %d) | peak memory over that |\n", runs);
    std::printf("|---|---|---|---|\n");
    const auto source = dir / "record";
    for (const auto& c : cases) {
        // Written once, by a child, and copied for each run: the text is never held here, where
        // the memory it leaves to this process would count as each sweep's own.
        long lines = 0;
        int counted[2];
        if (::pipe(counted) != 0) {
            std::perror("pipe");
            return 1;
        }
        if (::fork() == 0) {
            const std::string text = recordText(c.bytes, c.repeated);
            const long count = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
            std::ofstream(source, std::ios::binary | std::ios::trunc) << text;
            std::_Exit(::write(counted[1], &count, sizeof count) == sizeof count ? 0 : 1);
        }
        ::close(counted[1]);
        if (::read(counted[0], &lines, sizeof lines) != sizeof lines)
            return 1;
        ::close(counted[0]);
        ::wait(nullptr);
        std::vector<double> times;
        long peakKb = 0;
        for (int i = 0; i < runs; ++i) {
            fs::copy_file(source, record, fs::copy_options::overwrite_existing);
            fs::remove_all(dir / ".temp.Ab12Cd");
            if (c.present)
                fs::create_directory(dir / ".temp.Ab12Cd");
            if (c.users)
                std::ofstream(dir / ".temp.Ab12Cd" / "notes.txt") << "my notes";
            if (c.next)
                sweepInChild(temp);
            const Run run = sweepInChild(temp);
            times.push_back(run.seconds);
            peakKb = std::max(peakKb, run.peakKb);
        }
        std::sort(times.begin(), times.end());
        std::printf("| %s | %ld | %.3f s | %+ld MB |\n", c.name.c_str(), lines,
                    times[times.size() / 2], (peakKb - baseKb) / 1024);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return 0;
}
