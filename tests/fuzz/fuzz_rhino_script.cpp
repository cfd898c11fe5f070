// The RhinoScript writer's reading of RAV exported text: a whole script or a refusal that
// names a line of the input.
#include "stadium/RhinoScript.h"
#include "stadium/fileOps.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto path = fuzz::scratchFile("input.txt", data, size);
    const auto lines = stadium::fileOps::readTextLines(path);
    if (!lines)
        return 0;
    std::size_t bad = 0;
    const auto script = stadium::RhinoScript::scriptFromRavText(*lines, "t/", bad);
    if (script.has_value() == (bad != 0) || bad > lines->size() + 1)
        fuzz::finding("a script and a bad line at once, or a line past the end");
    return 0;
}
