// The atlas editor through coretool: bounds check messages, the atlas bitmap as ImageMagick
// reads it, and scripted editing sessions in Skarp's twips and the importer's pixels.
#include "tests/common/test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using testsupport::binDir;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

/// A 24-bit bitmap of one colour (0xRRGGBB), written here byte by byte.
void writeBmp(const std::filesystem::path& path, int width, int height, std::uint32_t rgb) {
    const int row = (width * 3 + 3) / 4 * 4;
    std::string bytes(54 + static_cast<std::size_t>(row) * height, '\0');
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = static_cast<char>(v >> (8 * k));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y) * row + 3 * x;
            bytes[at] = static_cast<char>(rgb);
            bytes[at + 1] = static_cast<char>(rgb >> 8);
            bytes[at + 2] = static_cast<char>(rgb >> 16);
        }
    writeFile(path, bytes);
}

testsupport::RunResult coretool(const std::vector<std::string>& args) {
    return runProgram(binDir() / "coretool", args);
}

/// The lines of a print, keyed by their first two fields ("box|2", "state", "selected").
std::map<std::string, std::string> printed(const std::string& out) {
    std::map<std::string, std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const auto end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        start = end == std::string::npos ? out.size() : end + 1;
        const auto bar = line.find('|');
        const auto second = bar == std::string::npos ? bar : line.find('|', bar + 1);
        const bool numbered = line.rfind("box|", 0) == 0 || line.rfind("handle|", 0) == 0 ||
                              line.rfind("table|", 0) == 0;
        if (numbered && second != std::string::npos)
            lines[line.substr(0, second)] = line.substr(second + 1);
        else if (bar != std::string::npos)
            lines[line.substr(0, bar)] = line.substr(bar + 1);
    }
    return lines;
}

/// Variant figures: editor units per pixel and the distances of the snapping edge cases.
struct Variant {
    const char* name;
    std::vector<std::string> flag;
    double u;     // units per pixel
    int snapped;  // distance that still snaps to an atlas edge (D)
    int zoneSnap; // gap that still snaps to another texture (2z - 1)
    int zoneFar;  // gap that does not (2z)
};

const Variant kVariants[] = {{"Skarp", {}, 15, 45, 43, 44},
                             {"Importer", {"--importer"}, 1, 3, 3, 4}};

/// A variant shows as its name in test names and messages.
void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

class AtlasScript : public ::testing::TestWithParam<Variant> {
protected:
    AtlasScript() {
        writeBmp(dir / "a.bmp", 64, 32, 0xFF0000);
        writeBmp(dir / "b.bmp", 64, 32, 0x00FF00);
        writeBmp(dir / "c.bmp", 32, 16, 0x0000FF);
    }
    /// Runs a script of three textures (64x32, 64x32, 32x16 pixels) after "load".
    std::map<std::string, std::string> run(const std::string& body) {
        writeFile(dir / "s.txt",
                  "texture a|a.bmp\ntexture b|b.bmp\ntexture c|c.bmp\nload\n" + body);
        std::vector<std::string> args = {"atlas-script", (dir / "s.txt").string()};
        args.insert(args.end(), GetParam().flag.begin(), GetParam().flag.end());
        const auto r = coretool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        err = r.err;
        return printed(r.out);
    }
    /// Pixels in the variant's editor units, as text.
    std::string px(double pixels) const { return num(pixels * GetParam().u); }
    static std::string num(double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        return buffer;
    }
    /// "LEFT|TOP|WIDTH|HEIGHT|MAPPED|IMAGE" in editor units.
    static std::string box(double l, double t, double w, double h, int mapped) {
        return num(l) + "|" + num(t) + "|" + num(w) + "|" + num(h) + "|" + std::to_string(mapped) +
               "|" + std::to_string(mapped + 1);
    }
    /// The same with every figure in pixels.
    std::string boxPx(double l, double t, double w, double h, int mapped) const {
        const double u = GetParam().u;
        return box(l * u, t * u, w * u, h * u, mapped);
    }
    /// "place I L T W H MAPPED" with figures in pixels.
    std::string place(int i, double l, double t, double w, double h, int mapped) const {
        return "place " + std::to_string(i) + " " + px(l) + " " + px(t) + " " + px(w) + " " +
               px(h) + " " + std::to_string(mapped) + "\n";
    }
    /// Drags box i, grabbed at its top-left corner, so its left-top becomes (l, t) in editor
    /// units; the box is at (fromL, fromT) editor units.
    static std::string drag(int i, double fromL, double fromT, double l, double t) {
        const std::string n = std::to_string(i);
        return "down " + n + " 1 0 0 0\nmove " + n + " 1 0 " + num(l - fromL) + " " +
               num(t - fromT) + "\n";
    }
    TempDir dir;
    std::string err;
};

} // namespace

