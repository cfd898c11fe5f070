// coretool subcommands for OIF files: write an empty model, copy, dump and merge.
#include "platform/SafeSave.h"
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>
#include <string>

namespace coretool {

namespace {

using namespace stadium;

// The empty model comes straight from OIFOps::newEmptyOif, and the exit status is saveOif's: 0
// when the file was written, 1 when it was not.
int oifNew(const Args& args) {
    if (args.size() != 1)
        return usageError("oif-new OUT");
    return saveOif(OIFOps::newEmptyOif(), args[0]);
}

int oifCopy(const Args& args) {
    if (args.size() != 2)
        return usageError("oif-copy IN OUT");
    // The check runs before any read, so a copy onto its own input ends with 1 and touches neither
    // file.
    if (outputIsInput(args[1], {args[0]}))
        return 1;
    const OIFFile model = readOifFile(args[0]);
    // A model that fails readOk ends the command with 1, and nothing is written.
    return readOk(model) ? saveOif(model, args[1]) : 1;
}

int oifDump(const Args& args) {
    if (args.size() != 1)
        return usageError("oif-dump IN");
    const OIFFile model = readOifFile(args[0]);
    if (!readOk(model))
        return 1;
    const OIFHeader& h = model.header;
    // The header line shows the fields as stored, with the trailer's size last; the part lines
    // below count model.parts, not the header's partCount.
    std::printf("%s %d %d %d %d %d %d %zu\n", std::string(h.magic.trimmed()).c_str(), h.version,
                h.fileType, h.fileSize, h.long12, h.long16, h.partCount, model.trailer.size());
    // Each part prints as index|name|texture|vertexCount|indexCount, with the names trimmed.
    for (std::size_t i = 0; i < model.parts.size(); ++i) {
        const OIFPart& part = model.parts[i];
        std::printf("%zu|%s|%s|%d|%d\n", i, std::string(part.name.trimmed()).c_str(),
                    std::string(part.texture.trimmed()).c_str(), part.vertexCount, part.indexCount);
    }
    return 0;
}

int oifMerge(const Args& arguments) {
    // A copy is taken so that takeFlag can remove --crowd-only from any position; what remains
    // must be exactly IN and OUT.
    Args args = arguments;
    const bool crowdOnly = takeFlag(args, "crowd-only");
    if (args.size() != 2)
        return usageError("oif-merge IN OUT [--crowd-only]");
    if (outputIsInput(args[1], {args[0]}))
        return 1;
    OIFFile model = readOifFile(args[0]);
    if (!readOk(model))
        return 1;
    return saveOif(OIFOps::mergePartsWithSameTexture(model, crowdOnly), args[1]);
}

} // namespace

int saveOif(const OIFFile& model, const std::string& path) {
    // The whole model is built into one byte buffer first, so no part of the file is written when
    // building fails.
    const binaryOps::Bytes bytes = buildOifBytes(model);
    const std::string error = platform::saveFileContents(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // An empty error string from saveFileContents means success; any other text is the reason,
    // printed with the path.
    if (!error.empty()) {
        std::fprintf(stderr, "coretool: cannot write %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

// A failed read has already shown its message; the empty model is told by its file type.
bool readOk(const OIFFile& model) {
    return model.fileType == "OIF1";
}

// Parts are named from zero with texture tp00; for example, count 3 gives "Part 0", "Part 1" and
// "Part 2", and count 0 returns the plain empty model.
OIFFile modelWithEmptyParts(std::uint64_t count) {
    OIFFile model = OIFOps::newEmptyOif();
    for (std::uint64_t i = 0; i < count; ++i) {
        OIFPart part;
        part.name = "Part " + std::to_string(i);
        part.texture = "tp00";
        OIFOps::appendOifPart(part, model);
    }
    return model;
}

std::vector<Command> oifCommands() {
    // Each entry pairs a subcommand name with its usage text and its handler.
    return {{"oif-new", "oif-new OUT", oifNew},
            {"oif-copy", "oif-copy IN OUT", oifCopy},
            {"oif-dump", "oif-dump IN", oifDump},
            {"oif-merge", "oif-merge IN OUT [--crowd-only]", oifMerge}};
}

} // namespace coretool
