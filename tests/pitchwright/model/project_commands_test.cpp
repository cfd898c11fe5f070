// The main window's import and export commands below the window, driven through the scripted
// platform's dialogs and questions.
#include "pitchwright/model/projectCommands.h"
#include "stadium/OIFOps.h"
#include "tests/common/test_support.h"
#include "tests/stadium/oif_fixtures.h"
#include "tests/stadium/threeds_builder.h"

using namespace pitchwright;
using platform::Answer;
using platform::Buttons;
using platform::FileAnswer;
using platform::FileRequest;
using platform::Icon;

namespace {

// Counts only three of the editor callbacks: parts refreshes, preview refreshes and view loads.
// The tests read these counters to see how often a command asked the editor to redraw, and the
// other callbacks do nothing.
class CountingEditor final : public stadium::EditorServices {
public:
    int parts = 0, previews = 0, views = 0;
    void refreshPartsInterface() override { ++parts; }
    void refreshPreviews(const stadium::OIFFile&, const stadium::SceneSettings&) override {
        ++previews;
    }
    void refreshPreviewParts() override {}
    void setObjectBoxDoIt(bool) override {}
    void loadviews() override { ++views; }
};

// Builds a model by appending n parts in order, named prefix plus index and all textured "tp00".
// For example, modelOfParts(2, "Old ") yields parts "Old 0" and "Old 1".
stadium::OIFFile modelOfParts(int n, const std::string& prefix) {
    stadium::OIFFile model = stadium::OIFOps::newEmptyOif();
    for (int i = 0; i < n; ++i) {
        stadium::OIFPart part;
        part.name = prefix + std::to_string(i);
        part.texture = "tp00";
        stadium::OIFOps::appendOifPart(part, model);
    }
    return model;
}

// Collects each part's name through trimmed(), in part order, so whole models can be compared as
// plain string lists.
std::vector<std::string> names(const stadium::OIFFile& model) {
    std::vector<std::string> out;
    for (const stadium::OIFPart& p : model.parts)
        out.emplace_back(p.name.trimmed());
    return out;
}

// Every test starts from a project holding the two parts "Old 0" and "Old 1", with a temporary
// home folder, a counting editor, an empty 3ds model and a random source built with 3.
class ProjectCommands : public testsupport::ScriptedTest {
protected:
    ProjectCommands() { project.oif = modelOfParts(2, "Old "); }
    // Packs the fixture's project, editor, home path, 3ds model and random source into the context
    // that every projectCommands call takes.
    projectCommands::CommandContext context() {
        return {project, editor, home.path(), model3ds, random};
    }
    // Scripts the next open-file dialog to check its title and to answer with path.
    void answerOpen(const std::filesystem::path& path, const char* title) {
        ui.expectOpenFile([path, title](const FileRequest& r) {
            EXPECT_EQ(r.title, title);
            return std::optional<FileAnswer>(FileAnswer{path});
        });
    }
    // Writes a 3ds file holding one mesh "mesh<i>" per entry, each with vertexCounts[i] points and
    // the single face {0, 1, 2}. Point k lies at x = k % 2, y = k / 2, z = i, so four points give
    // (0,0,i), (1,0,i), (0,1,i) and (1,1,i).
    void write3ds(const std::string& name, const std::vector<int>& vertexCounts,
                  const std::string& material = {}) {
        using threedstest::meshObject;
        std::string content;
        for (std::size_t i = 0; i < vertexCounts.size(); ++i) {
            std::vector<threedstest::Point> points;
            for (int k = 0; k < vertexCounts[i]; ++k)
                points.push_back({float(k % 2), float(k / 2), float(i)});
            content += meshObject("mesh" + std::to_string(i), points, {}, {{0, 1, 2}}, material);
        }
        testsupport::writeFile(home / name, threedstest::file3ds(content));
    }

    testsupport::TempDir home;
    stadium::Project project;
    CountingEditor editor;
    stadium::mdl3DS::Model3DS model3ds;
    stadium::myOps::RandomSource random{3};
};

} // namespace

// The two scripted open dialogs run in order. The first answer names a file that does not exist,
// so the command opens the dialog again, and the second answer loads three parts. These are
// appended after the two old ones.
TEST_F(ProjectCommands, ImportingOifAppendsItsPartsLast) {
    testsupport::writeFile(home / "three.OIF", "");
    const auto bytes = buildOifBytes(modelOfParts(3, "New "));
    testsupport::writeFile(home / "three.OIF", std::string(bytes.begin(), bytes.end()));
    ui.expectOpenFile([&](const FileRequest& r) {
        EXPECT_EQ(r.title, "Import");
        EXPECT_EQ(r.filters.size(), 5u);
        return std::optional<FileAnswer>(FileAnswer{home / "missing.oif"}); // asked again
    });
    answerOpen(home / "three.OIF", "Import");
    auto c = context();
    projectCommands::importfile(c);
    EXPECT_EQ(names(project.oif),
              (std::vector<std::string>{"Old 0", "Old 1", "New 0", "New 1", "New 2"}));
    // A successful import refreshes the parts interface and loads the views once each.
    EXPECT_EQ(editor.parts, 1);
    EXPECT_EQ(editor.views, 1);

    // An unsupported extension is refused with a message, and the model keeps all five parts.
    testsupport::writeFile(home / "x.txt", "text");
    answerOpen(home / "x.txt", "Import");
    ui.expectMessage(
        {"VORN Pitchwright", "File type not supported!", Icon::Exclamation, Buttons::Ok},
        Answer::Ok);
    projectCommands::importfile(c);
    EXPECT_EQ(project.oif.parts.size(), 5u);
}

