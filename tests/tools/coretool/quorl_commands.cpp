// coretool subcommands of Quorl's core: RAV text export and import, and a RAV file summary.
// Component messages are printed as INFO|text or ERROR|text lines on standard output, a wait for
// another Quorl's lock on standard error.
#include "quorl/AsciiTextFilter.h"
#include "quorl/QuorlCommands.h"
#include "quorl/RAVfile.h"
#include "tests/tools/coretool/coretool.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace coretool {

// A nonzero error prints an ERROR| line; zero prints an INFO| line.
void printQuorlOutput(const char* text, int error) {
    std::printf("%s|%s\n", error ? "ERROR" : "INFO", text);
}

// Both kinds of component output are routed here; the wait notice is flushed at once so that a
// script sees it while the lock wait blocks.
void printRavOutput(quorl::RAVfile& rav) {
    rav.SetOutput(printQuorlOutput);
    rav.SetWaitNotice([](const char* text, int) {
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
    });
}

namespace {

constexpr std::string_view kExportUsage =
    "rav-export-ascii IN.rav OUT.txt [--flags F] [--accuracy A]";
constexpr std::string_view kImportUsage = "rav-import-ascii IN.txt TARGET.rav";
constexpr std::string_view kInfoUsage = "rav-info IN.rav";

int ravExportAscii(const Args& given) {
    Args args = given;
    // When the options are absent, flags defaults to 3 and accuracy to 6; both options are removed
    // before the argument count is checked.
    const std::string flags = takeOption(args, "flags", "3");
    const std::string accuracy = takeOption(args, "accuracy", "6");
    quorl::AsciiTextFilter filter;
    const auto flagValue = parseWhole<int>(flags);
    const auto accuracyValue = parseWhole<int>(accuracy);
    // An unparsable option value gives the same usage error as a wrong argument count.
    if (args.size() != 2 || !flagValue || !accuracyValue)
        return usageError(kExportUsage);
    filter.SetFlags(*flagValue);
    filter.SetAccuracy(*accuracyValue);
    quorl::RAVfile rav;
    printRavOutput(rav);
    filter.SetOutput(printQuorlOutput);
    // The arguments are the RAV file (IN) and then the text file (OUT), in the order given on the
    // command line.
    return quorl::ExportFromRav(rav, filter, args[0], args[1], printQuorlOutput) ? 0 : 1;
}

int ravImportAscii(const Args& args) {
    if (args.size() != 2)
        return usageError(kImportUsage);
    quorl::AsciiTextFilter filter;
    quorl::RAVfile rav;
    printRavOutput(rav);
    filter.SetOutput(printQuorlOutput);
    // ImportToRav takes the target RAV first and the text file second, the reverse of the command
    // line's order.
    return quorl::ImportToRav(rav, filter, args[1], args[0], printQuorlOutput) ? 0 : 1;
}

int ravInfo(const Args& args) {
    if (args.size() != 1)
        return usageError(kInfoUsage);
    quorl::RAVfile rav;
    printRavOutput(rav);
    // The file is read with a shared lock; on failure the messages have already been printed
    // through the output routing, and the exit status is 1.
    if (!rav.Read(args[0], platform::LockMode::Shared))
        return 1;
    // The counts come from the header, while the object and texture lines come from the loaded
    // vectors; the "textures=" field is the size of orders.
    std::printf("objects %d\n", rav.header.objectCount);
    for (std::size_t i = 0; i < rav.objects.size(); ++i) {
        const quorl::RAVobject& o = rav.objects[i];
        std::printf("object %zu name=%s type=%d vertexes=%zu uvs=%zu colours=%zu textures=%zu\n", i,
                    o.name.c_str(), o.type, o.vertices.size(), o.uvs.size(), o.colours.size(),
                    o.orders.size());
    }
    std::printf("textures %d\n", rav.header.textureCount);
    for (std::size_t t = 0; t < rav.textures.size(); ++t)
        std::printf("texture %zu name=%s\n", t, rav.textures[t].name.c_str());
    // The loaded data is freed only after everything has been printed.
    rav.Free();
    return 0;
}

} // namespace

std::vector<Command> quorlCommands() {
    return {
        {"rav-export-ascii", kExportUsage, ravExportAscii},
        {"rav-import-ascii", kImportUsage, ravImportAscii},
        {"rav-info", kInfoUsage, ravInfo},
    };
}

} // namespace coretool
