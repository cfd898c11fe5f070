// pixvat's landmark file reader: a whole set whose declared count the listed points cover, or a
// refusal that leaves no points.
#include "pixvat/analysis/PvLandMark.h"
#include "tests/fuzz/fuzz_support.h"

#include <iostream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto path = fuzz::scratchFile("landmarks.txt", data, size);
    // The reader's messages go to standard output: keep the fuzzer's output readable.
    std::ostringstream quiet;
    std::streambuf* const old = std::cout.rdbuf(quiet.rdbuf());
    pixvat::PvLandMark set;
    const bool ok = set.Read(path.string());
    std::cout.rdbuf(old);
    std::size_t points = 0;
    for (const auto& group : set.groups)
        points += group.size();
    if (!ok && points != 0)
        fuzz::finding("a refused landmark file left points behind");
    if (ok && (set.groups.size() != set.groupCount || set.declaredCount > points))
        fuzz::finding("a landmark set whose counts its lists do not cover");
    return 0;
}
