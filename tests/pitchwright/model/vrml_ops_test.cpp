// The preview files: number forms, the files against stored golden copies (in any locale), the
// gate, write failures, the camera controls, and the views' reader on what the writer wrote.
#include "pitchwright/model/VRMLOps.h"
#include "pitchwright/model/VRMLScene.h"
#include "pitchwright/model/viewFiles.h"
#include "stadium/NumberOps.h"
#include "stadium/OIFFile.h"
#include "tests/common/test_support.h"

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <unistd.h>

namespace {

using namespace pitchwright;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

// All VRML test data lies under this folder: golden.oif, empty.oif and the golden copies.
fs::path vrmlData() {
    return testsupport::testDataDir() / "pitchwright" / "vrml";
}

// The preview windows: part selection and scene addresses, every change logged.
class Views final : public VRMLOps::ViewHost {
public:
    // hidden holds the indices of parts that are not selected. Any index absent from it counts as
    // selected.
    std::set<std::size_t> hidden;
    std::map<std::string, std::string> address;
    std::vector<std::string> log;
    bool partSelected(std::size_t i) const override { return hidden.count(i) == 0; }
    // Only the four view names have a scene address. The map's operator[] creates an empty address
    // the first time a view is asked for.
    std::optional<std::string> sceneAddress(std::string_view name) override {
        for (const char* view : {"Top", "Right", "Back", "Perspective"}) {
            if (name == view)
                return address[view];
        }
        return std::nullopt;
    }
    // Each change is logged as "name=value" before it is stored. Tests check the order and count
    // of these entries.
    void setSceneAddress(std::string_view name, const std::string& value) override {
        log.push_back(std::string(name) + "=" + value);
        address[std::string(name)] = value;
    }
};

class PreviewFiles : public testsupport::ScriptedTest {
protected:
    // The preview code finds its settings and its temp folder through PITCHWRIGHT_HOME. Previews=1
    // turns previews on, and the destructor unsets the variable so later tests do not see this
    // home.
    PreviewFiles() {
        ::setenv("PITCHWRIGHT_HOME", home.path().c_str(), 1);
        config("[Pitchwright]\r\nPreviews=1\r\n");
    }
    ~PreviewFiles() override { ::unsetenv("PITCHWRIGHT_HOME"); }
    void config(const std::string& text) { testsupport::writeFile(home / "config.ini", text); }
    fs::path temp(const std::string& name) const { return home / "temp" / name; }
    // Refreshes every preview with empty scene settings and the cameras from loadviewsCameras,
    // passing the Views double as the host.
    bool refresh(const stadium::OIFFile& model, bool enabled = true) {
        return VRMLOps::refreshPreviews(model, {}, loadviewsCameras(), views, enabled);
    }