TEST_P(AtlasScript, LoadsCentredAndNarrowsWithoutMovingBoxes) {
    auto p = run("print\nsize 256x512\nprint\n");
    EXPECT_EQ(p["atlas"], px(256) + "|" + px(512));
    EXPECT_EQ(p["selected"], "1");
    EXPECT_EQ(p["state"], "0|0");
    EXPECT_EQ(p["box|1"], boxPx(224, 240, 64, 32, 0));
    EXPECT_EQ(p["box|3"], boxPx(240, 248, 32, 16, 0));
    EXPECT_EQ(p["handle|1"].back(), '0');
}

TEST_P(AtlasScript, EdgeSnapping) {
    const Variant& v = GetParam();
    const double L = 100 * v.u, T = 100 * v.u;
    // Within D of the left edge the box lands at 0; one unit further it stays.
    auto p = run(place(1, 100, 100, 64, 32, 1) + drag(1, L, T, v.snapped, T) + "print\n");
    EXPECT_EQ(p["box|1"], box(0, T, 64 * v.u, 32 * v.u, 1));
    EXPECT_EQ(p["state"], "1|0");
    EXPECT_EQ(p["handle|1"].back(), '0') << "handles hide while dragging";
    p = run(place(1, 100, 100, 64, 32, 1) + drag(1, L, T, v.snapped + 1, T) + "up 1 1 0 0 0\n" +
            "print\n");
    EXPECT_EQ(p["box|1"], box(v.snapped + 1, T, 64 * v.u, 32 * v.u, 1));
    EXPECT_EQ(p["state"], "0|0");
    EXPECT_EQ(p["handle|1"], num(v.snapped + 1 - 6 * v.u) + "|" + num(T - 6 * v.u) + "|1");
    // The top and bottom edges the same way.
    p = run(place(1, 100, 100, 64, 32, 1) + drag(1, L, T, L, 480 * v.u - v.snapped) + "print\n");
    EXPECT_EQ(p["box|1"], box(L, 480 * v.u, 64 * v.u, 32 * v.u, 1));
    // Slightly narrower than the atlas and dragged near the left edge: flush right wins.
    const double narrow = 512 * v.u - (v.u == 1 ? 1 : 10);
    const double nearLeft = v.u == 1 ? 2 : 20;
    p = run("place 1 " + num(L) + " " + num(T) + " " + num(narrow) + " 480 1\n" +
            drag(1, L, T, nearLeft, T) + "print\n");
    EXPECT_EQ(p["box|1"], box(512 * v.u - narrow, T, narrow, 480, 1));
    // Edge snapping off: the box stays where the pointer puts it.
    p = run("option snapedge 0\n" + place(1, 100, 100, 64, 32, 1) + drag(1, L, T, 1, T) +
            "print\n");
    EXPECT_EQ(p["box|1"], box(1, T, 64 * v.u, 32 * v.u, 1));
}

