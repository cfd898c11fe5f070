// The mark file of a folder made to replace another: whatever lies under its name is read
// without harm, a mark that reads as one of ours can be taken off, and a mark written anew reads
// back as naming its folder.
#include "platform/folder/FolderFiles.h"
#include "platform/folder/FolderMark.h"
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    const auto file = fuzz::scratchFile(platform::kFolderMarkName, data, size);
    const int folder = ::open(file.parent_path().c_str(), platform::kFolderOpen);
    if (folder < 0)
        return 0;
    const std::string name = file.parent_path().filename();
    const auto mark = platform::readMark(folder);
    // Whatever the mark says, a folder is ours only by a live entry of the record; here every
    // token the mark could carry is noted under the folder's name.
    platform::FolderRecord record;
    if (mark)
        record.addLive({mark->token, name});
    const auto kind = platform::folderMark(folder, name, record);
    if (kind != platform::FolderMark::None && !mark)
        fuzz::finding("a folder is taken for marked by a file that reads as no mark");
    // The lines of the record that count for the folder are those of the token its mark gives.
    const auto beginning =
        platform::markTokenBeginning(std::string_view(reinterpret_cast<const char*>(data), size));
    if (mark && !mark->token.empty() && beginning != mark->token)
        fuzz::finding("the lines that count are not those of the mark's token");
    if (beginning && !platform::isToken(*beginning + std::string(32 - beginning->size(), '0')))
        fuzz::finding("a token begun by what is no token");
    // A mark of ours, or an empty file, gives way; anything else stays where it is.
    const bool gone = platform::unmarkFolder(folder);
    struct stat info {};
    const bool left = ::fstatat(folder, platform::kFolderMarkName, &info, AT_SYMLINK_NOFOLLOW) == 0;
    if ((mark || size == 0) && (!gone || left))
        fuzz::finding("a mark of ours did not give way");
    if (!mark && size > 0 && (gone || !left))
        fuzz::finding("a file that is no mark was taken off");
    if (!left) {
        const auto token = platform::newToken();
        const platform::FolderRecord noted{platform::RecordEntry{token, name}};
        if (!platform::markFolder(folder, platform::FolderMark::Retired, name, token) ||
            platform::folderMark(folder, name, noted) != platform::FolderMark::Retired ||
            platform::folderMark(folder, name, platform::FolderRecord{}) !=
                platform::FolderMark::None)
            fuzz::finding("a mark written anew does not read back as naming its folder");
        platform::unmarkFolder(folder);
    }
    ::close(folder);
    return 0;
}
