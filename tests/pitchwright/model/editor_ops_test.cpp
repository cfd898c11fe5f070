// The OIF Editor's and the Texture Manager's rules below their windows, and their coretool
// commands (Export read back by an independent decoder).
#include "pitchwright/model/OIFEditorOps.h"
#include "pitchwright/model/TextureOps.h"
#include "pitchwright/model/dialogOps.h"
#include "stadium/NumberOps.h"
#include "stadium/OIFFile.h"
#include "stadium/OIFOps.h"
#include "stadium/ProjectCreation.h"
#include "stadium/binaryOps.h"
#include "tests/common/test_support.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace pitchwright;
using testsupport::runProgram;

namespace {

// Runs the built coretool binary with the given arguments and returns its exit code, stdout and
// stderr.
testsupport::RunResult coretool(const std::vector<std::string>& args) {
    return runProgram(testsupport::binDir() / "coretool", args);
}

// Five parts "Part 0" .. "Part 4"; part i has i + 1 vertices at (i, 10 i, -i) + vertex number,
// colour FFD0D0DA, and the strip 0 .. vertexCount - 1.
stadium::OIFFile fiveParts() {
    stadium::OIFFile model = stadium::OIFOps::newEmptyOif();
    // The header's two long fields and the trailer get values that differ from the defaults, so
    // the export test can see that they are carried across.
    model.header.long12 = 3;
    model.header.long16 = -9;
    model.trailer = {1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        stadium::OIFPart part;
        part.name = "Part " + std::to_string(i);
        // Only part 3 has the tag "adba", which makes its exported file easy to recognise.
        part.texture = i == 3 ? "adba" : "tp00";
        for (int v = 0; v <= i; ++v) {
            part.vertices.push_back(
                {static_cast<float>(i + v), 10.0f * i, -1.0f * i, 0xFFD0D0DAu, 0.25f * v, 0.5f});
            part.indices.push_back(static_cast<std::int16_t>(v));
        }
        part.vertexCount = static_cast<std::int32_t>(part.vertices.size());
        part.indexCount = static_cast<std::int32_t>(part.indices.size());
        stadium::OIFOps::appendOifPart(part, model);
    }
    return model;
}

void save(const stadium::OIFFile& model, const std::filesystem::path& path) {
    // buildOifBytes produces the whole file image, and the ASSERT fails if the write does not
    // succeed.
    ASSERT_TRUE(stadium::binaryOps::writeBytesToFile(buildOifBytes(model), path));
}

} // namespace