TEST_P(AtlasScript, SnappingToOtherTextures) {
    const Variant& v = GetParam();
    const double W = 64 * v.u, H = 32 * v.u, T = 100 * v.u, far = 300 * v.u;
    const std::string two =
        place(1, 0, 100, 64, 32, 1) + place(2, 300, 100, 64, 32, 1) + "select 2\n";
    // Left edge within 2z - 1 of box 1's right edge snaps against it; 2z does not.
    auto p = run(two + drag(2, far, T, W + v.zoneSnap, T) + "print\n");
    EXPECT_EQ(p["box|2"], box(W, T, W, H, 1));
    p = run(two + drag(2, far, T, W + v.zoneFar, T) + "print\n");
    EXPECT_EQ(p["box|2"], box(W + v.zoneFar, T, W, H, 1));
    // Beside box 1 but below its bottom: 2z below attracts nothing, 2z - 1 snaps (sideways and
    // onto the bottom edge).
    p = run(two + drag(2, far, T, W + 1, T + H + v.zoneFar) + "print\n");
    EXPECT_EQ(p["box|2"], box(W + 1, T + H + v.zoneFar, W, H, 1));
    p = run(two + drag(2, far, T, W + 1, T + H + v.zoneSnap) + "print\n");
    EXPECT_EQ(p["box|2"], box(W, T + H, W, H, 1));
    // An unmapped box attracts nothing.
    p = run(place(1, 0, 100, 64, 32, 0) + place(2, 300, 100, 64, 32, 1) + "select 2\n" +
            drag(2, far, T, W + v.zoneSnap, T) + "print\n");
    EXPECT_EQ(p["box|2"], box(W + v.zoneSnap, T, W, H, 1));
    // Box 1's right edge 2 pixels from the atlas's left edge: the edge snap puts box 2 at 0,
    // the texture snap of the same move wins and puts it against box 1.
    p = run(place(1, -62, 100, 64, 32, 1) + place(2, 300, 100, 64, 32, 1) + "select 2\n" +
            drag(2, far, T, 1, T) + "print\n");
    EXPECT_EQ(p["box|2"], box(2 * v.u, T, W, H, 1));
    p = run("option snaptex 0\n" + place(1, -62, 100, 64, 32, 1) + place(2, 300, 100, 64, 32, 1) +
            "select 2\n" + drag(2, far, T, 1, T) + "print\n");
    EXPECT_EQ(p["box|2"], box(0, T, W, H, 1));
}

TEST_P(AtlasScript, AutoSelectOffLeavesSelectionButKeysMoveTheFocusedBox) {
    const Variant& v = GetParam();
    auto p = run(place(1, 0, 0, 64, 32, 1) + place(2, 300, 100, 64, 32, 1) +
                 "option autoselect 0\ndown 2 1 0 5 5\nmove 2 1 0 50 50\nprint\n" +
                 "up 2 1 0 0 0\nkey 2 39 0\nprint\n");
    EXPECT_EQ(p["selected"], "1");
    EXPECT_EQ(p["state"], "0|0");
    EXPECT_EQ(p["box|2"], boxPx(301, 100, 64, 32, 1));
    EXPECT_EQ(p["handle|8"], px(64) + "|" + px(32) + "|1") << "handles stay with box 1";
    // With auto-select on, a press selects the box, brings it to the front and drags it.
    p = run(place(1, 0, 0, 64, 32, 1) + place(2, 300, 100, 64, 32, 1) + "down 2 1 0 5 5\nprint\n");
    EXPECT_EQ(p["selected"], "2");
    EXPECT_EQ(p["state"], "1|0");
    // A right press does nothing.
    p = run(place(2, 300, 100, 64, 32, 1) + "down 2 2 0 5 5\nprint\n");
    EXPECT_EQ(p["selected"], "1");
    EXPECT_EQ(p["state"], "0|0");
    (void)v;
}

