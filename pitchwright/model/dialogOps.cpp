// The about box's system information program, the texture name dialog's copy and the folder
// the program folder's file dialogs start in.
#include "pitchwright/model/dialogOps.h"

#include "pitchwright/model/TextureOps.h"
#include "platform/SafeSave.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/settings/InputFile.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/binaryOps.h"
#include "stadium/fileOps.h"

#include <system_error>

namespace pitchwright::dialogOps {

namespace fs = std::filesystem;

// Three sources are tried in order and the first one set wins: the MSINFO PATH value, then the
// Shared Tools Location folder, then config.ini. The Shared Tools Location folder ends the search
// even when its file is missing.
std::optional<menuOps::ProgramStart> systemInfoStart() {
    const std::string path = stadium::fileOps::regRead(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO\\PATH");
    // The PATH value is used without a check that the file exists; windowsExecutable only swaps in
    // the name without ".exe" when that file exists.
    if (!path.empty())
        return menuOps::ProgramStart{menuOps::windowsExecutable(path), {}, platform::kNormalFocus};
    const std::string folder = stadium::fileOps::regRead(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location\\MSINFO");
    if (!folder.empty()) {
        const fs::path program = menuOps::windowsExecutable(fs::path(folder) / "MSINFO32.EXE");
        std::error_code ec;
        if (fs::is_regular_file(program, ec))
            return menuOps::ProgramStart{program, {}, platform::kNormalFocus};
        // A folder key that is set but holds no MSINFO32.EXE gives nullopt here, so config.ini is
        // not consulted.
        return std::nullopt;
    }
    auto command = platform::splitCommandLine(stadium::fileOps::getConfig("Programs", "msinfo32"));
    if (command.empty())
        return std::nullopt;
    // The first piece of the split command becomes the program and the rest its arguments: a split
    // of {A, B, C} starts A with arguments B and C.
    menuOps::ProgramStart start{command.front(), {}, platform::kNormalFocus};
    start.arguments.assign(command.begin() + 1, command.end());
    return start;
}

// The name is checked before the home, so an empty or bad name gets its own message even where
// there is no program folder.
std::string copyPreviewTexture(const fs::path& home, const fs::path& from, std::string_view name) {
    if (name.empty())
        return std::string(kEnterName);
    // Either separator is refused on every platform, so NAME.png always lands directly in
    // home/temp.
    if (name.find_first_of("/\\") != std::string_view::npos)
        return std::string(kBadName);
    if (home.empty())
        return "Cannot copy the picture " + from.string() + ": there is " +
               platform::noProgramFolderReason() + ".";
    const fs::path target = home / "temp" / (std::string(name) + ".png");
    std::error_code ec;
    // Copying a file onto itself is refused before any folder is made or any byte is read.
    if (platform::sameFile(from, target))
        return "Cannot copy the picture " + from.string() + " onto itself.";
    // The error is ignored here: a folder that could not be made shows up later as
    // saveFileContents' reason.
    fs::create_directories(target.parent_path(), ec);
    bool tooLarge = false;
    const auto bytes =
        stadium::binaryOps::readWholeFile(from, TextureOps::kMaxPictureFileSize, &tooLarge);
    // tooLarge is tested before bytes, so an oversized picture gets its own message and not the
    // general read failure.
    if (tooLarge)
        return "Cannot read the picture " + from.string() + ": it is too large.";
    if (!bytes)
        return "Cannot read the picture " + from.string() + ".";
    const std::string error = platform::saveFileContents(target, *bytes);
    if (!error.empty())
        return "Cannot copy the picture to " + target.string() + ": " + error;
    return {};
}

// When equivalent fails, for example because one of the two folders does not exist, ec is set and
// false comes back, so the program folder is used.
fs::path userFilesFolder() {
    const auto program = platform::programFolder();
    std::error_code ec;
    if (!fs::equivalent(program, platform::userProgramFolder(), ec))
        return program;
    const auto home = platform::userHomeFolder();
    // An unknown home falls back to the program folder as well.
    return home.empty() ? program : home;
}

} // namespace pitchwright::dialogOps