TEST(EditorOps, FloatTextIsPercentSevenG) {
    const struct {
        float value;
        const char* want;
    } cases[] = {
        {1234.5f, "1234.5"},
        {-300.0f, "-300"},
        {25.75f, "25.75"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {15000000.0f, "1.5E+07"},
        {1e-5f, "1E-05"},
        {0.0001f, "0.0001"},
        {1234567.8f, "1234568"},
        {0.1f, "0.1"},
        {FLT_MAX, "3.402823E+38"},
        {128.0f / 255.0f, "0.5019608"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(stadium::NumberOps::floatText(c.value), c.want);
    }
}

// percentText takes the byte as text and writes it as a share of 255 with up to two decimals and
// trailing zeros dropped. For example, 209/255 gives 81.96%, and 128/255 = 50.196 gives "50.2%".
TEST(EditorOps, BrightnessAndPercent) {
    const struct {
        std::uint32_t colour;
        int byte;
        const char* percent;
    } cases[] = {
        {0xFFD0D0DAu, 209, "81.96%"}, {0xFF909090u, 145, "56.86%"}, {0xFFFFFFFFu, 0, "0%"},
        {0x0000FF00u, 255, "100%"},   {0x00008000u, 128, "50.2%"},  {0x00000380u, 4, "1.57%"},
        {0x00000280u, 2, "0.78%"},    {0x000000FFu, 1, "0.39%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(OIFEditorOps::brightnessByte(c.colour), c.byte);
        EXPECT_EQ(OIFEditorOps::percentText(std::to_string(c.byte)), c.percent);
    }
}

TEST(EditorOps, BoxValuesAreReadAndClamped) {
    // boxValue reads the leading number and ignores anything after it, and text with no number at
    // all gives 0.
    EXPECT_EQ(OIFEditorOps::boxValue("  12.5abc"), 12.5f);
    EXPECT_EQ(OIFEditorOps::boxValue("-5"), -5.0f);
    EXPECT_EQ(OIFEditorOps::boxValue("abc"), 0.0f);
    // Values beyond the float range, including ones beyond the double range, are clamped to plus
    // or minus FLT_MAX, which shows as "3.402823E+38".
    for (const char* huge : {"1E+39", "1E+400", "-1E+39"}) {
        SCOPED_TRACE(huge);
        const float value = OIFEditorOps::boxValue(huge);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_EQ(stadium::NumberOps::floatText(value),
                  huge[0] == '-' ? "-3.402823E+38" : "3.402823E+38");
    }
}

TEST(EditorOps, RenameAndTagFields) {
    stadium::OIFPart part;
    // renamePart trims the typed text and returns the text to show. The stored name is padded with
    // spaces to 28 characters, so "Roof" is followed by 24 spaces.
    EXPECT_EQ(OIFEditorOps::renamePart(part, "  Roof  "), "Roof");
    EXPECT_EQ(part.name.view(), "Roof" + std::string(24, ' '));
    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    // A 30-character name is returned whole for the entry, but only its first 28 characters are
    // stored.
    EXPECT_EQ(OIFEditorOps::renamePart(part, thirty), thirty) << "the entry shows all 30";
    EXPECT_EQ(part.name.view(), thirty.substr(0, 28));

    const struct {
        const char* typed;
        const char* stored;
    } tags[] = {{"ab", "ab  "}, {"tp0012", "tp00"}, {"", "    "}, {" TP0", " TP0"}};
    for (const auto& t : tags) {
        SCOPED_TRACE(t.typed);
        OIFEditorOps::setPartTag(part, t.typed);
        EXPECT_EQ(part.texture.view(), t.stored);
    }
}

TEST(EditorOps, PredefinedPointsSearchAndCopySlot) {
    stadium::Project project;
    project.textures = stadium::newTextureSlots();
    project.textures[0].uvPoints = {{"corner", 0.5f, 0.25f}, {"middle", 1, 1}};
    project.textures[0].uvPointCount = 2;
    // The editor's tag list has 39 entries, indexed from 0 through 38.
    EXPECT_EQ(OIFEditorOps::editorTags().size(), 39u);
    EXPECT_EQ(OIFEditorOps::editorTags()[6], "SL00");
    EXPECT_EQ(OIFEditorOps::editorTags()[38], "hlgb");

    const std::vector<std::string> points{"corner", "middle"};
    EXPECT_EQ(OIFEditorOps::predefinedPointNames(project, "tp00"), points);
    // Point names are matched on the tag without regard to case and after trimming. copySlotForTag
    // below matches only the exact tag.
    EXPECT_EQ(OIFEditorOps::predefinedPointNames(project, " TP00 "), points) << "no case, trimmed";
    EXPECT_TRUE(OIFEditorOps::predefinedPointNames(project, "alga").empty());
    EXPECT_EQ(OIFEditorOps::copySlotForTag(project, "tp00"), 0u);
    EXPECT_EQ(OIFEditorOps::copySlotForTag(project, "TP00"), std::nullopt) << "exact only";
    // "rwh3" maps to slot 34. "hlga" is a tag without a texture slot, so it gives nullopt.
    EXPECT_EQ(OIFEditorOps::copySlotForTag(project, "rwh3"), 34u);
    EXPECT_EQ(OIFEditorOps::copySlotForTag(project, "hlga"), std::nullopt) << "no slot";
}

TEST(EditorOps, TheTagATextureManagerCaptionNames) {
    const struct {
        const char* caption;
        std::size_t want;
    } cases[] = {
        {"Texture Manager - [Part 0] - tp02", 2},
        {"Texture Manager - [Part 0] - sl01", 7},  // as the slot is found: any case
        {"Texture Manager - [a] - b] - hlgb", 38}, // the name holds the separator
        {"Texture Manager - [Part 1] - zz  ", 0},  // no tag of the list: the first
        {"Texture Manager - [Part 1] -     ", 0},  // a 3DS part's tag, shown blank
        {"Texture Manager", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // The tag is taken from after the last " - ", so a part name containing "] - " still
        // resolves. It is looked up without regard to case, and a blank tag, an unlisted tag or a
        // caption with no tag all give index 0.
        EXPECT_EQ(OIFEditorOps::managerCaptionTag(c.caption), c.want);
    }
    // The coretool command prints the tag text from the caption rather than its index.
    const auto r = coretool({"texture-manager-tag", "Texture Manager - [Stand] - rwh1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "rwh1\n");
}

TEST(EditorOps, IndexLinesNameTheirVertex) {
    const stadium::OIFPart part = fiveParts().parts[2];
    // vertexLine joins x, y and z with ", " in the %7G form. indexLine puts the index and ": " in
    // front, or "(no vertex)" when the index is outside the part's 3 vertices.
    EXPECT_EQ(OIFEditorOps::vertexLine(part.vertices[1]), "3, 20, -2");
    EXPECT_EQ(OIFEditorOps::indexLine(part, 1), "1: 3, 20, -2");
    EXPECT_EQ(OIFEditorOps::indexLine(part, 3), "3: (no vertex)");
    EXPECT_EQ(OIFEditorOps::indexLine(part, -2), "-2: (no vertex)");
}

TEST(EditorOps, DeleteMovesLaterPartsDown) {
    stadium::OIFFile model = fiveParts();
    // Deleting part 2 moves parts 3 and 4 down one place and lowers partCount to 4.
    ASSERT_TRUE(OIFEditorOps::deletePart(model, 2));
    ASSERT_EQ(model.header.partCount, 4);
    std::vector<std::string> names;
    for (const auto& part : model.parts)
        names.emplace_back(part.name.trimmed());
    EXPECT_EQ(names, (std::vector<std::string>{"Part 0", "Part 1", "Part 3", "Part 4"}));
    // With 4 parts left, index 4 no longer exists and the delete returns false.
    EXPECT_FALSE(OIFEditorOps::deletePart(model, 4));

    stadium::OIFFile one = stadium::OIFOps::newEmptyOif();
    stadium::OIFOps::appendOifPart(stadium::OIFPart{}, one);
    // Deleting the only part leaves an empty model with a count of 0.
    ASSERT_TRUE(OIFEditorOps::deletePart(one, 0));
    EXPECT_EQ(one.header.partCount, 0);
    EXPECT_TRUE(one.parts.empty());
}

TEST(EditorOps, WindowLayoutAndPicking) {
    // Each picture pixel adds 15 twips to the width (256 pixels add 3840). A height of 128 keeps
    // the 0-pixel height of 4045, while 512 raises it to 8565.
    EXPECT_EQ(TextureOps::windowSizeTwips(0, 0, 203), (TextureOps::PictureSize{3855, 4045}));
    EXPECT_EQ(TextureOps::windowSizeTwips(256, 128, 203), (TextureOps::PictureSize{7695, 4045}));
    EXPECT_EQ(TextureOps::windowSizeTwips(512, 512, 203), (TextureOps::PictureSize{11535, 8565}));
    // pickedValue is pixel/size, which is 128/256 = 0.5. The box text for the same pick is
    // "0.5019608", the %7G form of 128/255, and a 1-pixel picture gives no text at all.
    EXPECT_EQ(TextureOps::pickedValue(128, 256), 0.5f);
    EXPECT_EQ(TextureOps::pickedBoxText(128, 256), "0.5019608");
    EXPECT_EQ(TextureOps::pickedBoxText(255, 256), "1");
    EXPECT_EQ(TextureOps::pickedBoxText(0, 1), std::nullopt);
    EXPECT_EQ(TextureOps::pointerText(120, 37), "(120, 37)");
}

TEST(EditorOps, PreviewTextureCopy) {
    testsupport::TempDir dir;
    // The length of 6 is passed so that the NUL byte inside the content is kept.
    testsupport::writeFile(dir / "pic.bin", std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(dialogOps::copyPreviewTexture(dir.path(), dir / "pic.bin", ""),
              "Enter a texture name.");
    for (const char* bad : {"../x", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(dialogOps::copyPreviewTexture(dir.path(), dir / "pic.bin", bad),
                  "A texture name cannot contain / or \\.");
    }
    // The rejected name wrote no file.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    // A good name copies the picture to temp/<name>.png under the home folder, and an empty string
    // means success.
    EXPECT_EQ(dialogOps::copyPreviewTexture(dir.path(), dir / "pic.bin", "adba"), "");
    EXPECT_EQ(testsupport::readFile(dir / "temp" / "adba.png"), std::string("\x89PNG\0\1", 6));
    // A missing source gives an error message, and the earlier copy survives it.
    EXPECT_NE(dialogOps::copyPreviewTexture(dir.path(), dir / "missing.png", "adba"), "");
    EXPECT_EQ(testsupport::readFile(dir / "temp" / "adba.png"), std::string("\x89PNG\0\1", 6))
        << "a failed copy keeps the old picture";
    // Using the slot's own file as the source is refused with a message of its own.
    const auto slot = dir / "temp" / "adba.png";
    EXPECT_EQ(dialogOps::copyPreviewTexture(dir.path(), slot, "adba"),
              "Cannot copy the picture " + slot.string() + " onto itself.");
}

TEST(EditorTool, ShowListsWhatTheEditorShows) {
    testsupport::TempDir dir;
    stadium::OIFFile model = fiveParts();
    // The leading spaces in the name are trimmed in the output. The extra index 7 points past the
    // 3 vertices, so its line reads "(no vertex)".
    model.parts[2].name = "  Lead";
    model.parts[2].indices.push_back(7);
    model.parts[2].indexCount = 4;
    save(model, dir / "five.oif");
    // The arguments are the file, part 2 and vertex 1. The last lines describe that vertex: 2 + 1
    // = 3 for x, and 209 / 81.96% for the colour.
    auto r = coretool({"oif-editor-show", (dir / "five.oif").string(), "2", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "name|Lead\ntag|tp00\n"
                     "vertex|2, 20, -2\nvertex|3, 20, -2\nvertex|4, 20, -2\n"
                     "index|0: 2, 20, -2\nindex|1: 3, 20, -2\nindex|2: 4, 20, -2\n"
                     "index|7: (no vertex)\n"
                     "x|3\ny|20\nz|-2\nu|0.25\nv|0.5\nbrightness|209\npercent|81.96%\n");

    // Part 5 and vertex 1 of the single-vertex part 0 are both out of range and give exit 1. A
    // missing part argument gives exit 2.
    EXPECT_EQ(coretool({"oif-editor-show", (dir / "five.oif").string(), "5"}).exitCode, 1);
    EXPECT_EQ(coretool({"oif-editor-show", (dir / "five.oif").string(), "0", "1"}).exitCode, 1);
    EXPECT_EQ(coretool({"oif-editor-show", (dir / "five.oif").string()}).exitCode, 2);
}

TEST(EditorTool, ExportWritesOnePartFileAndDeleteSaves) {
    testsupport::TempDir dir;
    save(fiveParts(), dir / "five.oif");
    auto r = coretool(
        {"oif-part-export", (dir / "five.oif").string(), "3", (dir / "part3.oif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // An independent decoder of the layout: header, one part header, vertices, indices.
    const char* decode = R"(import struct, sys
b = open(sys.argv[1], 'rb').read()
magic, ver, ftype, size, l12, l16, parts = struct.unpack_from('<4shhiiii', b, 0)
name, tag, vc, ic = struct.unpack_from('<28s4sii', b, 24)
verts = [struct.unpack_from('<fffIff', b, 64 + 24 * i) for i in range(vc)]
idx = struct.unpack_from('<%dh' % ic, b, 64 + 24 * vc)
rest = len(b) - (64 + 24 * vc + 2 * ic)
print(magic.decode(), ver, ftype, size == len(b), l12, l16, parts, name.split(b'\0')[0].decode(), tag.decode(), vc, ic, verts[3][0], list(idx), rest)
)";
    // The check is skipped, rather than failed, when python3 is not installed.
    if (!testsupport::haveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const auto py = runProgram("python3", {"-c", decode, (dir / "part3.oif").string()});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    // Expected output: header longs 3 and -9 kept, one part, "Part 3" with tag adba, 4 vertices
    // and 4 indices. Vertex 3's x is 3 + 3 = 6.0, the strip is 0..3, and the 3 remaining bytes are
    // the trailer.
    EXPECT_EQ(py.out, "OiFF 1 1 True 3 -9 1 Part 3 adba 4 4 6.0 [0, 1, 2, 3] 3\n");

    r = coretool(
        {"oif-part-delete", (dir / "five.oif").string(), "1", (dir / "four.oif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto four = stadium::readOifFile(dir / "four.oif");
    ASSERT_EQ(four.header.partCount, 4);
    // After part 1 is deleted, "Part 2" moves into index 1 of the saved file.
    EXPECT_EQ(four.parts[1].name.trimmed(), "Part 2");
    EXPECT_EQ(
        coretool({"oif-part-export", (dir / "five.oif").string(), "9", (dir / "x.oif").string()})
            .exitCode,
        1);
}

TEST(TextureTool, ImportThroughTheRealConverter) {
    testsupport::TempDir dir;
    const auto home = dir / "home";
    const auto work = dir / "work";
    std::filesystem::create_directories(work);
    // A 4 x 3 colour picture, written by pixvat as BMP, PNG and GIF.
    std::string ppm = "P6\n4 3\n255\n";
    for (int i = 0; i < 12; ++i)
        ppm += std::string{static_cast<char>(i * 20), static_cast<char>(255 - i * 20),
                           static_cast<char>(i * 7)};
    testsupport::writeFile(dir / "in.ppm", ppm);
    const auto pixvat = testsupport::binDir() / "pixvat";
    for (const char* ext : {"bmp", "png", "gif"}) {
        const std::string out = (dir / (std::string("in.") + ext)).string();
        ASSERT_EQ(
            runProgram(pixvat, {"-output", out, std::string("-") + ext, (dir / "in.ppm").string()})
                .exitCode,
            0);
    }
    // The import runs in the work folder, so a stray temporary file written to the current
    // directory would show up there.
    const auto import = [&](const char* tag, const std::string& file) {
        return runProgram(testsupport::binDir() / "coretool",
                          {"texture-import", home.string(), tag, file}, work);
    };
    // Returns the last non-empty line of the output, with trailing newlines dropped.
    const auto lastLine = [](const std::string& out) {
        const auto end = out.find_last_not_of('\n');
        return out.substr(out.rfind('\n', end) + 1, end - out.rfind('\n', end));
    };

    auto r = import("tp00", (dir / "in.bmp").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // pixvat runs hidden: its banner and reports reach neither of our streams.
    EXPECT_EQ(r.out, "picture 4 3\n");
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(std::filesystem::exists(home / "temp" / "tp00.png")) << "temp is created";
    if (testsupport::haveTool("pngtopnm")) {
        const auto decoded = runProgram("pngtopnm", {(home / "temp" / "tp00.png").string()});
        // Only the last 36 bytes, the pixel data, are compared, because the two PNM headers may be
        // laid out differently.
        EXPECT_EQ(decoded.out.substr(decoded.out.size() - 36), ppm.substr(ppm.size() - 36))
            << "equal pixels";
    }

    r = import("tp01", (dir / "in.png").string());
    EXPECT_EQ(lastLine(r.out), "picture 4 3");
    EXPECT_EQ(testsupport::readFile(home / "temp" / "tp01.png"),
              testsupport::readFile(dir / "in.png"))
        << "a PNG is copied byte for byte";

    r = import("tp02", (dir / "in.gif").string());
    EXPECT_EQ(lastLine(r.out), "picture 4 3");
    EXPECT_TRUE(std::filesystem::exists(home / "temp" / "tp02.png"));

    // The temp.gif used to show the picture must be gone from every folder the tool might have
    // used.
    for (const auto& folder : {work, home, home / "temp", dir.path()}) {
        SCOPED_TRACE(folder.string());
        EXPECT_FALSE(std::filesystem::exists(folder / "temp.gif"));
    }
}

// A failed import leaves the slot picture as it was and says why (pixvat's last error line);
// an import that succeeded but cannot be shown says that instead. Write errors come from the
// shim, which fails every rename onto the name given.
TEST(TextureTool, FailedImportKeepsTheSlotPictureAndSaysWhy) {
    testsupport::TempDir dir;
    const auto home = dir / "home";
    const auto slot = home / "temp" / "tp00.png";
    const auto pixvat = testsupport::binDir() / "pixvat";
    // old.png is the negative of new.png, so the slot's bytes show whether the import replaced it.
    testsupport::writeFile(dir / "in.ppm", "P6\n2 1\n255\n\x10\x20\x30\xf0\xe0\xd0");
    ASSERT_EQ(runProgram(pixvat, {"-output", (dir / "old.png").string(), "-png", "-negative",
                                  (dir / "in.ppm").string()})
                  .exitCode,
              0);
    ASSERT_EQ(runProgram(pixvat,
                         {"-output", (dir / "new.png").string(), "-png", (dir / "in.ppm").string()})
                  .exitCode,
              0);
    testsupport::writeFile(dir / "broken.jpg", "not a picture");
    // The shim is preloaded into coretool and its children. Its variables select which rename
    // fails, or that child exit statuses are lost.
    const std::string shim = "LD_PRELOAD=" + (testsupport::binDir() / "fs_shim.so").string();
    // The system's EIO text is expected to appear in the reason given for a failed write.
    const std::string eio = std::strerror(EIO);
    const struct {
        const char* name;
        std::string file;
        const char* failingRename;
        std::string message;
        std::string reasonHolds; // the reason is the converter's, which words it its own way
        bool imported;
        bool endsLost = false; // every child reaped before its end could be read
    } cases[] = {
        {"broken picture", "broken.jpg", "",
         "Cannot import the picture " + (dir / "broken.jpg").string() + ": " +
             (dir / "broken.jpg").string() + " -- libjpeg: Not a JPEG file: starts with 0x6e 0x6f",
         "", false},
        {"conversion not written", "in.ppm", "tp00.png",
         "Cannot import the picture " + (dir / "in.ppm").string() + ": ", eio, false},
        {"copy not written", "new.png", "tp00.png",
         "Cannot import the picture " + (dir / "new.png").string() + ": " + slot.string() + ": " +
             eio,
         "", false},
        {"display copy not written", "in.ppm", "temp.gif",
         "The picture " + (dir / "in.ppm").string() + " was imported, but cannot be shown: ", eio,
         true},
        // The converter wrote the slot, but whether it succeeded cannot be known: said so, and
        // never in its words of success.
        {"converter's end not known", "in.ppm", "",
         "Cannot import the picture " + (dir / "in.ppm").string() +
             ": pixvat ended in a way that is not known\n",
         "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with old.png in the slot, so earlier cases cannot affect the result.
        std::filesystem::create_directories(home / "temp");
        std::filesystem::copy_file(dir / "old.png", slot,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> env;
        if (*c.failingRename)
            env = {shim, std::string("PW_SHIM_FAIL_RENAME_TO=") + c.failingRename};
        if (c.endsLost)
            env = {shim, "PW_SHIM_LOSE_CHILD_ENDS=1"};
        const auto r = runProgram(
            testsupport::binDir() / "coretool",
            {"texture-import", home.string(), "tp00", (dir / c.file).string()}, dir.path(), env);
        // Imported but not shown: the import succeeded, and the tool says so by its status.
        EXPECT_EQ(r.exitCode, c.message.rfind("The picture ", 0) == 0 ? 0 : 1);
        // Every case reports "picture none", including the ones that imported successfully.
        EXPECT_EQ(r.out, "picture none\n");
        // stderr holds a single line: the exclamation prefix and message, followed by the
        // converter's reason wherever it appears.
        const std::string prefix = "Pitchwright|exclamation|" + c.message;
        EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reasonHolds, prefix.size()), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Only the imported cases leave new.png in the slot. All the others keep old.png.
        EXPECT_EQ(testsupport::readFile(slot),
                  testsupport::readFile(dir / (c.imported ? "new.png" : "old.png")));
    }
}

// Without a converter nothing is imported, a PNG (which is copied) neither: it could not be shown.
TEST(TextureTool, ConverterThatCannotStartIsReported) {
    // A copy of the batch tool alone in a folder, with a PATH that holds no pixvat.
    testsupport::TempDir dir;
    // The copy is placed in a folder of its own, so no pixvat sits next to it.
    std::filesystem::copy_file(testsupport::binDir() / "coretool", dir / "coretool");
    std::filesystem::permissions(dir / "coretool", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    testsupport::writeFile(dir / "in.bmp", "BM");
    testsupport::writeFile(dir / "in.png", "\x89PNG new");
    const auto slot = dir / "home" / "temp" / "tp00.png";
    testsupport::writeFile(slot, "\x89PNG old");
    // PATH is saved and put back after the loop. In between it points to a folder that does not
    // exist, so pixvat cannot be found.
    const char* oldPath = std::getenv("PATH");
    const std::string kept = oldPath ? oldPath : "";
    ::setenv("PATH", (dir / "nothing").c_str(), 1);
    for (const char* file : {"in.bmp", "in.png"}) {
        SCOPED_TRACE(file);
        const auto r = runProgram(
            dir / "coretool",
            {"texture-import", (dir / "home").string(), "tp00", (dir / file).string()}, dir.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "picture none\n");
        // A BMP and a PNG fail in the same way, even though a PNG is only copied, and the slot
        // keeps its old picture.
        EXPECT_EQ(r.err,
                  "Pitchwright|exclamation|The image converter pixvat could not be started.\n");
        EXPECT_EQ(testsupport::readFile(slot), "\x89PNG old");
    }
    ::setenv("PATH", kept.c_str(), 1);
}
