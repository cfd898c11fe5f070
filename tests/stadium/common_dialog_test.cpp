// Filter conversion and in/out arguments of the open, save and folder dialogs.
#include "stadium/mdlCommonDialog.h"
#include "tests/common/test_support.h"

using namespace stadium;
using namespace std::string_literals;

namespace {
// Three description and pattern pairs, each separated by '|'; the first pattern lists two
// extensions joined by ';'.
const char* kImporterFilter = "All supported files|*.3ds;*.txt|Autodesk 3DS (*.3ds)|*.3ds|"
                              "RAV Exported Text (*.txt)|*.txt";
}

TEST(CommonDialogFilter, FilterTexts) {
    // DialogFilter turns each '|' into a NUL, and the ':' in "B:x" too, then adds one more NUL to
    // end the list. So "A|*.a|B:x|*.b" becomes five NUL-terminated texts followed by a final NUL.
    EXPECT_EQ(mdlCommonDialog::DialogFilter("A|*.a|B:x|*.b"), "A\0*.a\0B\0x\0*.b\0\0"s);
    const auto converted = mdlCommonDialog::DialogFilter(kImporterFilter);
    // Six NUL-terminated texts and one more NUL.
    EXPECT_EQ(std::count(converted.begin(), converted.end(), '\0'), 7);
    // The last seven characters are the final pattern "*.txt", its own terminating NUL and the NUL
    // that ends the list.
    EXPECT_EQ(converted.substr(converted.size() - 7), "*.txt\0\0"s);
    // MakeFilter counts pairs from 1. Index 2 gives the second description, a NUL, and its
    // pattern. Index 4 is past the three pairs and index 0 is below them, and both give an empty
    // string.
    const struct {
        int index;
        std::string want;
    } cases[] = {
        {1, "All supported files\0*.3ds;*.txt"s},
        {2, "Autodesk 3DS (*.3ds)\0*.3ds"s},
        {3, "RAV Exported Text (*.txt)\0*.txt"s},
        {4, ""},
        {0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(mdlCommonDialog::MakeFilter(converted, c.index), c.want);
    }
    // TrimNull keeps only the text before the first NUL, so a folder followed by NUL-separated
    // file names comes back as the folder alone.
    EXPECT_EQ(mdlCommonDialog::TrimNull("C:\\dir\0a.3ds\0b.3ds"s), "C:\\dir");
    EXPECT_EQ(mdlCommonDialog::TrimNull("plain"), "plain");
}

class CommonDialog : public testsupport::ScriptedTest {};

TEST_F(CommonDialog, OpenPassesTheRequestAndReturnsTheChosenPair) {
    platform::FileRequest seen;
    // The scripted UI keeps a copy of the request. It then answers with a path, filter index 2,
    // and the request's flags with the read-only bit added.
    ui.expectOpenFile([&](const platform::FileRequest& r) -> std::optional<platform::FileAnswer> {
        seen = r;
        return platform::FileAnswer{"/data/stadium.3ds", 2, r.flags | platform::kOfnReadOnly};
    });
    mdlCommonDialog::OpenArgs args;
    args.filter = kImporterFilter;
    args.title = "Open";
    args.fileMustExist = true;
    args.hideReadOnly = true;
    args.flags =
        platform::kOfnEnableHook | platform::kOfnEnableTemplate | platform::kOfnPathMustExist;
    ASSERT_TRUE(mdlCommonDialog::ShowOpen(args));

    // The '|' filter reaches the platform as three description and pattern pairs, not as a NUL
    // string.
    ASSERT_EQ(seen.filters.size(), 3u);
    EXPECT_EQ(seen.filters[1],
              (std::pair<std::string, std::string>{"Autodesk 3DS (*.3ds)", "*.3ds"}));
    EXPECT_EQ(seen.flags, platform::kOfnFileMustExist | platform::kOfnHideReadOnly |
                              platform::kOfnPathMustExist);
    EXPECT_EQ(args.fileName, "/data/stadium.3ds");
    // fileTitle is the last path component of the chosen fileName.
    EXPECT_EQ(args.fileTitle, "stadium.3ds");
    EXPECT_EQ(args.filterIndex, 2);
    // On success args.filter is replaced by the chosen pair alone, in the NUL form MakeFilter
    // gives for index 2.
    EXPECT_EQ(args.filter, "Autodesk 3DS (*.3ds)\0*.3ds"s);
    // readOnly is set from the read-only bit in the answered flags.
    EXPECT_TRUE(args.readOnly);
}

TEST_F(CommonDialog, CancelEmptiesTheArguments) {
    // All three dialogs are scripted to answer cancel.
    ui.expectOpenFile([](const platform::FileRequest&) { return std::nullopt; });
    ui.expectSaveFile([](const platform::FileRequest&) { return std::nullopt; });
    ui.expectFolder(std::nullopt);

    mdlCommonDialog::OpenArgs open;
    open.fileName = "x.3ds";
    open.filter = kImporterFilter;
    open.flags = 4;
    EXPECT_FALSE(mdlCommonDialog::ShowOpen(open));
    // A cancelled open resets every in/out field: filterIndex becomes -1, fileName and filter
    // become empty and flags becomes 0, whatever they held before.
    EXPECT_EQ(open.filterIndex, -1);
    EXPECT_EQ(open.fileName, "");
    EXPECT_EQ(open.filter, "");
    EXPECT_EQ(open.flags, 0u);

    mdlCommonDialog::SaveArgs save;
    save.filter = "O Intermediate Files (*.oif)|*.oif";
    save.overwritePrompt = true;
    EXPECT_FALSE(mdlCommonDialog::ShowSave(save));
    // A cancelled save leaves filterIndex at 0, not at the -1 a cancelled open gives.
    EXPECT_EQ(save.filterIndex, 0);
    // overwritePrompt adds its bit, and the save request also carries the hide-read-only bit
    // although it was not asked for.
    EXPECT_EQ(ui.fileRequests.back().flags,
              platform::kOfnOverwritePrompt | platform::kOfnHideReadOnly);

    // A cancelled folder browse returns an empty path.
    EXPECT_EQ(mdlCommonDialog::BrowseForFolder(-1, "Select Textures Path"), "");
}
