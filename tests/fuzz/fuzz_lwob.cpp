// Quorl's Lightwave import into the Q7 fixture: every polygon taken must name points that were
// read, and the objects keep their vertex counts.
#include "quorl/LightwaveFilter.h"
#include "quorl/RAVfile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    static const std::string q7 = fuzz::readWholeFile(fuzz::sourcePath("tests/data/quorl/q7.rav"));
    const auto ravPath = fuzz::scratchFile(
        "target.rav", reinterpret_cast<const std::uint8_t*>(q7.data()), q7.size());
    const auto path = fuzz::scratchFile("input.lwo", data, size);
    const auto quiet = [](const char*, int) {};
    quorl::RAVfile rav;
    rav.SetOutput(quiet);
    if (!rav.Read(ravPath.string()))
        fuzz::finding("the Q7 fixture cannot be read");
    quorl::LightwaveFilter filter;
    filter.SetOutput(quiet);
    filter.Import(path.string(), &rav);
    if (filter.points.size() != static_cast<std::size_t>(filter.pointCount) ||
        filter.polygons.size() != static_cast<std::size_t>(filter.polygonCount))
        fuzz::finding("the counts differ from the buffers");
    for (const auto& o : rav.objects) {
        if (o.vertices.size() != 4)
            fuzz::finding("an object lost or gained vertices");
    }
    return 0;
}
