// Tests of the FSH directory, the choice of images, the names import and the TPL layout.
#include "quorl/FSHfile.h"
#include "quorl/RavTools.h"
#include "tests/quorl/quorl_test_support.h"

#include <gtest/gtest.h>

using quorltest::copyFixture;
using quorltest::fixture;
using quorltest::LoadedCopy;
using quorltest::Log;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

using Lines = std::vector<std::pair<std::string, int>>;

// Reading abc.fsh yields three entries, and entries 0 and 2 begin at offsets 40 and 72. An index
// past the end (3) and a negative index both give nullptr rather than failing, so a caller may
// probe names without checking EntryCount first.
TEST(FSHfile, ReadsTheDirectory) {
    Log log;
    quorl::FSHfile fsh;
    fsh.SetOutput(log.callback());
    const std::string path = fixture("abc.fsh").string();
    ASSERT_TRUE(fsh.Read(path));
    EXPECT_EQ(fsh.EntryCount(), 3u);
    // A NUL inside a name ends it; blanks and lower case stay.
    EXPECT_STREQ(fsh.EntryName(0), "A");
    EXPECT_STREQ(fsh.EntryName(1), "B   ");
    EXPECT_STREQ(fsh.EntryName(2), "C!c1");
    EXPECT_EQ(fsh.EntryName(3), nullptr);
    EXPECT_EQ(fsh.EntryName(-1), nullptr);
    EXPECT_EQ(fsh.entries[0].offset, 40u);
    EXPECT_EQ(fsh.entries[2].offset, 72u);
    EXPECT_EQ(fsh.path, path);
    // Setting the output callback logs exactly this one line, so the successful Read above adds
    // nothing to the log.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Output from FSHfile rerooted to this output"}));
    // Clear drops both the entries and the path, after which EntryName answers nullptr as it does
    // for an empty directory.
    fsh.Clear();
    EXPECT_EQ(fsh.EntryName(0), nullptr);
    EXPECT_TRUE(fsh.path.empty());

    // A directory with zero entries is still a valid file: Read succeeds and every name lookup
    // gives nullptr.
    ASSERT_TRUE(fsh.Read(fixture("empty.fsh").string()));
    EXPECT_EQ(fsh.EntryCount(), 0u);
    EXPECT_EQ(fsh.EntryName(0), nullptr);
}