TEST_F(ProjectCommands, OImportNeverTakesAStaleWorkingFile) {
    // A stale working file of an earlier run lies there; the conversion fails (no converter).
    const auto stale = buildOifBytes(modelOfParts(4, "Stale "));
    testsupport::writeFile(home / "tempoif.oif", std::string(stale.begin(), stale.end()));
    testsupport::writeFile(home / "stadium.o", "not an o file");
    answerOpen(home / "stadium.o", "Import");
    ui.lenient = true;
    auto c = context();
    projectCommands::importfile(c);
    // The model keeps its two parts, and the working file left behind by the earlier run is gone,
    // so its four "Stale" parts could not have been read in.
    EXPECT_EQ(project.oif.parts.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(home / "tempoif.oif"));
}

// The save dialog is asked with flags 0, so the replace question comes from the command. Answering
// No opens the dialog again, and the second name is written while old.oif keeps its bytes. The
// upper-case ".OIF" is accepted.
TEST_F(ProjectCommands, ExportAsksBeforeReplacingAndReportsOtherExtensions) {
    testsupport::writeFile(home / "old.oif", "old");
    ui.expectSaveFile([&](const FileRequest& r) {
        EXPECT_EQ(r.title, "Export OIF file...");
        EXPECT_EQ(r.flags, 0u) << "the dialog itself asks nothing";
        return std::optional<FileAnswer>(FileAnswer{home / "old.oif"});
    });
    ui.expectMessage(
        {"Save As",
         (home / "old.oif").string() + " already exists.   \r\nDo you want to replace it?   ",
         Icon::Exclamation, Buttons::YesNo},
        Answer::No);
    ui.expectSaveFile([&](const FileRequest&) {
        return std::optional<FileAnswer>(FileAnswer{home / "new.OIF"});
    });
    auto c = context();
    projectCommands::exportoif(c);
    EXPECT_EQ(testsupport::readFile(home / "old.oif"), "old");
    EXPECT_EQ(names(stadium::readOifFile(home / "new.OIF")), names(project.oif));

    // A ".txt" name is refused with a message, and no file of that name is written.
    ui.expectSaveFile([&](const FileRequest&) {
        return std::optional<FileAnswer>(FileAnswer{home / "model.txt"});
    });
    ui.expectMessage(
        {"VORN Pitchwright", "File type not supported!", Icon::Exclamation, Buttons::Ok},
        Answer::Ok);
    projectCommands::exportoif(c);
    EXPECT_FALSE(std::filesystem::exists(home / "model.txt"));

    // A name typed without its type takes the type chosen in the dialog: an OIF file...
    ui.expectSaveFile(
        [&](const FileRequest&) { return std::optional<FileAnswer>(FileAnswer{home / "plain"}); });
    // Without an extension and with no filter index in the answer, the OIF type is taken, so
    // "plain.oif" is written and "plain" is not.
    projectCommands::exportoif(c);
    EXPECT_FALSE(std::filesystem::exists(home / "plain"));
    EXPECT_EQ(names(stadium::readOifFile(home / "plain.oif")), names(project.oif));

    // ".o" without a converter: the working file is written, the converter's check reports.
    ui.expectSaveFile(
        [&](const FileRequest&) { return std::optional<FileAnswer>(FileAnswer{home / "s.o"}); });
    // Exporting to ".o" first writes the model to temp.oif in the home folder, then reports the
    // converter's check message.
    ui.lenient = true;
    projectCommands::exportoif(c);
    EXPECT_EQ(names(stadium::readOifFile(home / "temp.oif")), names(project.oif));
    ASSERT_FALSE(ui.messages.empty());
    // rfind with position 0 matches only at the start, so this tests that the last message begins
    // with the converter text.
    EXPECT_EQ(ui.messages.back().text.rfind("Brindle has not been installed properly!\r\n", 0), 0u);

    // ... and "my" with the ".o" type chosen is a ".o" file too.
    std::filesystem::remove(home / "temp.oif");
    ui.messages.clear();
    ui.expectSaveFile([&](const FileRequest&) {
        // Filter index 2 picks the second filter in the dialog's list, the ".o" files (see the
        // list echoed at the end of this file). So "my" is exported as a ".o" file and writes
        // temp.oif again.
        return std::optional<FileAnswer>(FileAnswer{home / "my", 2});
    });
    projectCommands::exportoif(c);
    EXPECT_EQ(names(stadium::readOifFile(home / "temp.oif")), names(project.oif));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text, "File type not supported!");
}

