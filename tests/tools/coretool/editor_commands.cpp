// The OIF Editor's and the Texture Manager's commands without their windows.
#include "pitchwright/model/OIFEditorOps.h"
#include "pitchwright/model/TextureOps.h"
#include "platform/Platform.h"
#include "stadium/NumberOps.h"
#include "stadium/OIFFile.h"
#include "stadium/usedCount.h"
#include "tests/tools/coretool/coretool.h"

#include <cstdio>

namespace coretool {

namespace {

using namespace pitchwright;

// Every output line has the form KEY|TEXT.
void line(const char* key, const std::string& text) {
    std::printf("%s|%s\n", key, text.c_str());
}

// The model read from IN and the position of its part PART; nothing (exit 1) when the file is
// refused (its message is shown already) or names no such part.
struct ModelPart {
    stadium::OIFFile model;
    std::size_t part = 0;
};
// The part must lie from 0 up to, but not including, the count usedCount gives from the header's
// partCount and the parts held; with a count of 3, "3", "-1" and "x" are each refused with "no
// part".
std::optional<ModelPart> readPart(const std::string& in, const std::string& partText) {
    ModelPart read{stadium::readOifFile(in), 0};
    if (!readOk(read.model))
        return std::nullopt;
    const auto index = parseWhole<long long>(partText);
    const std::size_t count =
        stadium::usedCount(read.model.header.partCount, read.model.parts.size());
    if (!index || *index < 0 || static_cast<unsigned long long>(*index) >= count) {
        std::fprintf(stderr, "coretool: no part %s\n", partText.c_str());
        return std::nullopt;
    }
    read.part = static_cast<std::size_t>(*index);
    return read;
}

int oifEditorShow(const Args& args) {
    if (args.size() != 2 && args.size() != 3)
        return usageError("oif-editor-show IN PART [VERTEX]");
    const auto read = readPart(args[0], args[1]);
    if (!read)
        return 1;
    const stadium::OIFPart& part = read->model.parts[read->part];
    // Vertices and indices beyond their used counts are not shown.
    const std::size_t vertexCount = stadium::usedCount(part.vertexCount, part.vertices.size());
    std::optional<std::size_t> v;
    if (args.size() == 3) {
        const auto index = parseWhole<long long>(args[2]);
        // A VERTEX outside the used vertices ends with status 1 before any line is printed.
        if (!index || *index < 0 || static_cast<unsigned long long>(*index) >= vertexCount) {
            std::fprintf(stderr, "coretool: no vertex %s\n", args[2].c_str());
            return 1;
        }
        v = static_cast<std::size_t>(*index);
    }
    // renamePart is given a copy, so the read part is left unchanged and only the text it returns
    // is printed as the name.
    stadium::OIFPart shown = part;
    line("name", OIFEditorOps::renamePart(shown, part.name.view()));
    line("tag", part.texture.str());
    for (std::size_t i = 0; i < vertexCount; ++i)
        line("vertex", OIFEditorOps::vertexLine(part.vertices[i]));
    const std::size_t indexCount = stadium::usedCount(part.indexCount, part.indices.size());
    for (std::size_t k = 0; k < indexCount; ++k)
        line("index", OIFEditorOps::indexLine(part, part.indices[k]));
    // With VERTEX, its coordinates, texture coordinates and brightness follow. The brightness byte
    // comes from the colour, and the percent text comes from that byte's decimal text.
    if (v) {
        const stadium::OIFVertex& vertex = part.vertices[*v];
        line("x", stadium::NumberOps::floatText(vertex.x));
        line("y", stadium::NumberOps::floatText(vertex.y));
        line("z", stadium::NumberOps::floatText(vertex.z));
        line("u", stadium::NumberOps::floatText(vertex.u));
        line("v", stadium::NumberOps::floatText(vertex.v));
        const std::string byte =
            std::to_string(OIFEditorOps::brightnessByte(static_cast<std::uint32_t>(vertex.colour)));
        line("brightness", byte);
        line("percent", OIFEditorOps::percentText(byte));
    }
    return 0;
}

int oifPartExport(const Args& args) {
    if (args.size() != 3)
        return usageError("oif-part-export IN PART OUT");
    // This is checked before reading, so naming IN as OUT writes nothing.
    if (outputIsInput(args[2], {args[0]}))
        return 1;
    const auto read = readPart(args[0], args[1]);
    if (!read)
        return 1;
    // As Export does (OIFEditorOps::exportPart), with the reason of a failure.
    return saveOif(OIFEditorOps::singlePartModel(read->model, read->part), args[2]);
}

int oifPartDelete(const Args& args) {
    if (args.size() != 3)
        return usageError("oif-part-delete IN PART OUT");
    if (outputIsInput(args[2], {args[0]}))
        return 1;
    auto read = readPart(args[0], args[1]);
    if (!read)
        return 1;
    // The part is removed from the model in memory only; IN stays as it was and the changed model
    // goes to OUT.
    OIFEditorOps::deletePart(read->model, read->part);
    return saveOif(read->model, args[2]);
}

int textureImport(const Args& args) {
    if (args.size() != 3)
        return usageError("texture-import HOME TAG FILE");
    // Imports FILE under TAG in HOME, sized by TextureOps::gifSize.
    const auto result = TextureOps::importPicture(args[0], args[1], args[2], TextureOps::gifSize);
    // The error is shown as the program's message box, which main's scripted platform answers with
    // its first button and echoes to standard error.
    if (!result.error.empty())
        platform::current().messageBox("Pitchwright", result.error, platform::Icon::Exclamation,
                                       platform::Buttons::Ok);
    // Prints the picture's width and height, or "picture none" when no picture came back.
    if (result.picture)
        std::printf("picture %d %d\n", result.picture->width, result.picture->height);
    else
        std::printf("picture none\n");
    // A picture that was imported but cannot be shown (no room for its display copy) is in the
    // slot: the import itself succeeded.
    return result.error.empty() || result.imported ? 0 : 1;
}

int textureManagerTag(const Args& args) {
    if (args.size() != 1)
        return usageError("texture-manager-tag CAPTION");
    // managerCaptionTag gives an index into editorTags, and the tag at that index is printed.
    std::printf("%s\n",
                OIFEditorOps::editorTags()[OIFEditorOps::managerCaptionTag(args[0])].c_str());
    return 0;
}

} // namespace

std::vector<Command> editorCommands() {
    return {
        {"oif-editor-show", "oif-editor-show IN PART [VERTEX]", oifEditorShow},
        {"oif-part-export", "oif-part-export IN PART OUT", oifPartExport},
        {"oif-part-delete", "oif-part-delete IN PART OUT", oifPartDelete},
        {"texture-import", "texture-import HOME TAG FILE", textureImport},
        {"texture-manager-tag", "texture-manager-tag CAPTION", textureManagerTag},
    };
}

} // namespace coretool
