// The texture table loader: de-duplication by exact name, the letter-case lookup, the question
// for a missing file or a file that is no picture, and the ends of loading.
#include "skarp/mdlTextures.h"
#include "tests/common/test_support.h"
#include "tests/skarp/atlas_fixtures.h"

#include <gtest/gtest.h>

using namespace skarp;
using stadium::mdl3DS::Material3DS;
using stadium::mdl3DS::Model3DS;
using testsupport::TempDir;

namespace {

/// Files whose bytes start with "PIC" are pictures of 8 x 4 pixels; anything else is not.
std::shared_ptr<const AtlasPicture> loadStub(const std::filesystem::path& file) {
    // Reads the whole file and tests for "PIC" with rfind(..., 0), which can only match at
    // position 0. A match gives an 8 x 4 picture. A null result means "not a picture" and sends
    // the loader to its report-then-ask path.
    return testsupport::readFile(file).rfind("PIC", 0) == 0 ? atlastest::picture(8, 4) : nullptr;
}

// Each material gets the given name and texture file with textureIndex 0, so an index the loader
// never writes still reads 0 unless a test sets it.
Model3DS materials(std::vector<std::pair<std::string, std::string>> list) {
    Model3DS model;
    for (auto& [name, file] : list)
        model.materials.push_back(Material3DS{name, file, 0});
    return model;
}

// Scripts one reply to the open-file question and copies the request into *seen when given. An
// empty path is a cancel. Any other path is answered with filter index 1 and the request's own
// flags echoed back.
std::function<std::optional<platform::FileAnswer>(const platform::FileRequest&)>
answer(std::optional<std::filesystem::path> path, platform::FileRequest* seen = nullptr) {
    return [path, seen](const platform::FileRequest& r) -> std::optional<platform::FileAnswer> {
        if (seen)
            *seen = r;
        if (!path)
            return std::nullopt;
        return platform::FileAnswer{*path, 1, r.flags};
    };
}

// Each test gets a fresh folder. folder() is that folder with the trailing slash textureFolder
// adds, so expected paths are folder() + name. picture() writes "PIC" so loadStub accepts the
// file.
class TextureLoader : public testsupport::ScriptedTest {
protected:
    TempDir dir;
    std::string folder() const { return textureFolder(dir.path().string()); }
    void picture(const std::string& name) { testsupport::writeFile(dir / name, "PIC"); }
};

} // namespace

// Entries are matched by exact name. "wall.bmp" becomes entry 0 and "roof.bmp" entry 1. The second
// "wall.bmp" reuses index 0, and "Wall.bmp" differs in case, so it gets entry 2. The empty name is
// skipped, which leaves 3 entries.
TEST_F(TextureLoader, OneEntryPerExactNameInFirstOccurrenceOrder) {
    picture("wall.bmp");
    picture("Wall.bmp");
    picture("roof.bmp");
    Model3DS model = materials(
        {{"a", "wall.bmp"}, {"b", ""}, {"c", "roof.bmp"}, {"d", "wall.bmp"}, {"e", "Wall.bmp"}});
    // Material b names no texture file, so the loader must leave its index alone; the 7 in the
    // expected indices proves it.
    model.materials[1].textureIndex = 7; // no texture file: kept
    AtlasTable table;
    ASSERT_TRUE(LoadTextures(model, folder(), table, loadStub));
    ASSERT_EQ(table.atlasTextureCount, 3);
    const std::vector<std::string> names = {"wall.bmp", "roof.bmp", "Wall.bmp"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(table.atlasTextures[k].Name, names[k]);
        EXPECT_EQ(table.atlasTextures[k].Path, folder() + names[k]);
        EXPECT_TRUE(table.atlasTextures[k].Picture);
    }
    const std::vector<int> indices = {0, 7, 1, 0, 2};
    for (std::size_t m = 0; m < indices.size(); ++m)
        EXPECT_EQ(model.materials[m].textureIndex, indices[m]) << m;
    // Every named file exists, so no question may be asked.
    EXPECT_TRUE(ui.fileRequests.empty());
}

// "IMAGE1.JPG" matches no file exactly, so the lookup ignores case and takes the first candidate
// in name order. Name keeps the material's spelling while Path is the file found.
TEST_F(TextureLoader, UpperCaseNameFindsTheFileDifferingOnlyInCase) {
    picture("image1.jpg");
    picture("Image1.JPG");
    Model3DS model = materials({{"a", "IMAGE1.JPG"}});
    AtlasTable table;
    ASSERT_TRUE(LoadTextures(model, folder(), table, loadStub));
    // The first in name order: "Image1.JPG" sorts before "image1.jpg".
    EXPECT_EQ(table.atlasTextures[0].Name, "IMAGE1.JPG");
    EXPECT_EQ(table.atlasTextures[0].Path, (dir / "Image1.JPG").string());
    // An exact match wins over case variants, and a name matching nothing gives an empty path.
    EXPECT_EQ(findTextureFile(dir.path(), "image1.jpg"), dir / "image1.jpg");
    EXPECT_TRUE(findTextureFile(dir.path(), "none.jpg").empty());
}

