// Building, joining and merging the parts of an OIF model.
#include "stadium/OIFOps.h"

#include "platform/Platform.h"
#include "platform/settings/InputFile.h"
#include "platform/settings/ProgramFolder.h"
#include "platform/settings/RegistryStandIn.h"
#include "stadium/fileOps.h"
#include "stadium/mdlBrindleAuto.h"
#include "stadium/usedCount.h"

#include <map>
#include <utility>

namespace stadium::OIFOps {

namespace {

constexpr const char* kTitle = "VORN Pitchwright";

// Where a missing Brindle was looked for (beside the program only), and the setting that names
// its folder.
std::string brindleMissingText() {
    const auto shipped = platform::shippedProgram("brindle");
    const std::string where = shipped.empty() ? std::string(": ") + platform::kNoExecutableFolder
                                              : " in " + shipped.parent_path().string();
    return "Brindle has not been installed properly!\r\n\r\nNo brindle was found" + where +
           ". The folder that holds it is named in " +
           platform::registrySetting(platform::kBrindleInstallPath) + ".";
}

// Reads Brindle's folder afresh; false after the message when the registry names none and no
// brindle is shipped with the programs.
bool brindleInstalled() {
    auto& path = mdlBrindleAuto::brindlePath();
    path = fileOps::regRead(platform::kBrindleInstallPath);
    if (!path.empty())
        return true;
    platform::current().messageBox(kTitle, brindleMissingText(), platform::Icon::Critical,
                                   platform::Buttons::Ok);
    return false;
}

// Drops entries beyond the counts, so that sizes and counts agree from here on.
void settleCounts(OIFPart& part) {
    part.vertices.resize(usedCount(part.vertexCount, part.vertices.size()));
    part.indices.resize(usedCount(part.indexCount, part.indices.size()));
    part.vertexCount = static_cast<std::int32_t>(part.vertices.size());
    part.indexCount = static_cast<std::int32_t>(part.indices.size());
}

bool fitsInOnePart(const OIFPart& a, const OIFPart& b) {
    return static_cast<std::int64_t>(usedCount(a.vertexCount, a.vertices.size())) +
               static_cast<std::int64_t>(usedCount(b.vertexCount, b.vertices.size())) <=
           kMaxPartVertices;
}

// Appends B to A in one strip. The caller has checked fitsInOnePart.
void joinInto(OIFPart& a, const OIFPart& b) {
    settleCounts(a);
    const std::size_t bVertices = usedCount(b.vertexCount, b.vertices.size());
    const std::size_t bIndices = usedCount(b.indexCount, b.indices.size());
    const auto offset = static_cast<std::int32_t>(a.vertices.size());
    a.vertices.insert(a.vertices.end(), b.vertices.begin(),
                      b.vertices.begin() + static_cast<std::ptrdiff_t>(bVertices));
    if (bIndices > 0) {
        const auto shifted = [offset](std::int16_t index) {
            return static_cast<std::int16_t>(index + offset);
        };
        a.indices.reserve(a.indices.size() + bIndices + 3);
        if (!a.indices.empty()) {
            // Two joining indices (A's last, B's first) keep the strip's triangle parity when
            // A's count is even; an odd count needs A's last once more, or B's triangles would
            // come out turned round.
            const std::int16_t last = a.indices.back();
            a.indices.push_back(last);
            if (a.indices.size() % 2 == 0)
                a.indices.push_back(last);
            a.indices.push_back(shifted(b.indices[0]));
        }
        for (std::size_t i = 0; i < bIndices; ++i)
            a.indices.push_back(shifted(b.indices[i]));
    }
    a.vertexCount = static_cast<std::int32_t>(a.vertices.size());
    a.indexCount = static_cast<std::int32_t>(a.indices.size());
}

bool isCrowdTag(const FixedText<4>& tag) {
    return tag[0] == 'r' && tag[1] == 'w';
}

} // namespace

OIFFile newEmptyOif() {
    OIFFile model;
    model.fileType = "OIF1";
    model.header.magic = "OiFF";
    model.header.version = 1;
    model.header.fileType = 1;
    return model;
}

OIFFile& appendOifPart(OIFPart part, OIFFile& model) {
    // Entries beyond partCount are stale and go; the new part becomes entry partCount.
    model.parts.resize(usedCount(model.header.partCount, model.parts.size()));
    model.parts.push_back(std::move(part));
    model.header.partCount = static_cast<std::int32_t>(model.parts.size());
    return model;
}

OIFPart quadsToOifPart(const PolygonPart& polygonPart) {
    OIFPart part;
    part.texture = polygonPart.tag;
    const std::size_t n = usedCount(polygonPart.quadCount, polygonPart.quads.size());
    if (n == 0)
        return part;
    // The quads make one strip: 0 1 2 3 3 4 4 5 6 7 ...
    part.vertices.reserve(4 * n);
    part.indices.reserve(6 * n - 2);
    for (std::size_t q = 0; q < n; ++q)
        addPartQuad(part, polygonPart.quads[q]);
    return part;
}

std::optional<OIFPart> mergeOifParts(const OIFPart& a, const OIFPart& b) {
    if (!fitsInOnePart(a, b))
        return std::nullopt;
    OIFPart joined = a;
    joinInto(joined, b);
    return joined;
}

OIFFile& mergePartsWithSameTexture(OIFFile& model, bool crowdOnly) {
    auto& parts = model.parts;
    parts.resize(usedCount(model.header.partCount, parts.size()));

    // Parts of one texture in model order. Each group merges into its first part; a part that
    // would take that part past the vertex limit stays and becomes the target of the group's
    // later parts that no longer fit earlier.
    std::map<std::string_view, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!crowdOnly || isCrowdTag(parts[i].texture))
            groups[parts[i].texture.view()].push_back(i);
    }
    std::vector<bool> removed(parts.size(), false);
    for (const auto& [tag, members] : groups) {
        for (std::size_t t = 0; t < members.size(); ++t) {
            if (removed[members[t]])
                continue;
            OIFPart& target = parts[members[t]];
            for (std::size_t m = t + 1; m < members.size(); ++m) {
                if (removed[members[m]] || !fitsInOnePart(target, parts[members[m]]))
                    continue;
                joinInto(target, parts[members[m]]);
                removed[members[m]] = true;
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (removed[i])
            continue;
        if (kept != i)
            parts[kept] = std::move(parts[i]);
        ++kept;
    }
    parts.resize(kept);
    model.header.partCount = static_cast<std::int32_t>(kept);
    return model;
}

void addPartVertex(OIFPart& part, const OIFVertex& vertex) {
    part.vertices.resize(usedCount(part.vertexCount, part.vertices.size()));
    part.vertices.push_back(vertex);
    part.vertexCount = static_cast<std::int32_t>(part.vertices.size());
}

void addPartIndex(OIFPart& part, std::int16_t index) {
    part.indices.resize(usedCount(part.indexCount, part.indices.size()));
    part.indices.push_back(index);
    part.indexCount = static_cast<std::int32_t>(part.indices.size());
}

void addPartQuad(OIFPart& part, const Quad& quad) {
    const std::size_t hadIndices = usedCount(part.indexCount, part.indices.size());
    for (const int c : {1, 0, 2, 3})
        addPartVertex(part, quad.corner[static_cast<std::size_t>(c)]);
    const std::int32_t v = part.vertexCount;
    if (hadIndices > 0) {
        // Repeating the last index and the quad's first joins the pieces with four degenerate
        // triangles; after a strip of quads (an even index count) the quad keeps its facing.
        addPartIndex(part, part.indices[hadIndices - 1]);
        addPartIndex(part, static_cast<std::int16_t>(v - 4));
    }
    for (std::int32_t k = v - 4; k < v; ++k)
        addPartIndex(part, static_cast<std::int16_t>(k));
}

bool convertOToOif(const std::filesystem::path& oFile, const std::filesystem::path& oifFile) {
    if (!brindleInstalled())
        return false;
    auto& ui = platform::current();
    if (!platform::isInputFile(oFile)) {
        ui.messageBox(kTitle, "Invalid O File", platform::Icon::None, platform::Buttons::Ok);
        return false;
    }
    if (platform::sameFile(oFile, oifFile)) {
        ui.messageBox(kTitle,
                      "The OIF file " + oifFile.string() +
                          " is the O file itself. Nothing was converted.",
                      platform::Icon::Exclamation, platform::Buttons::Ok);
        return false;
    }
    if (mdlBrindleAuto::convertOToOIF(oFile, oifFile))
        return true;
    ui.messageBox(kTitle, "Failed, Status log: \r\n" + mdlBrindleAuto::brindleStatusLog(),
                  platform::Icon::Critical, platform::Buttons::Ok);
    return false;
}

bool convertOifToO(const std::filesystem::path& oifFile, const std::filesystem::path& oFile) {
    if (!brindleInstalled())
        return false;
    auto& ui = platform::current();
    if (!platform::isInputFile(oifFile)) {
        ui.messageBox(kTitle, "Invalid OIF File", platform::Icon::None, platform::Buttons::Ok);
        return false;
    }
    if (platform::sameFile(oifFile, oFile)) {
        ui.messageBox(kTitle,
                      "The O file " + oFile.string() +
                          " is the OIF file itself. Nothing was converted.",
                      platform::Icon::Exclamation, platform::Buttons::Ok);
        return false;
    }
    if (mdlBrindleAuto::convertOIFToO(oifFile, oFile))
        return true;
    ui.messageBox("Brindle", "No O file has been made!", platform::Icon::Exclamation,
                  platform::Buttons::Ok);
    return false;
}

} // namespace stadium::OIFOps
