// Pitchwright's 3DS import: the file is read and its meshes become a new part of a model.
#include "stadium/OIFOps.h"
#include "stadium/mdl3DS.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto path = fuzz::scratchFile("input.3ds", data, size);
    stadium::mdl3DS::Model3DS model;
    auto target = stadium::OIFOps::newEmptyOif();
    stadium::mdl3DS::import3DSFile(path, model, target);
    return 0;
}