    TempDir home;
    Views views;
};

// floatText prints at most seven significant digits. For example, 123.456789 becomes "123.4568",
// and 12345678 needs eight digits, so it switches to "1.234568E+07". Negative zero prints as "0",
// and infinity as "INF".
TEST(FloatText, PrintfGeneralFormWithSevenDigits) {
    const struct {
        float value;
        const char* want;
    } cases[] = {{1.57f, "1.57"},
                 {-0.74f, "-0.74"},
                 {30000.0f, "30000"},
                 {123.456789f, "123.4568"},
                 {12345678.0f, "1.234568E+07"},
                 {0.00001f, "1E-05"},
                 {-0.0f, "0"},
                 {0.0001f, "0.0001"},
                 {1e-30f, "1E-30"},
                 {9999999.0f, "9999999"},
                 {-3.14f, "-3.14"},
                 {std::numeric_limits<float>::infinity(), "INF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(stadium::NumberOps::floatText(c.value), c.want);
    }
    // vrmlNumber writes "0" for NaN and for negative infinity.
    EXPECT_EQ(VRMLOps::vrmlNumber(std::numeric_limits<float>::quiet_NaN()), "0");
    EXPECT_EQ(VRMLOps::vrmlNumber(-std::numeric_limits<float>::infinity()), "0");
}

// The leading rule reads a number from the start of the text and stops at the first character that
// cannot continue it. For example, "12abc" gives 12 and "3e" gives 3. Spaces inside are skipped,
// so "  1 000" gives 1000. D works as an exponent like E, &H and &O give hex and octal, and text
// with no number gives 0.
TEST(NumberFromText, LeadingNumberRule) {
    const struct {
        const char* text;
        double want;
    } cases[] = {
        {"1000", 1000}, {"  1 000", 1000},  {"-2.5E3", -2500}, {"1.5D2", 150}, {"&H10", 16},
        {"&HFFFF", -1}, {"&H10000", 65536}, {"&O17", 15},      {"12abc", 12},  {"abc", 0},
        {"", 0},        {"+ 7 .5", 7.5},    {"&Hzz", 0},       {"3e", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            stadium::NumberOps::numberFromText(c.text, stadium::NumberOps::NumberRule::Leading),
            c.want);
    }
}

// Golden copies live in tests/data/pitchwright/vrml/golden. With UPDATE_GOLDEN=1 (that value
// only) and `mayRewrite`, the written file replaces its golden copy instead of being compared
// with it, and true is returned: the test then reports itself skipped, not passed.
bool compareGolden(const fs::path& written, const std::string& name, bool mayRewrite) {
    const fs::path golden = vrmlData() / "golden" / name;
    const char* update = std::getenv("UPDATE_GOLDEN");
    if (mayRewrite && update && std::string_view(update) == "1") {
        testsupport::writeFile(golden, readFile(written));
        return true;
    }
    // In the compare case the written file must equal its golden copy byte for byte.
    EXPECT_EQ(readFile(written), readFile(golden)) << name;
    return false;
}

// The fixture model has four parts, with part 1 hidden. The same refresh runs once in the C locale
// and once in a locale with a decimal comma, and both must give the same bytes.
TEST_F(PreviewFiles, FilesMatchTheGoldenCopiesInEveryLocale) {
    const stadium::OIFFile model = stadium::readOifFile(vrmlData() / "golden.oif");
    ASSERT_EQ(model.header.partCount, 4);
    ui.progressLog.clear();
    views.hidden = {1};
    bool rewritten = false;
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "decimal comma locale" : "C locale");
        std::optional<testsupport::CommaLocale> locale;
        if (comma) {
            locale.emplace();
            // With no comma locale the test is skipped, after the C locale pass has already been
            // checked.
            if (!locale->active())
                GTEST_SKIP() << "no locale with a decimal comma available";
        }
        ASSERT_TRUE(refresh(model));
        for (const char* name : {"Top.tmp", "Perspective.tmp", "Part_0.tmp", "Part_1.tmp",
                                 "Part_2.tmp", "Part_3.tmp", "Parts.tmp"})
            // The copies rewritten in the C locale are what the other locale must match.
            rewritten = compareGolden(temp(name), name, !comma) || rewritten;
        for (const char* view : {"Top", "Right", "Back", "Perspective"}) {
            // A view file is its header followed byte for byte by the parts file.
            EXPECT_EQ(readFile(temp(std::string(view) + ".wrl")),
                      readFile(temp(std::string(view) + ".tmp")) + readFile(temp("Parts.tmp")));
        }
    }
    // Each of the two refreshes shows the progress window once and hides it once.
    EXPECT_EQ(ui.progressLog,
              (std::vector<std::string>{"show:Loading stadium previews...", "hide",
                                        "show:Loading stadium previews...", "hide"}));
    // The skip comes after every check, so a rewrite run still compares all the other files.
    if (rewritten)
        GTEST_SKIP() << "golden rewritten";
}

