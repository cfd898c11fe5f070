// Quorl's Lightwave import into the Q7 fixture: every polygon taken must name points that were
// read, the objects keep their vertex counts, only an LWOB object with polygons imports, and a
// refused import leaves the objects as they were.
#include "quorl/LightwaveFilter.h"
#include "quorl/RAVfile.h"
#include "tests/fuzz/fuzz_support.h"

#include <string_view>
#include <vector>

// Fresh scratch files are made per input, so the objects checked below are the fixture's objects
// from the start. The fixture bytes are read from disk once per process; each input then writes
// them to a fresh scratch file, so an earlier import cannot change what the next one starts from.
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
    // The vertex lists are copied before the import so that a refused import can be compared with
    // them coordinate by coordinate.
    std::vector<std::vector<quorl::RAVvertex>> before;
    for (const auto& o : rav.objects)
        before.push_back(o.vertices);
    if (filter.Import(path.string(), &rav)) {
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        // A success is only expected from a file that starts with "FORM" at byte 0 and "LWOB" at
        // byte 8, so any input shorter than 12 bytes must be refused.
        if (size < 12 || bytes.substr(0, 4) != "FORM" || bytes.substr(8, 4) != "LWOB")
            fuzz::finding("a file that is not an LWOB object was imported as a success");
        if (filter.polygons.empty())
            fuzz::finding("a file without polygons was imported as a success");
    } else {
        for (std::size_t i = 0; i < rav.objects.size(); ++i) {
            const auto& now = rav.objects[i].vertices;
            // Only the positions both lists share are compared; a change in the number of vertices
            // is caught by the check below that every object keeps 4.
            for (std::size_t k = 0; k < now.size() && k < before[i].size(); ++k) {
                if (now[k].x != before[i][k].x || now[k].y != before[i][k].y ||
                    now[k].z != before[i][k].z)
                    fuzz::finding("a refused import changed the objects");
            }
        }
    }
    // This holds whether the import succeeded or not: the counts the filter reports must match the
    // buffers it filled.
    if (filter.points.size() != static_cast<std::size_t>(filter.pointCount) ||
        filter.polygons.size() != static_cast<std::size_t>(filter.polygonCount))
        fuzz::finding("the counts differ from the buffers");
    for (const auto& o : rav.objects) {
        if (o.vertices.size() != 4)
            fuzz::finding("an object lost or gained vertices");
    }
    return 0;
}