TEST_P(AtlasScript, ResizingWithHandles) {
    const Variant& v = GetParam();
    // Handle 1 dragged right past the right edge: once the width would go negative it keeps
    // its value while the left edge follows the pointer.
    auto p = run(place(1, 100, 100, 64, 32, 1) + "hdown 1 1 0 " + px(3) + " " + px(3) + "\n" +
                 "print\nhmove 1 1 0 " + px(63) + " " + px(3) + "\nhmove 1 1 0 " + px(73) + " " +
                 px(3) + "\nprint\n");
    EXPECT_EQ(p["state"], "0|1");
    EXPECT_EQ(p["handle|1"].back(), '0');
    EXPECT_EQ(p["box|1"], boxPx(170, 100, 4, 32, 1));
    // Every handle changes the edges it stands on; the release shows the handles again.
    const struct {
        int handle;
        double l, t, w, h;
    } cases[] = {{1, 105, 103, 59, 29}, {2, 100, 103, 64, 29}, {3, 100, 103, 69, 29},
                 {4, 105, 100, 59, 32}, {5, 100, 100, 69, 32}, {6, 105, 100, 59, 35},
                 {7, 100, 100, 64, 35}, {8, 100, 100, 69, 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        const std::string h = std::to_string(c.handle);
        p = run(place(1, 100, 100, 64, 32, 1) + "hdown " + h + " 1 0 0 0\nhmove " + h + " 1 0 " +
                px(2) + " " + px(1) + "\nhmove " + h + " 1 0 " + px(5) + " " + px(3) + "\nhup " +
                h + " 1 0 0 0\nprint\n");
        EXPECT_EQ(p["box|1"], boxPx(c.l, c.t, c.w, c.h, 1));
        EXPECT_EQ(p["state"], "0|0");
        EXPECT_EQ(p["handle|8"], px(c.l + c.w) + "|" + px(c.t + c.h) + "|1");
    }
    (void)v;
}

TEST_P(AtlasScript, ArrowKeys) {
    auto p = run(place(1, 100, 100, 64, 32, 1) + "key 1 39 2\nkey 1 38 0\nprint\n");
    EXPECT_EQ(p["box|1"], boxPx(105, 99, 64, 32, 1));
    p = run(place(1, 100, 100, 64, 32, 1) + "key 1 40 3\nkey 1 37 1\nkey 1 65 0\nprint\n");
    EXPECT_EQ(p["box|1"], boxPx(100, 100, 63, 37, 1));
    // A width never goes below 0 by a key.
    p = run(place(1, 100, 100, 3, 32, 1) + "key 1 37 3\nprint\n");
    EXPECT_EQ(p["box|1"], boxPx(100, 100, 3, 32, 1));
}

TEST_P(AtlasScript, MapAndReset) {
    // Ctrl + click on Map/Unmap with #2 selected: map-all on the release, then the click
    // toggles #2 off again.
    auto p = run("select 2\nmap-click 1 2\nprint\n");
    EXPECT_EQ(p["box|1"], boxPx(224, 240, 64, 32, 1));
    EXPECT_EQ(p["box|2"], boxPx(224, 240, 64, 32, 0));
    EXPECT_EQ(p["box|3"], boxPx(240, 248, 32, 16, 1));
    // Ctrl + Shift + click and a Ctrl + right click map nothing extra; the keyboard only
    // toggles; toggling twice restores.
    p = run("select 2\nmap-click 1 3\nprint\n");
    EXPECT_EQ(p["box|1"].substr(p["box|1"].size() - 3), "0|1");
    EXPECT_EQ(p["box|2"].substr(p["box|2"].size() - 3), "1|2");
    p = run("map-click 2 2\nprint\n");
    EXPECT_EQ(p["box|1"].substr(p["box|1"].size() - 3), "0|1");
    p = run("map-key\nprint\nmap-key\nmap-key\nprint\n");
    EXPECT_EQ(p["box|1"].substr(p["box|1"].size() - 3), "1|2");
    EXPECT_EQ(p["box|2"].substr(p["box|2"].size() - 3), "0|1");
    EXPECT_EQ(p["handle|1"], px(218) + "|" + px(234) + "|1");
    // Reset puts a moved and resized box back, still mapped; Ctrl + click resets all.
    p = run(place(1, 3, 4, 10, 10, 1) + place(3, 5, 6, 7, 8, 0) + "reset-click 1 0\nprint\n");
    EXPECT_EQ(p["box|1"], boxPx(224, 240, 64, 32, 1));
    EXPECT_EQ(p["box|3"], boxPx(5, 6, 7, 8, 0));
    p = run(place(1, 3, 4, 10, 10, 1) + place(3, 5, 6, 7, 8, 0) + "reset-click 1 2\nprint\n");
    EXPECT_EQ(p["box|3"], boxPx(240, 248, 32, 16, 0));
    p = run(place(3, 5, 6, 7, 8, 0) + "reset-key\nprint\n");
    EXPECT_EQ(p["box|3"], boxPx(5, 6, 7, 8, 0));
}

// Printed by name, the variant ends each test's name: .../Skarp, .../Importer.
INSTANTIATE_TEST_SUITE_P(Variants, AtlasScript, ::testing::ValuesIn(kVariants));

TEST(AtlasScriptImporter, StatusPanelShowsTheDraggedBox) {
    TempDir dir;
    writeBmp(dir / "a.bmp", 64, 32, 0xFF0000);
    writeFile(dir / "s.txt", "texture a|a.bmp\nload\nplace 1 0 0 64 32 1\n"
                             "down 1 1 0 5 5\nmove 1 1 0 15 25\nprint\n");
    const auto r = coretool({"atlas-script", (dir / "s.txt").string(), "--importer"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(printed(r.out)["status"], "(10, 20) 64x32");
}

TEST(AtlasScriptErrors, BadScriptsAreRefusedWithTheirLine) {
    TempDir dir;
    writeBmp(dir / "a.bmp", 4, 4, 0);
    writeFile(dir / "broken.bmp", "BM nonsense");
    const struct {
        const char* script;
        const char* message;
    } cases[] = {{"texture a|missing.bmp\n", ":1: cannot load picture missing.bmp"},
                 {"texture a|broken.bmp\n", ":1: cannot load picture broken.bmp"},
                 {"texture a|a.bmp\nload\nselect 2\n", ":3: unknown or malformed"},
                 {"texture a|a.bmp\nload\nmove 1 1 0 x 3\n", ":3: bad number"},
                 {"load\ntexture a|a.bmp\n", ":2: texture NAME|PATH comes before load"},
                 {"# only a comment\n\nfrobnicate\n", ":3: unknown or malformed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        writeFile(dir / "s.txt", c.script);
        const auto r = coretool({"atlas-script", (dir / "s.txt").string()});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(coretool({"atlas-script", (dir / "none.txt").string()}).exitCode, 2);
}

namespace {

/// Writes a layout of the given lines beside two pictures: "big.bmp" 512x512 and "s.bmp"
/// 64x32, and runs coretool on it.
testsupport::RunResult onLayout(const TempDir& dir, const std::string& layout,
                                std::vector<std::string> args) {
    if (!std::filesystem::exists(dir / "big.bmp"))
        writeBmp(dir / "big.bmp", 512, 512, 0x808080);
    if (!std::filesystem::exists(dir / "s.bmp"))
        writeBmp(dir / "s.bmp", 64, 32, 0x00FF00);
    writeFile(dir / "layout.txt", layout);
    args.insert(args.begin() + 1, (dir / "layout.txt").string());
    return coretool(args);
}

} // namespace

TEST(AtlasCheck, BoundsCasesWithTheirMessages) {
    TempDir dir;
    const struct {
        const char* name;
        const char* layout;
        const char* result;
        const char* message;
    } cases[] = {
        {"natural size at the origin", "big|big.bmp|0|0|7680|7680|1\n", "true",
         "All bounds are fine."},
        {"one unit left", "big|big.bmp|-1|0|7680|7680|1\n", "false",
         "Texture 'big' is out of image boundaries."},
        {"beyond the narrow atlas",
         "size 256x512\ns|s.bmp|0|0|960|480|1\nt|s.bmp|3000|0|960|480|1\n", "false",
         "Texture 't' is out of image boundaries."},
        {"touching edges", "# comment\n\ns|s.bmp|0|0|960|480|1\nt|s.bmp|960|0|960|480|1\n", "true",
         "All bounds are fine."},
        {"one unit of overlap", "s|s.bmp|0|0|960|480|1\nt|s.bmp|959|0|960|480|1\n", "false",
         "Textures 's' and 't' are overlapping."},
        {"unmapped first", "s|s.bmp|0|0|960|480|1\nt|s.bmp|0|0|960|480|1\nu|s.bmp|0|0|1|1|0\n",
         "false", "Not all textures mapped!"},
        {"zero width overlaps nothing", "s|s.bmp|0|0|960|480|1\nt|s.bmp|10|10|0|480|1\n", "true",
         "All bounds are fine."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = onLayout(dir, c.layout, {"atlas-check"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, std::string(c.result) + "\n");
        EXPECT_EQ(r.err, std::string("Check Bounds|information|") + c.message + "\n");
        const auto quiet = onLayout(dir, c.layout, {"atlas-check", "--quiet"});
        EXPECT_EQ(quiet.out, r.out);
        EXPECT_EQ(quiet.err, "");
    }
    // The importer counts pixels.
    const auto importer = onLayout(dir, "s|s.bmp|448|480|64|32|1\n", {"atlas-check", "--importer"});
    EXPECT_EQ(importer.out, "true\n");
    const auto layoutError = onLayout(dir, "s|s.bmp|0|0|x|32|1\n", {"atlas-check"});
    EXPECT_EQ(layoutError.exitCode, 2);
    EXPECT_NE(layoutError.err.find("layout.txt:1: bad number"), std::string::npos);
}

namespace {

/// An image as ImageMagick decodes it: width, height and 0xRRGGBB pixels.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Decoded decodeWithImageMagick(const std::filesystem::path& file) {
    const auto r = runProgram("convert", {file.string(), "-depth", "8", "ppm:-"});
    Decoded d;
    int maxval = 0, consumed = 0;
    if (r.exitCode != 0 ||
        std::sscanf(r.out.c_str(), "P6 %d %d %d%n", &d.width, &d.height, &maxval, &consumed) != 3)
        return d;
    const std::size_t start = static_cast<std::size_t>(consumed) + 1;
    if (r.out.size() < start + static_cast<std::size_t>(d.width) * d.height * 3)
        return {};
    for (int k = 0; k < d.width * d.height; ++k) {
        const auto* p = reinterpret_cast<const unsigned char*>(r.out.data() + start + 3 * k);
        d.pixels.push_back(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
    return d;
}

/// True when every pixel of the rectangle has the colour.
bool filled(const Decoded& d, int left, int top, int right, int bottom, std::uint32_t rgb) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (d.at(x, y) != rgb)
                return false;
    return true;
}

} // namespace

TEST(AtlasGen, BitmapAsImageMagickReadsIt) {
    if (!testsupport::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    writeBmp(dir / "red.bmp", 64, 32, 0xFF0000);
    writeBmp(dir / "blue.bmp", 16, 16, 0x0000FF);
    // Skarp: twips; the red texture stretched to 128x64 pixels, blue overlapping it and on top.
    const auto r =
        onLayout(dir, "red|red.bmp|150|300|1920|960|1\nblue|blue.bmp|1500|600|240|240|1\n",
                 {"atlas-gen", (dir / "out.bmp").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "red|150|300|2070|1260\nblue|1500|600|1740|840\n");
    const Decoded d = decodeWithImageMagick(dir / "out.bmp");
    ASSERT_EQ(d.width, 512);
    ASSERT_EQ(d.height, 512);
    EXPECT_TRUE(filled(d, 10, 20, 100, 40, 0xFF0000));
    EXPECT_TRUE(filled(d, 100, 40, 116, 56, 0x0000FF)) << "the higher number lies on top";
    EXPECT_TRUE(filled(d, 116, 40, 138, 84, 0xFF0000));
    EXPECT_TRUE(filled(d, 0, 0, 512, 20, 0));
    EXPECT_TRUE(filled(d, 0, 84, 512, 470, 0));
    // The dark grey mark near the lower right corner, and nothing but black and it there.
    int mark = 0;
    for (int y = 470; y < 512; ++y)
        for (int x = 430; x < 512; ++x) {
            const std::uint32_t p = d.at(x, y);
            const int r8 = p >> 16, g8 = (p >> 8) & 0xFF, b8 = p & 0xFF;
            EXPECT_TRUE(r8 == g8 && g8 == b8 && r8 <= 0x33) << std::hex << p;
            mark += p != 0;
        }
    EXPECT_GT(mark, 20);

    // The importer: pixels, a 256-pixel atlas and no mark.
    const auto narrow = onLayout(dir, "size 256x512\nblue|blue.bmp|240|496|16|16|1\n",
                                 {"atlas-gen", (dir / "narrow.bmp").string(), "--importer"});
    ASSERT_EQ(narrow.exitCode, 0) << narrow.err;
    const Decoded n = decodeWithImageMagick(dir / "narrow.bmp");
    ASSERT_EQ(n.width, 256);
    ASSERT_EQ(n.height, 512);
    EXPECT_TRUE(filled(n, 240, 496, 256, 512, 0x0000FF));
    EXPECT_TRUE(filled(n, 0, 0, 256, 496, 0));
}

TEST(AtlasGen, MissingFolderGivesAMessageAndNoFile) {
    TempDir dir;
    const auto target = dir / "missing" / "out.bmp";
    const auto r = onLayout(dir, "s|s.bmp|0|0|960|480|1\n", {"atlas-gen", target.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Skarp|exclamation|Cannot write the bitmap file " + target.string() +
                         "\\r\\n(No such file or directory)\n");
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(AtlasGen, NeverWritesOverTheFilesItReads) {
    TempDir dir;
    const std::string layout = "s|s.bmp|0|0|960|480|1\n";
    onLayout(dir, layout, {"atlas-check"});
    const std::string picture = testsupport::readFile(dir / "s.bmp");
    const struct {
        std::filesystem::path target;
        std::filesystem::path input;
    } cases[] = {{dir / "s.bmp", dir / "s.bmp"}, {dir / "layout.txt", dir / "layout.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.filename().string());
        const auto r = onLayout(dir, layout, {"atlas-gen", c.target.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "coretool: " + c.target.string() + " is the input " + c.input.string() +
                             ": nothing written\n");
        EXPECT_EQ(testsupport::readFile(dir / "s.bmp"), picture);
        EXPECT_EQ(testsupport::readFile(dir / "layout.txt"), layout);
    }
}

TEST(AtlasLayoutInput, FoldersPipesAndDevicesAreRefusedWithoutBlocking) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
    const auto out = (dir / "out.bmp").string();
    for (const char* name : {"folder.txt", "pipe.txt", "zero.txt"}) {
        const auto input = (dir / name).string();
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"atlas-check", input},
              std::vector<std::string>{"atlas-gen", input, out},
              std::vector<std::string>{"atlas-script", input}}) {
            SCOPED_TRACE(args[0] + " " + name);
            const auto r = coretool(args);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err, "coretool: cannot read " + input + "\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(AtlasDistance, NormalisesLikeTheBox) {
    const auto r = coretool({"atlas-distance", "2 5"});
    EXPECT_EQ(r.out, "25\n");
    EXPECT_EQ(coretool({"atlas-distance", "-3"}).out, "0\n");
}
