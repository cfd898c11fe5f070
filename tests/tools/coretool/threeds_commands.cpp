// coretool subcommands for 3DS files: list a file's materials and meshes, import one into an
// OIF model.
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "stadium/mdl3DS.h"
#include "tests/tools/coretool/coretool.h"

#include <charconv>
#include <cstdio>

namespace coretool {

namespace {

using namespace stadium;

// Prints material lines first and then mesh lines, all separated by "|". A file that fails to read
// exits with 1 and prints nothing.
int dump3ds(const Args& args) {
    if (args.size() != 1)
        return usageError("3ds-dump IN");
    mdl3DS::Model3DS model;
    if (!mdl3DS::read3DS(args[0], model))
        return 1;
    for (const auto& m : model.materials)
        std::printf("material|%s|%s\n", m.name.c_str(), m.textureFile.c_str());
    for (const auto& m : model.meshes)
        std::printf("mesh|%s|%d|%d|%s\n", m.name.c_str(), m.vertexCount, m.faceCount,
                    m.materialName.c_str());
    return 0;
}

int threeDsToOif(const Args& arguments) {
    Args args = arguments;
    // The --parts option is removed before the positional count is checked. A missing --parts
    // means zero, and a negative value is a usage error.
    const auto partCount = parseWhole<int>(takeOption(args, "parts", "0"));
    if (args.size() != 2 || !partCount || *partCount < 0)
        return usageError("3ds-to-oif IN OUT [--parts N]");
    // The command refuses to write over its own input.
    if (outputIsInput(args[1], {args[0]}))
        return 1;
    OIFFile oif = OIFOps::newEmptyOif();
    // The OIF model is filled with the requested number of empty parts before the import runs.
    for (int i = 0; i < *partCount; ++i)
        OIFOps::appendOifPart(OIFPart{}, oif);
    mdl3DS::Model3DS model;
    // Exits with 1 when the import reports failure, and no output file is written.
    if (!mdl3DS::import3DSFile(args[0], model, oif)) {
        std::fprintf(stderr, "coretool: no part imported from %s\n", args[0].c_str());
        return 1;
    }
    return saveOif(oif, args[1]);
}

} // namespace

std::vector<Command> threeDsCommands() {
    return {{"3ds-dump", "3ds-dump IN", dump3ds},
            {"3ds-to-oif", "3ds-to-oif IN OUT [--parts N]", threeDsToOif}};
}

} // namespace coretool
