// A fresh folder beside another and its swap into that one's place, on file systems that can
// swap names and on those that cannot, with each rename of the swap failing in turn.
#include "platform/FolderSwap.h"
#include "tests/common/test_support.h"
#include "tests/platform/system_calls.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using testsupport::folderContents;
using testsupport::folderNames;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

TEST(FolderSwap, FreshFolderIsHiddenBesideAndTakesThePermissions) {
    TempDir dir;
    const auto folder = dir / "temp";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0751);
    std::string why;
    const auto fresh = platform::makeFolderBeside(folder, &why);
    ASSERT_FALSE(fresh.empty()) << why;
    EXPECT_EQ(fresh.parent_path(), dir.path());
    const auto name = fresh.filename().string();
    EXPECT_EQ(name.size(), std::strlen(".temp.XXXXXX"));
    EXPECT_EQ(name.rfind(".temp.", 0), 0u) << name;
    EXPECT_TRUE(fs::is_empty(fresh));
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    EXPECT_NE(platform::makeFolderBeside(folder, nullptr), fresh) << "each has a name of its own";

    // Nowhere to make it: no folder, and the reason.
    EXPECT_TRUE(platform::makeFolderBeside(dir / "missing" / "temp", &why).empty());
    EXPECT_EQ(why, std::strerror(ENOENT));
}

// The swap with the renames answering as a file system would. Where the swap cannot be done in
// one step, the old folder is renamed aside first and put back when the fresh one cannot follow.
TEST(FolderSwap, SwapsOrLeavesBothAsTheyWere) {
    const std::string eio = std::strerror(EIO);
    const struct {
        const char* name;
        std::initializer_list<int> renames; // the answers of the renames, in order
        bool swapped;
        std::string why; // the reason's start
    } cases[] = {
        {"one step", {}, true, ""},
        {"two renames", {EINVAL}, true, ""},
        {"two renames, no renameat2", {ENOSYS}, true, ""},
        {"the swap fails", {EIO}, false, eio},
        {"the old folder cannot go aside", {EOPNOTSUPP, EIO}, false, eio},
        {"the fresh folder cannot follow", {EINVAL, 0, EIO}, false, eio},
        {"the old folder cannot return",
         {EINVAL, 0, EIO, EACCES},
         false,
         eio + "; it could not be put back (" + std::strerror(EACCES) + ") and is now "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto folder = dir / "temp";
        writeFile(folder / "old.png", "old picture");
        writeFile(folder / "sub" / "kept.txt", "kept");
        const auto fresh = platform::makeFolderBeside(folder, nullptr);
        ASSERT_FALSE(fresh.empty());
        writeFile(fresh / "new.png", "new picture");
        const auto oldContents = folderContents(folder);
        const auto freshContents = folderContents(fresh);

        std::string why = "unchanged";
        systemcalls::failRenames(c.renames);
        const auto old = platform::swapFolderIn(folder, fresh, &why);
        systemcalls::failRenames({});

        if (c.swapped) {
            ASSERT_FALSE(old.empty());
            EXPECT_EQ(why, "unchanged");
            EXPECT_EQ(old == fresh, c.renames.size() == 0) << "swapped in one step";
            EXPECT_EQ(folderContents(folder), freshContents);
            EXPECT_EQ(folderContents(old), oldContents);
            EXPECT_EQ(folderNames(dir.path()),
                      (std::vector<std::string>{old.filename().string(), "temp"}));
            continue;
        }
        EXPECT_TRUE(old.empty());
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(folderContents(fresh), freshContents);
        if (c.renames.size() == 4) {
            // Nothing holds the name any more: the old folder lies where the reason says.
            EXPECT_FALSE(fs::exists(folder));
            const fs::path aside = why.substr(c.why.size());
            EXPECT_EQ(aside.parent_path(), dir.path());
            EXPECT_EQ(folderContents(aside), oldContents);
            continue;
        }
        EXPECT_EQ(folderContents(folder), oldContents);
        EXPECT_EQ(folderNames(dir.path()),
                  (std::vector<std::string>{fresh.filename().string(), "temp"}));
    }
}