TEST_F(PreviewFiles, EmptyModelAndNoSelection) {
    ASSERT_TRUE(refresh(stadium::readOifFile(vrmlData() / "empty.oif")));
    EXPECT_EQ(readFile(temp("Parts.tmp")), "   ]\r\n}\r\n   ]\r\n}\r\n   ]\r\n}\r\n");
    EXPECT_NE(readFile(temp("Top.tmp")).find("## Number of parts = 0\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(temp("Part_0.tmp")));

    // Nothing selected: the views are empty, the headers still count every part.
    const stadium::OIFFile model = stadium::readOifFile(vrmlData() / "golden.oif");
    // All four parts hidden: Parts.tmp closes just as for an empty model, but the header still
    // counts the four parts of the model.
    views.hidden = {0, 1, 2, 3};
    ASSERT_TRUE(refresh(model));
    EXPECT_EQ(readFile(temp("Parts.tmp")), "   ]\r\n}\r\n   ]\r\n}\r\n   ]\r\n}\r\n");
    EXPECT_NE(readFile(temp("Top.wrl")).find("## Number of parts = 4\r\n"), std::string::npos);
}

// Previews are made only when the setting reads exactly 1 and enabled is true. A missing setting,
// 0, "yes" or enabled false each return true, create no temp folder, set no address and show no
// progress.
TEST_F(PreviewFiles, GateKeepsEverythingUntouched) {
    const stadium::OIFFile model = stadium::readOifFile(vrmlData() / "golden.oif");
    ui.progressLog.clear();
    const struct {
        const char* config;
        bool enabled;
    } cases[] = {{"", true},
                 {"[Pitchwright]\r\nPreviews=0\r\n", true},
                 {"[Pitchwright]\r\nPreviews=yes\r\n", true},
                 {"[Pitchwright]\r\nPreviews=1\r\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        config(c.config);
        EXPECT_TRUE(refresh(model, c.enabled));
        EXPECT_TRUE(VRMLOps::refreshPreviewParts(model, loadviewsCameras(), views, c.enabled));
        EXPECT_FALSE(fs::exists(home / "temp"));
        EXPECT_TRUE(views.log.empty());
        EXPECT_TRUE(ui.progressLog.empty());
    }
}

// Top.tmp is replaced by a marker header to show that a parts refresh reuses the headers on disk.
// Only part 1 stays shown, so Parts.tmp is Part_1.tmp plus the closing groups.
TEST_F(PreviewFiles, PartSetRefreshRewritesOnlyTheShownParts) {
    const stadium::OIFFile model = stadium::readOifFile(vrmlData() / "golden.oif");
    ASSERT_TRUE(refresh(model));
    views.log.clear();
    const std::string part0 = readFile(temp("Part_0.tmp"));
    fs::remove(temp("Top.tmp"));
    testsupport::writeFile(temp("Top.tmp"), "HEADER\r\n");
    views.hidden = {0, 2, 3};
    ASSERT_TRUE(VRMLOps::refreshPreviewParts(model, loadviewsCameras(), views, true));
    EXPECT_EQ(readFile(temp("Parts.tmp")),
              readFile(temp("Part_1.tmp")) + "   ]\r\n}\r\n   ]\r\n}\r\n   ]\r\n}\r\n");
    // Headers and part files are reused as they are.
    EXPECT_EQ(readFile(temp("Top.wrl")), "HEADER\r\n" + readFile(temp("Parts.tmp")));
    // Part_0.tmp is not rewritten even though part 0 is now hidden.
    EXPECT_EQ(readFile(temp("Part_0.tmp")), part0);
    // Each view is unloaded and loaded again, then every address is set to its view file.
    const std::string top = VRMLOps::viewFileAddress("Top");
    // Four views each get three address changes, making 12. The first entry unloads Top, the ninth
    // sets Top to its view file, and the last sets Perspective to its view file.
    ASSERT_EQ(views.log.size(), 12u);
    EXPECT_EQ(views.log[0], "Top=None");
    EXPECT_EQ(views.log[8], "Top=" + top);
    EXPECT_EQ(views.log[11], "Perspective=" + VRMLOps::viewFileAddress("Perspective"));
}

// The first refresh creates the missing temp folder. The Right header's path then becomes a
// folder, so the next refresh cannot write it.
TEST_F(PreviewFiles, WriteFailureEndsTheRefreshWithAMessage) {
    const stadium::OIFFile model = stadium::readOifFile(vrmlData() / "golden.oif");
    // A missing working folder is created.
    ASSERT_TRUE(refresh(model));
    // A folder in the place of a view header cannot be written.
    fs::remove(temp("Right.tmp"));
    fs::create_directory(temp("Right.tmp"));
    ui.expectMessage({"VORN Pitchwright",
                      "Cannot write the preview file " + temp("Right.tmp").string() + ".",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    const std::string before = readFile(temp("Top.wrl"));
    // The refresh reports failure through the message, returns false and leaves the progress
    // window hidden. Top.wrl must still hold its earlier bytes.
    EXPECT_FALSE(refresh(model));
    EXPECT_FALSE(ui.progressVisible);
    EXPECT_EQ(readFile(temp("Top.wrl")), before);
}

TEST_F(PreviewFiles, CameraChangeRewritesOnlyItsView) {
    // "2 500" is read by the leading-number rule, skipping the space, so zoomAmount returns 2500.
    config("[Pitchwright]\r\nPreviews=1\r\n[Previews]\r\nZoomAmount=2 500\r\n");
    const stadium::OIFFile model = stadium::readOifFile(vrmlData() / "golden.oif");
    ASSERT_TRUE(refresh(model));
    const std::string top = readFile(temp("Top.wrl"));
    PreviewViews cameras = loadviewsCameras();
    // Index 2 of the cameras is the Back view, whose rewritten header is checked in Back.tmp.
    stadium::Viewpoint& back = cameras[2];
    EXPECT_EQ(VRMLOps::zoomAmount(), 2500);
    VRMLOps::CameraControl::zoom(back, 1, VRMLOps::zoomAmount());
    // One zoom step of 2500 leaves Back's camera at posZ 17500, which appears as the last
    // coordinate of its position line.
    EXPECT_EQ(back.posZ, 17500.0f);
    ASSERT_TRUE(VRMLOps::rewriteView(model, back, views));
    EXPECT_NE(readFile(temp("Back.tmp")).find("   position 0 1500 17500\r\n"), std::string::npos);
    EXPECT_EQ(readFile(temp("Back.wrl")), readFile(temp("Back.tmp")) + readFile(temp("Parts.tmp")));
    // Only Back is rewritten, and Top.wrl keeps the bytes of the full refresh.
    EXPECT_EQ(readFile(temp("Top.wrl")), top);
}

// The view files of camera changes: always the header's bytes and the parts file's, whether the
// file is written anew, over the kept copy or only in its header; their origin is told only
// while nobody else has changed them.
TEST(ViewFiles, HeaderAndPartsBytesWhicheverWayWritten) {
    TempDir dir;
    const fs::path view = dir / "Top.wrl", header = dir / "Top.tmp", parts = dir / "Parts.tmp";
    // Opens the file read-only and returns its fileStamp, the value that the view file's recorded
    // origin body must equal.
    const auto stamp = [](const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        const auto got = viewFiles::fileStamp(fd);
        ::close(fd);
        return got;
    };
    // Opens the file read-only and returns its recorded origin, which is empty once the file has
    // been changed by anyone other than writeViewFile.
    const auto origin = [](const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        const auto got = viewFiles::viewFileOrigin(fd);
        ::close(fd);
        return got;
    };
    const struct {
        const char* name;
        const char* header;
        const char* parts; // null: unchanged
    } steps[] = {{"first", "HEAD 1\r\n", "body one\r\n"},
                 {"new header", "HEAD 2\r\n", nullptr},
                 {"over the kept copy", "HEAD 3\r\n", nullptr},
                 {"header only", "HEAD 4\r\n", nullptr},
                 {"longer header", "HEAD 10\r\n", nullptr},
                 {"same length again", "HEAD 11\r\n", nullptr},
                 {"same length again", "HEAD 12\r\n", nullptr},
                 {"parts rewritten in place", "HEAD 13\r\n", "body two\r\n"},
                 {"shorter parts", "HEAD 14\r\n", "b\r\n"},
                 {"empty header", "", nullptr}};
    // Each step writes a new header, and sometimes new parts, then checks three things: the view
    // is exactly header plus parts, the origin's header length is the new header's size, and its
    // body stamp matches the current parts file.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        testsupport::writeFile(header, step.header);
        if (step.parts)
            testsupport::writeFile(parts, step.parts);
        ASSERT_TRUE(viewFiles::writeViewFile(view, header, parts));
        EXPECT_EQ(readFile(view), readFile(header) + readFile(parts));
        const auto told = origin(view);
        ASSERT_TRUE(told);
        EXPECT_EQ(told->headerBytes, std::string_view(step.header).size());
        EXPECT_EQ(told->body, stamp(parts));
    }

    // A reader that opened the view file keeps reading the bytes it opened.
    const std::string opened = readFile(view);
    // This descriptor is opened before three more writes. If those writes changed the opened file
    // in place, a read through it would return different bytes.
    const int reader = ::open(view.c_str(), O_RDONLY);
    for (const char* next : {"HEAD 20\r\n", "HEAD 21\r\n", "HEAD 22\r\n"}) {
        testsupport::writeFile(header, next);
        ASSERT_TRUE(viewFiles::writeViewFile(view, header, parts));
        EXPECT_EQ(readFile(view), next + readFile(parts));
    }
    // The buffer is one byte longer than the old contents, so pread returning exactly the old size
    // also shows that the opened file did not grow.
    std::string seen(opened.size() + 1, '\0');
    EXPECT_EQ(::pread(reader, seen.data(), seen.size(), 0), ssize_t(opened.size()));
    seen.resize(opened.size());
    EXPECT_EQ(seen, opened);
    ::close(reader);

    // Changed by someone else (same size): no longer ours; the next write is whole again.
    testsupport::writeFile(view, std::string(readFile(view).size(), 'x'));
    EXPECT_FALSE(origin(view));
    testsupport::writeFile(header, "HEAD 15\r\n");
    ASSERT_TRUE(viewFiles::writeViewFile(view, header, parts));
    // The next write produces the whole file again: header plus the current parts "b\r\n".
    EXPECT_EQ(readFile(view), "HEAD 15\r\nb\r\n");

    // The kept copy (the one hidden file beside it) changed by someone else is not trusted.
    testsupport::writeFile(header, "HEAD 16\r\n");
    ASSERT_TRUE(viewFiles::writeViewFile(view, header, parts));
    std::vector<fs::path> hidden;
    // Exactly one dot file must lie beside the view, the copy that writeViewFile keeps.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().front() == '.')
            hidden.push_back(entry.path());
    }
    ASSERT_EQ(hidden.size(), 1u);
    // The kept copy is tampered with, yet the next view still holds the current header and parts
    // and none of the tampered "X".
    testsupport::writeFile(hidden[0], "HEAD 15\r\nX\r\n");
    testsupport::writeFile(header, "HEAD 17\r\n");
    ASSERT_TRUE(viewFiles::writeViewFile(view, header, parts));
    EXPECT_EQ(readFile(view), "HEAD 17\r\nb\r\n");

    // A parts file that cannot be read: the view file stays as it was.
    fs::remove(parts);
    testsupport::writeFile(header, "HEAD 18\r\n");
    // With the parts file missing, writeViewFile returns false and the view keeps the contents of
    // the last good write.
    EXPECT_FALSE(viewFiles::writeViewFile(view, header, parts));
    EXPECT_EQ(readFile(view), "HEAD 17\r\nb\r\n");

    // A link is written through to its target, and no copy is kept beside either.
    viewFiles::dropKeptFiles();
    testsupport::writeFile(parts, "c\r\n");
    fs::create_directory(dir / "real");
    testsupport::writeFile(dir / "real" / "Right.wrl", "old");
    fs::create_symlink(dir / "real" / "Right.wrl", dir / "Right.wrl");
    // Two writes, so that the second could reuse a kept copy if one had been made. The link must
    // survive, and the target's folder must hold only the target.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(viewFiles::writeViewFile(dir / "Right.wrl", header, parts));
    EXPECT_TRUE(fs::is_symlink(dir / "Right.wrl"));
    EXPECT_EQ(readFile(dir / "real" / "Right.wrl"), "HEAD 18\r\nc\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1);

    // Dropping the kept copies leaves only the files themselves.
    viewFiles::dropKeptFiles();
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// Each key code returns true, including 65, which leaves the position unchanged. The other four
// move posX or posY by plus or minus 1000.
TEST(CameraControl, KeysZoomAndDrag) {
    const struct {
        int key;
        float x, y;
    } keys[] = {{37, 1000, 0}, {38, 0, -1000}, {39, -1000, 0}, {40, 0, 1000}, {65, 0, 0}};
    for (const auto& k : keys) {
        stadium::Viewpoint camera;
        EXPECT_TRUE(VRMLOps::CameraControl::key(camera, k.key)) << "every key rewrites";
        EXPECT_EQ(camera.posX, k.x);
        EXPECT_EQ(camera.posY, k.y);
    }
    stadium::Viewpoint camera;
    // With a zoom amount of 0 the camera does not move. A step of -2 with amount 1000 then moves
    // posZ from 0 to 2000.
    VRMLOps::CameraControl::zoom(camera, -2, 0);
    EXPECT_EQ(camera.posZ, 0.0f) << "no ZoomAmount: the camera stays";
    VRMLOps::CameraControl::zoom(camera, -2, 1000);
    EXPECT_EQ(camera.posZ, 2000.0f);

    // Two moves 100 units below the left press add 2 degrees each time from the press point.
    VRMLOps::CameraControl drag;
    drag.mouseDown(VRMLOps::kLeftButton, 50, 50);
    EXPECT_TRUE(drag.mouseMove(camera, 1, 50, 150));
    EXPECT_TRUE(drag.mouseMove(camera, 1, 50, 150));
    // atan(1) * 4 is pi, so the expected rotX is 2 * pi / 180, or 2 degrees in radians, after both
    // moves to the same point.
    EXPECT_FLOAT_EQ(camera.rotX, static_cast<float>(2 * std::atan(1.0) * 4 / 180));
    EXPECT_EQ(camera.rotY, 0.0f);
    // Released, or a move without the left button: no rotation.
    EXPECT_FALSE(drag.mouseMove(camera, 0, 300, 300));
    drag.mouseUp(VRMLOps::kLeftButton);
    EXPECT_FALSE(drag.mouseMove(camera, 1, 300, 300));
    // A right press ends the drag; a new left press starts again from its point.
    drag.mouseDown(VRMLOps::kLeftButton, 0, 0);
    drag.mouseDown(VRMLOps::kRightButton, 0, 0);
    EXPECT_FALSE(drag.mouseMove(camera, 3, 100, 0));
    drag.mouseDown(VRMLOps::kLeftButton, 100, 0);
    EXPECT_TRUE(drag.mouseMove(camera, 1, 200, 0));
    // The new press at (100, 0) is the reference for the move to (200, 0), which yields 1 degree
    // about Y in radians.
    EXPECT_FLOAT_EQ(camera.rotY, static_cast<float>(std::atan(1.0) * 4 / 180));
}

// Reads the golden Top header joined with the golden Parts file, which was written with part 1
// hidden, so only three shapes come back.
TEST(VRMLReader, ReadsWhatTheWriterWrote) {
    VRMLScene scene;
    std::string error;
    ASSERT_TRUE(readVRML(readFile(vrmlData() / "golden" / "Top.tmp") +
                             readFile(vrmlData() / "golden" / "Parts.tmp"),
                         scene, &error))
        << error;
    EXPECT_EQ(scene.position, (std::array<float, 3>{0, 0, 30000}));
    ASSERT_EQ(scene.transforms.size(), 3u);
    EXPECT_EQ(scene.transforms[1].parent, 0);
    EXPECT_EQ(scene.transforms[1].rotation.axis, (std::array<float, 3>{1, 0, 0}));
    EXPECT_FLOAT_EQ(scene.transforms[1].rotation.angle, 1.57f);
    ASSERT_EQ(scene.shapes.size(), 3u); // part 1 is not selected
    EXPECT_EQ(scene.shapes[0].url, "ab  .png");
    EXPECT_EQ(scene.shapes[0].parent, 2);
    EXPECT_EQ(scene.shapes[0].faces, 1u);
    EXPECT_EQ(scene.shapes[0].texPoints[1], -0.25f);
    EXPECT_EQ(scene.shapes[1].points.size(), 0u);
    // The escaped tag reads back; the face naming point -25536 is dropped.
    EXPECT_EQ(scene.shapes[2].url, "q\"\\ .png");
    EXPECT_EQ(scene.shapes[2].faces, 1u);
    EXPECT_EQ(scene.shapes[2].coordTriangles, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST(VRMLReader, LexicalRulesAndBadInput) {
    const std::string head = "#VRML V2.0 utf8\n";
    VRMLScene scene;
    std::string error;
    // Commas separate, comments run to the line end, polygons become fans.
    ASSERT_TRUE(readVRML(head + "Shape{geometry IndexedFaceSet{coord Coordinate{point[0 0 0,1 0 "
                                "0,1 1 0,0 1 0]}#comment ]]]\ncoordIndex[0,1,2,3,-1,0,9,1]}}",
                         scene, &error))
        << error;
    ASSERT_EQ(scene.shapes.size(), 1u);
    EXPECT_EQ(scene.shapes[0].faces, 1u);
    EXPECT_EQ(scene.shapes[0].coordTriangles.size(), 6u);

    const struct {
        const char* name;
        std::string text;
    } bad[] = {{"no header", "Shape {}"},
               {"VRML 1", "#VRML V1.0 ascii\n"},
               {"unknown node", head + "Sphere {}"},
               {"unknown field", head + "Viewpoint { fieldOfView 1 }"},
               {"truncated", head + "Transform { children [ Shape { geometry IndexedFaceSet { "},
               {"bad number", head + "Viewpoint { position 1 x 3 }"},
               {"unclosed string", head + "Viewpoint { description \"Top }"},
               {"open Transform", head + "Transform { children ["},
               {"deep nesting", head + [] {
                    std::string s;
                    for (int i = 0; i < 10000; ++i)
                        s += "Transform { children [ ";
                    return s;
                }()}};
    // Each bad input must fail with a non-empty one-line error and leave the scene without shapes.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(readVRML(c.text, scene, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_TRUE(scene.shapes.empty());
    }
}

// Runs an external VRML converter on each view file when it is installed. It must exit with 0,
// print no "Error" and output an IndexedFaceSet.
TEST_F(PreviewFiles, ViewFilesPassAnIndependentVrmlReader) {
    if (!testsupport::haveTool("tovrmlx3d"))
        GTEST_SKIP() << "tovrmlx3d (view3dscene) is not installed";
    const stadium::OIFFile model = stadium::readOifFile(vrmlData() / "golden.oif");
    views.hidden = {1};
    ASSERT_TRUE(refresh(model));
    for (const char* view : {"Top", "Right", "Back", "Perspective"}) {
        SCOPED_TRACE(view);
        const auto run = testsupport::runProgram("tovrmlx3d", {temp(std::string(view) + ".wrl")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("IndexedFaceSet"), std::string::npos);
    }
}

} // namespace
