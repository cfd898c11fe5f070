// coretool subcommands for RAV exported text and crowds: dump a RAV text, import crowds,
// boards and banners into a new model, and generate the rows of one block.
#include "stadium/CrowdModule.h"
#include "stadium/NumberOps.h"
#include "stadium/OIFOps.h"
#include "stadium/RAVOps.h"
#include "stadium/fileOps.h"
#include "tests/tools/coretool/coretool.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <variant>

namespace coretool {

namespace {

using namespace stadium;

constexpr std::string_view kImportCrowds = "import-crowds IN OUT --seed N [--height H] [--parts K]";
constexpr std::string_view kImportBoards = "import-boards IN OUT [--parts K]";
constexpr std::string_view kImportBanners = "import-banners IN OUT [--parts K] [--away]";
constexpr std::string_view kCrowdRows =
    "crowd-rows --p0 X,Y,Z --p1 X,Y,Z --p2 X,Y,Z --p3 X,Y,Z [--height H] [--rows R] "
    "[--spacing S] [--width W] [--seed N]";

// Shortest text that reads back as the same float.
std::string number(float value) {
    // The buffer is large enough for the shortest text std::to_chars writes for any float, so ptr
    // marks the end of the number; for example 0.1f gives "0.1".
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Accepts only a text that is wholly one finite number: "1.5" passes, but "1.5x", "inf" and "nan"
// are refused, and empty text fails because from_chars reports an error on it.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reads "X,Y,Z": exactly three comma-separated items, each checked by parseNumber and then
// narrowed to float. u, v and colour are not set here.
std::optional<OIFVertex> parsePoint(std::string_view text) {
    const myOps::SplitItems items = myOps::splitString(text, ',');
    if (items.count() != 3)
        return std::nullopt;
    double xyz[3];
    for (std::size_t k = 0; k < 3; ++k) {
        // SplitItems counts from 1, so item k + 1 is the k-th coordinate.
        const auto value = parseNumber(items.item(k + 1));
        if (!value)
            return std::nullopt;
        xyz[k] = *value;
    }
    OIFVertex v;
    v.x = static_cast<float>(xyz[0]);
    v.y = static_cast<float>(xyz[1]);
    v.z = static_cast<float>(xyz[2]);
    return v;
}

// The same comma-separated form that parsePoint reads, written with the shortest float texts.
std::string pointText(const OIFVertex& v) {
    return number(v.x) + "," + number(v.y) + "," + number(v.z);
}

// Output is the document's exmode on one line. Then, per object, NAME|VERTEXCOUNT|TEXTURECOUNT,
// followed by one X,Y,Z,U,V,COLOUR line for each vertex held, with the colour as eight upper-case
// hex digits (colour 255 prints 000000FF).
int ravDump(const Args& args) {
    if (args.size() != 1)
        return usageError("rav-dump IN");
    const auto read = RAVOps::tryReadRavText(args[0]);
    // A refused file ends with status 1 before anything is printed.
    if (!read)
        return 1;
    const RavDocument& doc = *read;
    std::printf("%d\n", doc.exmode);
    for (const RavObject& o : doc.objects) {
        std::printf("%s|%d|%d\n", o.name.c_str(), o.vertexCount, o.textureCount);
        for (const OIFVertex& v : o.vertices)
            std::printf("%s,%s,%s,%s,%s,%08X\n", number(v.x).c_str(), number(v.y).c_str(),
                        number(v.z).c_str(), number(v.u).c_str(), number(v.v).c_str(),
                        static_cast<unsigned>(v.colour));
    }
    return 0;
}

// One import run: a new model holding K empty parts "Part i" with the slot tp00, and the
// document of the input file (RAV text, or the quads of a 3DS model).
struct ImportRun {
    // Only project.oif is written out, but each importer is handed the whole project.
    Project project;
    RavDocument document;
    // OUT, kept until finishImport saves the model there.
    std::string out;
};

// Takes --parts and the two paths; exit status 2 on bad arguments, 1 when the input was refused.
std::variant<ImportRun, int> startImport(Args& args, std::string_view usage, RAVOps::QuadKind kind,
                                         float crowdHeight = 0, bool homeBanners = true) {
    // Parts default to 0 and must not exceed 1000. --parts is removed first so that exactly IN and
    // OUT must remain; any option the caller has not already taken leaves the count wrong and
    // gives the usage error.
    const auto parts = parseWhole<std::uint64_t>(takeOption(args, "parts", "0"));
    if (!parts || *parts > 1000 || args.size() != 2)
        return usageError(usage);
    // This is checked before anything is read, so a command that names its input as its output
    // ends with status 1 without touching either file.
    if (outputIsInput(args[1], {args[0]}))
        return 1;
    ImportRun run;
    // The empty parts exist before the importer runs, so it adds to a model that already holds K
    // parts.
    run.project.oif = modelWithEmptyParts(*parts);
    const std::string extension = fileOps::getFileExtension(args[0]);
    // The input kind is chosen by extension alone: "txt" is read as RAV text, "3ds" is converted
    // into a document of quads of the given kind, and anything else is refused with status 1.
    if (extension == "txt") {
        auto document = RAVOps::tryReadRavText(args[0]);
        if (!document)
            return 1;
        run.document = std::move(*document);
    } else if (extension == "3ds") {
        mdl3DS::Model3DS model;
        mdl3DS::read3DS(args[0], model);
        // crowdHeight and homeBanners only reach the 3DS conversion; a RAV text is used as read.
        run.document = RAVOps::ravDocumentFrom3DS(model, kind, crowdHeight, homeBanners);
        // As for 3ds-to-oif: a file that gave nothing (the reader has said why) is a failed
        // import, and no model is written.
        if (run.document.objects.empty()) {
            std::fprintf(stderr, "coretool: nothing imported from %s\n", args[0].c_str());
            return 1;
        }
    } else {
        std::fprintf(stderr, "coretool: unsupported input %s\n", args[0].c_str());
        return 1;
    }
    run.out = args[1];
    return run;
}

// Writes the model when the builder took the document; 1 when it refused it.
int finishImport(const ImportRun& run, bool imported) {
    // A refused document writes nothing, so OUT is left as it was.
    if (!imported)
        return 1;
    return saveOif(run.project.oif, run.out);
}

int importCrowds(const Args& arguments) {
    Args args = arguments;
    // --seed has no fallback, so without it parseWhole gets empty text and the usage error
    // follows; --height defaults to 0. Both are removed here, so startImport sees only IN, OUT and
    // --parts.
    const auto seed = parseWhole<std::uint64_t>(takeOption(args, "seed"));
    const auto height = parseNumber(takeOption(args, "height", "0"));
    if (!seed || !height)
        return usageError(kImportCrowds);
    const auto crowdHeight = static_cast<float>(*height);
    // The same height is used twice: in the 3DS conversion and again by importRavCrowds.
    auto started = startImport(args, kImportCrowds, RAVOps::QuadKind::Crowd, crowdHeight);
    if (auto* status = std::get_if<int>(&started))
        return *status;
    auto& run = std::get<ImportRun>(started);
    myOps::RandomSource random(*seed);
    return finishImport(
        run, RAVOps::importRavCrowds(run.project, run.document, true, crowdHeight, random));
}

// Boards and banners: the builder makes the parts and refreshes (nothing to refresh here).
int importQuadParts(const Args& arguments, std::string_view usage, RAVOps::QuadKind kind,
                    bool (*build)(Project&, RavDocument&, EditorServices&)) {
    Args args = arguments;
    // --away is taken only for banners. For boards it stays in args, leaves the count wrong and so
    // gives the usage error. Without it, banners go to the 3DS conversion as home banners.
    const bool away = kind == RAVOps::QuadKind::Banner && takeFlag(args, "away");
    auto started = startImport(args, usage, kind, 0, !away);
    if (auto* status = std::get_if<int>(&started))
        return *status;
    auto& run = std::get<ImportRun>(started);
    // The builder is handed a NoEditorServices as its EditorServices, since no editor is open
    // here.
    NoEditorServices editor;
    return finishImport(run, build(run.project, run.document, editor));
}

int importBoards(const Args& args) {
    return importQuadParts(args, kImportBoards, RAVOps::QuadKind::Board, RAVOps::importRavAdboards);
}

int importBanners(const Args& args) {
    return importQuadParts(args, kImportBanners, RAVOps::QuadKind::Banner,
                           RAVOps::importRavBanners);
}

int crowdRows(const Args& arguments) {
    Args args = arguments;
    Quad block;
    bool ok = true;
    // Every corner option is taken even after an earlier one failed, so all four pairs leave args;
    // ok records whether all four parsed.
    const char* const kCorners[4] = {"p0", "p1", "p2", "p3"};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto point = parsePoint(takeOption(args, kCorners[k]));
        ok = ok && point.has_value();
        if (point)
            block.corner[k] = *point;
    }
    // The defaults are height 300, 10 rows, spacing 0, width 520 and seed 1. Any argument left
    // after these options is a usage error, since crowd-rows has no positional arguments.
    const auto height = parseNumber(takeOption(args, "height", "300"));
    const auto rowsGiven = parseNumber(takeOption(args, "rows", "10"));
    const auto spacing = parseNumber(takeOption(args, "spacing", "0"));
    const auto width = parseNumber(takeOption(args, "width", "520"));
    const auto seed = parseWhole<std::uint64_t>(takeOption(args, "seed", "1"));
    if (!ok || !height || !rowsGiven || !spacing || !width || !seed || !args.empty())
        return usageError(kCrowdRows);
    // The row count is read as a general number and then turned into an integer by
    // NumberOps::toInteger; a value it refuses is a usage error.
    const auto rounded = NumberOps::toInteger(*rowsGiven);
    if (!rounded)
        return usageError(kCrowdRows);
    std::int16_t rows = *rounded;
    myOps::RandomSource random(*seed);
    const auto quads = CrowdModule::makeCrowdRows(block, rows, static_cast<float>(*height),
                                                  static_cast<float>(*width),
                                                  static_cast<float>(*spacing), random);
    // Output is the row count used, then one INDEX|P0|P1|P2|P3|SPAN line per quad. SPAN is the
    // absolute difference of the u coordinates of corners 1 and 2, taken in double; for example u
    // 0.25 and 1 give 0.7500.
    std::printf("rows %d\n", rows);
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const auto& c = quads[i].corner;
        const double span = std::fabs(static_cast<double>(c[1].u) - c[2].u);
        std::printf("%zu|%s|%s|%s|%s|%.4f\n", i, pointText(c[0]).c_str(), pointText(c[1]).c_str(),
                    pointText(c[2]).c_str(), pointText(c[3]).c_str(), span);
    }
    return 0;
}

} // namespace

// Names must differ from those of every other group, since main runs the first command whose name
// matches.
std::vector<Command> crowdCommands() {
    return {{"rav-dump", "rav-dump IN", ravDump},
            {"import-crowds", kImportCrowds, importCrowds},
            {"import-boards", kImportBoards, importBoards},
            {"import-banners", kImportBanners, importBanners},
            {"crowd-rows", kCrowdRows, crowdRows}};
}

} // namespace coretool