// Three malformed files are reported as not valid FSH, while a missing path and a directory are
// both reported as unopenable. Each case loads a good directory first, so the checks also show
// that a failed Read drops the earlier entries instead of keeping them.
TEST(FSHfile, RejectsWhatIsNoFshDirectory) {
    const TempDir dir;
    const struct {
        std::string path;
        const char* format;
    } cases[] = {
        {fixture("signature_case.fsh").string(), "%s is not a valid FSH file"},
        {fixture("count_huge.fsh").string(), "%s is not a valid FSH file"},
        {fixture("stadium.rav").string(), "%s is not a valid FSH file"},
        {(dir / "missing.fsh").string(), "Can't open %s for reading"},
        {dir.path().string(), "Can't open %s for reading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Log log;
        quorl::FSHfile fsh;
        fsh.SetOutput(log.callback());
        ASSERT_TRUE(fsh.Read(fixture("abc.fsh").string()));
        // Clearing after the good read leaves only the failure's own line to compare.
        log.lines.clear();
        EXPECT_FALSE(fsh.Read(c.path));
        // The expected line is built with FormatMessage from the same format string, so it carries
        // the path exactly as passed. It must be the only line, at level 0.
        EXPECT_EQ(log.lines, (Lines{{quorl::FormatMessage(c.format, c.path.c_str()), 0}}));
        EXPECT_TRUE(fsh.entries.empty());
        EXPECT_EQ(fsh.EntryName(0), nullptr);
    }
}

// ImageListOrder returns directory indices in case-insensitive name order. Here that is Ab01(1),
// aB02(4), mm55(7), q100(6), TX00(8), tx03(2), tx05(5), tx07(0), tx10(9), zz09(3).
TEST(SelectImages, ListSortsIgnoringCaseAndOpensWithTheFirstNames) {
    const std::vector<std::string> names = {"tx07", "Ab01", "tx03", "zz09", "aB02",
                                            "tx05", "q100", "mm55", "TX00", "tx10"};
    const auto order = quorl::ImageListOrder(names);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 7, 6, 8, 2, 5, 0, 9, 3}));
    // OpeningImageSelection(count, maximum) marks the first min(count, maximum) rows. Ten rows
    // with maximum 4 give four true rows then six false; three rows give all three true.
    EXPECT_EQ(quorl::OpeningImageSelection(10, 4),
              (std::vector<bool>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(quorl::OpeningImageSelection(3, 4), (std::vector<bool>{1, 1, 1}));
    EXPECT_EQ(quorl::ImageSelectionCaption("%d images of %d selected for import", 4, 4),
              "4 images of 4 selected for import");

    // Clicking a fifth name takes it out again; a larger excess goes from the top.
    std::vector<bool> selected = {1, 1, 1, 1, 0, 0, 1, 0, 0, 0};
    // Five rows are selected, and row 6 was the one just clicked. LimitImageSelection clears that
    // row and returns the count left, which is 4.
    EXPECT_EQ(quorl::LimitImageSelection(selected, 6, 4), 4);
    EXPECT_EQ(selected, (std::vector<bool>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    selected = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    // Six rows are selected with row 5 clicked, two over the maximum of 4. The result shows both
    // the clicked row 5 and the topmost row 0 cleared.
    EXPECT_EQ(quorl::LimitImageSelection(selected, 5, 4), 4);
    EXPECT_EQ(selected, (std::vector<bool>{0, 1, 1, 1, 1, 0, 0, 0, 0, 0}));

    // ChooseImageRows maps selected list rows through order back to directory indices. Rows 0, 2
    // and 9 give order[0]=1, order[2]=7 and order[9]=3, so chosen flags entries 1, 3 and 7 and
    // entryCount becomes 3.
    quorl::ImageSelection s;
    s.entryNames = names;
    quorl::ChooseImageRows(s, order, {1, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(s.entryCount, 3);
    EXPECT_EQ(s.chosen, (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 0, 0, 1, 0, 0}));
}

/// A RAV copy, the FSH directory and the tools, all reporting to one log.
struct FshTools : testsupport::ScriptedTest {
    // Both fixtures are copied into the temporary directory, so any writes land on the copies. All
    // three objects report to one log, and the log is cleared after the reads so each test sees
    // only the tool's own lines.
    void load(const std::string& rav, const std::string& fshName) {
        ravPath = copyFixture(dir, rav);
        fshPath = copyFixture(dir, fshName);
        ravFile.SetOutput(log.callback());
        fsh.SetOutput(log.callback());
        tools.SetOutput(log.callback());
        ASSERT_TRUE(ravFile.Read(ravPath));
        ASSERT_TRUE(fsh.Read(fshPath));
        log.lines.clear();
    }
    /// A picker that checks what it is given and chooses these directory indices.
    void pick(std::vector<int> indices, const char* caption, int maximum) {
        // The lambda takes indices and caption by value because it runs later, inside the tool
        // call. It checks that the tool passes a chosen vector of zeros sized to the directory,
        // then marks the indices and sets entryCount to how many were picked. picks counts its
        // calls.
        tools.SetImagePicker([=, this](quorl::ImageSelection& s) {
            EXPECT_STREQ(s.captionFormat, caption);
            EXPECT_EQ(s.maximum, maximum);
            EXPECT_EQ(s.entryCount, static_cast<int>(fsh.entries.size()));
            EXPECT_EQ(s.chosen, std::vector<std::uint8_t>(fsh.entries.size(), 0));
            for (const int i : indices)
                s.chosen[i] = 1;
            s.entryCount = static_cast<int>(indices.size());
            ++picks;
            return true;
        });
    }
    // This queues one scripted answer to the warning question. The test below shows that
    // ImportFshNames asks it before it shows any picker.
    void expectQuestion(platform::Answer answer) {
        ui.expectMessage({"Quorl",
                          "Warning! This option creates a new FSH name order in the ravfile. All "
                          "texture associations may become invalid (wrong textures). Continue?",
                          platform::Icon::Question, platform::Buttons::YesNo},
                         answer);
    }
    TempDir dir;
    std::string ravPath, fshPath;
    Log log;
    quorl::RAVfile ravFile;
    quorl::FSHfile fsh;
    quorl::RavTools tools;
    int picks = 0;
};

// The file is read back from disk with a shared lock, so the names are those actually written, not
// the ones held in ravFile's memory.
std::vector<std::string> textureNames(const std::string& path) {
    quorl::RAVfile rav;
    Log log;
    rav.SetOutput(log.callback());
    EXPECT_TRUE(rav.Read(path, platform::LockMode::Shared));
    std::vector<std::string> names;
    for (const auto& t : rav.textures)
        names.push_back(t.name);
    return names;
}

// The picks 7, 2 and 5 (mm55, tx03, tx05) are written in directory order as tx03, tx05 and mm55.
// The remaining slots of the five read back are filled with "NULL".
TEST_F(FshTools, ImportNamesInDirectoryOrderThenNull) {
    load("names.rav", "ten.fsh");
    expectQuestion(platform::Answer::Yes);
    pick({7, 2, 5}, "%d images of %d selected for import", 5);
    EXPECT_TRUE(tools.ImportFshNames(&ravFile, &fsh));
    EXPECT_EQ(log.lines, (Lines{{"Succefully written texture data", 0}}));
    EXPECT_EQ(textureNames(ravPath),
              (std::vector<std::string>{"tx03", "tx05", "mm55", "NULL", "NULL"}));
}

// Answering No returns false before the picker runs (picks stays 0). A picker that returns false
// also fails the import. Neither path logs anything or changes a byte of the file.
TEST_F(FshTools, ImportNamesStopsOnNoAndOnCancel) {
    load("names.rav", "ten.fsh");
    const std::string before = readFile(ravPath);
    expectQuestion(platform::Answer::No);
    pick({1}, "%d images of %d selected for import", 5);
    EXPECT_FALSE(tools.ImportFshNames(&ravFile, &fsh));
    EXPECT_EQ(picks, 0);
    expectQuestion(platform::Answer::Yes);
    tools.SetImagePicker([](quorl::ImageSelection&) { return false; });
    EXPECT_FALSE(tools.ImportFshNames(&ravFile, &fsh));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(readFile(ravPath), before);
}

// While the picker runs, another process can lock the RAV path, so no lock is held during the
// choice. If the file is swapped meanwhile, the import notices, logs a level-1 warning and then a
// level-0 error, and leaves the replacing content in place. Otherwise entries 7 and 2 are written
// as tx03 and mm55 followed by three "NULL" names.
TEST_F(FshTools, ImportNamesHoldsNoLockWhileTheUserChoosesAndChecksTheFileAfter) {
    const struct {
        const char* name;
        bool replace; // another program puts its own file at the path while the user chooses
    } cases[] = {{"left alone", false}, {"replaced meanwhile", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load("names.rav", "ten.fsh");
        const std::string other = copyFixture(dir, "stadium.rav");
        const std::string replacing = readFile(other);
        expectQuestion(platform::Answer::Yes);
        tools.SetImagePicker([&](quorl::ImageSelection& s) {
            // Asked and picking: another Quorl may take the file now.
            EXPECT_TRUE(quorltest::lockableElsewhere(ravPath));
            if (c.replace)
                std::filesystem::rename(other, ravPath);
            s.chosen[7] = s.chosen[2] = 1;
            s.entryCount = 2;
            return true;
        });
        if (c.replace) {
            EXPECT_FALSE(tools.ImportFshNames(&ravFile, &fsh));
            EXPECT_EQ(log.lines, (Lines{{ravPath + " was changed by another program while Quorl "
                                                   "worked on it; nothing was written",
                                         1},
                                        {"Error writing texture data", 0}}));
            EXPECT_EQ(readFile(ravPath), replacing);
        } else {
            EXPECT_TRUE(tools.ImportFshNames(&ravFile, &fsh));
            EXPECT_EQ(textureNames(ravPath),
                      (std::vector<std::string>{"tx03", "mm55", "NULL", "NULL", "NULL"}));
        }
        // Free releases ravFile so that the next case's load reads the fresh copy.
        ravFile.Free();
    }
}

// A and B are 128 by 128 and C is 256 by 128, so all three fit on one 256 by 256 page. C takes the
// top half at 0,0, B sits at 0,128 and A at 128,128. The file is written beside the FSH as
// abc.tpl, with CRLF endings and one space of indent per level. Names keep their trailing blanks.
TEST_F(FshTools, TplOfTheThreeImagesIsOnePage) {
    load("names.rav", "abc.fsh");
    pick({0, 1, 2}, "%d images of %d selected for tpl creation", 3);
    EXPECT_TRUE(tools.CreateTpl(&fsh));
    EXPECT_EQ(log.lines,
              (Lines{{"Generating TPages...", 0}, {"1 TPages required...writing file", 0}}));
    EXPECT_EQ(readFile(dir / "abc.tpl"),
              "LAYOUT\r\n{\r\n TPAGE\r\n {\r\n  WIDTH=256\r\n  HEIGHT=256\r\n"
              "  TSLOT\r\n  {\r\n   NAME=A\r\n   WIDTH=128\r\n   HEIGHT=128\r\n   UOFFSET=128\r\n"
              "   VOFFSET=128\r\n  }\r\n"
              "  TSLOT\r\n  {\r\n   NAME=B   \r\n   WIDTH=128\r\n   HEIGHT=128\r\n   UOFFSET=0\r\n"
              "   VOFFSET=128\r\n  }\r\n"
              "  TSLOT\r\n  {\r\n   NAME=C!c1\r\n   WIDTH=256\r\n   HEIGHT=128\r\n   UOFFSET=0\r\n"
              "   VOFFSET=0\r\n  }\r\n"
              " }\r\n}\r\n");
}

// Two 256 by 256 images cannot share a 256 page, so each gets its own page with its slot at offset
// 0,0.
TEST_F(FshTools, TwoFullImagesNeedTwoPages) {
    load("names.rav", "two256.fsh");
    pick({0, 1}, "%d images of %d selected for tpl creation", 2);
    EXPECT_TRUE(tools.CreateTpl(&fsh));
    EXPECT_EQ(log.lines.back(),
              (std::pair<std::string, int>{"2 TPages required...writing file", 0}));
    const std::string page = " TPAGE\r\n {\r\n  WIDTH=256\r\n  HEIGHT=256\r\n";
    const auto slot = [](const char* name) {
        return std::string("  TSLOT\r\n  {\r\n   NAME=") + name +
               "\r\n   WIDTH=256\r\n   HEIGHT=256\r\n   UOFFSET=0\r\n   VOFFSET=0\r\n  }\r\n";
    };
    EXPECT_EQ(readFile(dir / "two256.tpl"), "LAYOUT\r\n{\r\n" + page + slot("big1") + " }\r\n" +
                                                page + slot("big2") + " }\r\n}\r\n");
}

// Every selected image larger than 256 in either side is reported at level 1, both of them before
// the layout aborts, and no .tpl file is created.
TEST_F(FshTools, TplRefusals) {
    load("names.rav", "too_large.fsh");
    pick({0, 1, 2}, "%d images of %d selected for tpl creation", 3);
    EXPECT_FALSE(tools.CreateTpl(&fsh));
    EXPECT_EQ(log.lines, (Lines{{"Error! Texture wide is larger than 256 pixels (width and/or "
                                 "height) (257 x 10 px). Aborting",
                                 1},
                                {"Error! Texture tall is larger than 256 pixels (width and/or "
                                 "height) (10 x 300 px). Aborting",
                                 1}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "too_large.tpl"));

    // An entry whose size lies past the file's end stops the layout with its name.
    log.lines.clear();
    ASSERT_TRUE(fsh.Read(copyFixture(dir, "entry_past_end.fsh")));
    log.lines.clear();
    pick({0, 1}, "%d images of %d selected for tpl creation", 2);
    EXPECT_FALSE(tools.CreateTpl(&fsh));
    // The message names the entry ("gone") and the archive's path. Nothing is written.
    EXPECT_EQ(log.lines,
              (Lines{{"Error! Texture gone lies outside " + fsh.path + ". Aborting", 1}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "entry_past_end.tpl"));

    // An archive named ….tpl would be replaced by its own layout.
    std::filesystem::copy_file(fixture("abc.fsh"), dir / "self.tpl");
    ASSERT_TRUE(fsh.Read((dir / "self.tpl").string()));
    log.lines.clear();
    // Here TplPathFor of self.tpl yields the input path itself, so CreateTpl refuses and the
    // archive keeps its bytes.
    pick({0}, "%d images of %d selected for tpl creation", 3);
    EXPECT_FALSE(tools.CreateTpl(&fsh));
    EXPECT_EQ(log.lines.back(),
              (std::pair<std::string, int>{"Error! The input and the output are the same file (" +
                                               fsh.path + "). Nothing written",
                                           1}));
    EXPECT_EQ(readFile(dir / "self.tpl"), readFile(fixture("abc.fsh")));
}

// TplPathFor overwrites the last three characters with "tpl" whatever they are: "x.FSH" becomes
// "x.tpl", "abc" becomes "tpl" and "archive" becomes "archtpl". A path shorter than three
// characters, such as "ab", gets ".tpl" appended instead.
TEST(RavTools, TplPathReplacesTheLastThreeCharacters) {
    const struct {
        const char* fsh;
        const char* tpl;
    } cases[] = {{"/x/stad1.fsh", "/x/stad1.tpl"},
                 {"x.FSH", "x.tpl"},
                 {"ab", "ab.tpl"},
                 {"abc", "tpl"},
                 {"archive", "archtpl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fsh);
        EXPECT_EQ(quorl::TplPathFor(c.fsh), c.tpl);
    }
}

} // namespace