// ProgramHome points the settings at the temporary home, whose config.ini sets CrowdHeight to 250.
// The imported quad comes from write3ds with four points.
TEST_F(ProjectCommands, CrowdsBoardsAndBannersFrom3dsQuads) {
    testsupport::ProgramHome programHome(home.path());
    testsupport::writeFile(home / "config.ini", "[Import]\nCrowdHeight=250\n");
    write3ds("crowd.3ds", {4});
    answerOpen(home / "crowd.3ds", "Import crowd polygons...");
    ui.expectMessage({"Pitchwright", "Do you wish to use the row height fixing algorithm?   ",
                      Icon::Question, Buttons::YesNo},
                     Answer::Yes);
    auto c = context();
    project.oif = stadium::OIFOps::newEmptyOif();
    projectCommands::importcrowd(c);
    // The crowd quad's upper corners stand exactly 250 above the lower ones.
    std::vector<float> heights;
    for (const stadium::OIFPart& part : project.oif.parts)
        for (const stadium::OIFVertex& v : part.vertices)
            heights.push_back(v.y);
    ASSERT_EQ(heights.size(), 4u);
    std::sort(heights.begin(), heights.end());
    // After sorting, the two lower corners come first and the two upper ones last. Index 0 pairs
    // with 2 and index 1 with 3, and each pair must differ by exactly CrowdHeight.
    EXPECT_EQ(heights[2] - heights[0], 250.0f);
    EXPECT_EQ(heights[3] - heights[1], 250.0f);
    EXPECT_EQ(editor.previews, 1);

    // Three meshes are written, the middle one with eight points, and only two parts come out,
    // tagged adba and adbb in order.
    write3ds("boards.3ds", {4, 8, 4});
    answerOpen(home / "boards.3ds", "Import adboard polygons...");
    project.oif = stadium::OIFOps::newEmptyOif();
    projectCommands::importadboard(c);
    EXPECT_EQ(names(project.oif), (std::vector<std::string>{"Part 0 [adba]", "Part 1 [adbb]"}));

    // Seven four-point meshes give only six parts. The seventh quad repeats the first one's name,
    // abna.
    write3ds("banners.3ds", {4, 4, 4, 4, 4, 4, 4});
    answerOpen(home / "banners.3ds", "Import banner polygons...");
    ui.expectMessage(
        {"Pitchwright", "Are these banners for the home team?", Icon::Question, Buttons::YesNo},
        Answer::No);
    project.oif = stadium::OIFOps::newEmptyOif();
    projectCommands::importbanner(c);
    std::vector<std::string> tags;
    for (const stadium::OIFPart& part : project.oif.parts)
        tags.emplace_back(part.texture.view());
    // The quads are named abna, afla, abnb, aflb, abnc, aflc, abna; the parts come banners first.
    EXPECT_EQ(tags, (std::vector<std::string>{"abna", "abnb", "abnc", "afla", "aflb", "aflc"}));

    // The adboard import refuses a ".txt" file with its own message, which differs from the OIF
    // import's message.
    testsupport::writeFile(home / "boards.txt", "x");
    answerOpen(home / "boards.txt", "Import adboard polygons...");
    ui.expectMessage({"Pitchwright", "Unknown file extension!", Icon::Exclamation, Buttons::Ok},
                     Answer::Ok);
    projectCommands::importadboard(c);
}

// Runs the batch tool in a child process with PITCHWRIGHT_HOME set to a temporary folder. The
// --file option answers the save dialog with a ".txt" name, and the tool echoes each dialog and
// message on standard error.
TEST(ProjectCommandTool, EchoesDialogsAndWritesTheModel) {
    testsupport::TempDir dir;
    const auto base = oiftest::fixture("names_and_tags.oif");
    const auto r =
        testsupport::runProgram(testsupport::binDir() / "coretool",
                                {"project-command", "exportoif", base.string(),
                                 (dir / "out.oif").string(), "--file", (dir / "x.txt").string()},
                                {}, {"PITCHWRIGHT_HOME=" + dir.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The save dialog line carries the title, an empty field, and the filters with OIF first and
    // ".o" second. Next comes the refusal message, and the exit code is still 0.
    EXPECT_EQ(r.err, "save|Export OIF file...||O Intermediate Files (*.oif)|*.oif|Tarvic Sports O "
                     "Files (*.o)|*.o\nVORN Pitchwright|exclamation|File type not supported!\n");
    // The model written to out.oif has as many parts as the fixture it was read from.
    EXPECT_EQ(stadium::readOifFile(dir / "out.oif").parts.size(),
              stadium::readOifFile(base).parts.size());
}