// The question's title names the material's file, it opens in the texture folder with a single
// all-files filter, and it requires an existing file. The chosen path replaces Path, but Name
// stays "GONE.BMP".
TEST_F(TextureLoader, MissingFileIsAskedForInTheFolderAndKeepsItsName) {
    picture("elsewhere.png");
    platform::FileRequest seen;
    ui.expectOpenFile(answer(dir / "elsewhere.png", &seen));
    Model3DS model = materials({{"a", "GONE.BMP"}});
    AtlasTable table;
    ASSERT_TRUE(LoadTextures(model, folder(), table, loadStub));
    EXPECT_EQ(seen.title, "Select file for GONE.BMP");
    ASSERT_EQ(seen.filters.size(), 1u);
    EXPECT_EQ(seen.filters[0].first, "All (*.*)");
    EXPECT_EQ(seen.filters[0].second, " *.*");
    EXPECT_EQ(seen.filterIndex, 1);
    EXPECT_EQ(seen.initialFolder, folder());
    EXPECT_EQ(seen.fileName, "");
    EXPECT_EQ(seen.defaultExtension, "");
    EXPECT_EQ(seen.flags, platform::kOfnFileMustExist | platform::kOfnHideReadOnly);
    EXPECT_EQ(table.atlasTextures[0].Name, "GONE.BMP");
    EXPECT_EQ(table.atlasTextures[0].Path, (dir / "elsewhere.png").string());
}

// Three files are missing and only two answers are scripted. The cancel in the second answer must
// end the load with false, without asking about the third file and without any message.
TEST_F(TextureLoader, CancellingTheSecondQuestionEndsTheLoad) {
    picture("first.png");
    ui.expectOpenFile(answer(dir / "first.png"));
    ui.expectOpenFile(answer(std::nullopt));
    Model3DS model = materials({{"a", "one.bmp"}, {"b", "two.bmp"}, {"c", "three.bmp"}});
    AtlasTable table;
    EXPECT_FALSE(LoadTextures(model, folder(), table, loadStub));
    EXPECT_TRUE(ui.messages.empty());
}

// notes.bmp exists but is not a picture. The first report builds its path from folder() + name.
// Choosing the same file again is reported again, this time with the chosen path. The loader keeps
// asking until good.bmp is accepted.
TEST_F(TextureLoader, FileThatIsNoPictureIsReportedThenAskedFor) {
    testsupport::writeFile(dir / "notes.bmp", "text");
    picture("good.bmp");
    ui.expectMessage({"Skarp",
                      "The file " + folder() + "notes.bmp is not a picture that can be loaded.",
                      platform::Icon::Exclamation, platform::Buttons::Ok},
                     platform::Answer::Ok);
    ui.expectOpenFile(answer(dir / "notes.bmp")); // chosen again: reported again
    ui.expectMessage(
        {"Skarp",
         "The file " + (dir / "notes.bmp").string() + " is not a picture that can be loaded.",
         platform::Icon::Exclamation, platform::Buttons::Ok},
        platform::Answer::Ok);
    ui.expectOpenFile(answer(dir / "good.bmp"));
    Model3DS model = materials({{"a", "notes.bmp"}});
    AtlasTable table;
    ASSERT_TRUE(LoadTextures(model, folder(), table, loadStub));
    EXPECT_EQ(table.atlasTextures[0].Path, (dir / "good.bmp").string());
}

// When no material names a file, the critical message takes its title from the options' first
// field. After both runs the progress log holds one show/hide pair, and progress is hidden after
// each run.
TEST_F(TextureLoader, NoTextureFileGivesTheCriticalMessageWithTheCallersTitle) {
    const struct {
        const char* name;
        TextureLoadOptions options;
        const char* title;
    } cases[] = {{"Skarp", kSkarpTextures, "Skarp"},
                 {"importer", {"VORN Pitchwright", "Loading textures..."}, "VORN Pitchwright"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.expectMessage({c.title, "There are no textures in this 3ds file!",
                          platform::Icon::Critical, platform::Buttons::Ok},
                         platform::Answer::Ok);
        Model3DS model = materials({{"a", ""}});
        AtlasTable table;
        EXPECT_FALSE(LoadTextures(model, folder(), table, loadStub, c.options));
        EXPECT_FALSE(ui.progressVisible);
    }
    EXPECT_EQ(ui.progressLog, (std::vector<std::string>{"show:Loading textures...", "hide"}));
}

// A slash is added only when the folder lacks one.
TEST(TextureFolder, EndsInExactlyOneSlash) {
    EXPECT_EQ(textureFolder("/data/tex"), "/data/tex/");
    EXPECT_EQ(textureFolder("/data/tex/"), "/data/tex/");
}
