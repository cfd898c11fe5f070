// Slot pictures and the converter runs of the Texture Manager.
#include "pitchwright/model/TextureOps.h"

#include "platform/InputFile.h"
#include "platform/Platform.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeSave.h"
#include "stadium/NumberOps.h"
#include "stadium/binaryOps.h"
#include "stadium/fileOps.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace pitchwright::TextureOps {

namespace fs = std::filesystem;

namespace {

const char* const kCannotStart = "The image converter pixvat could not be started.";

bool isExecutable(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

/// A private folder for one converter run, removed with everything in it.
class RunFolder {
public:
    RunFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "pitchwright-XXXXXX").string();
        if (!ec && ::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~RunFolder() {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

enum class Run { Done, CannotStart };

/// Runs pixvat hidden with the arguments and waits for it, window events running meanwhile.
Run runPixvat(const std::vector<std::string>& arguments, const fs::path& workingFolder = {}) {
    const auto program = pixvatProgram();
    if (!program)
        return Run::CannotStart;
    return stadium::fileOps::shellAndWait(*program, arguments, platform::kHidden, workingFolder)
               ? Run::Done
               : Run::CannotStart;
}

/// The display copy of a picture: pixvat writes temp.gif into a private folder (the bare name
/// as its argument), which is loaded and deleted. Nothing is shown when no copy came out.
PictureResult displayCopy(const fs::path& source, const PictureLoader& load) {
    RunFolder folder;
    if (folder.path().empty())
        return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(source, ec);
    if (runPixvat({"-output", "temp.gif", "-gif", (ec ? source : absolute).string()},
                  folder.path()) == Run::CannotStart)
        return {std::nullopt, kCannotStart};
    const fs::path copy = folder.path() / "temp.gif";
    if (!fs::exists(copy, ec))
        return {};
    return {load(copy), {}};
}

} // namespace

std::optional<fs::path> pixvatProgram() {
    const fs::path own = platform::executableFolder() / "pixvat";
    if (isExecutable(own))
        return own;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const fs::path folder(std::string(rest.substr(0, colon)));
        // Relative entries stand for the current folder, which is never searched.
        if (folder.is_absolute() && isExecutable(folder / "pixvat"))
            return folder / "pixvat";
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

fs::path slotPicture(const fs::path& home, std::string_view tag) {
    return home / "temp" / (std::string(tag) + ".png");
}

PictureResult showSlot(const fs::path& home, std::string_view tag, const PictureLoader& load) {
    const fs::path picture = slotPicture(home, tag);
    // A pipe or device in the picture's place is no picture: it is not handed to the converter.
    if (!platform::isInputFile(picture))
        return {};
    return displayCopy(picture, load);
}

PictureResult importPicture(const fs::path& home, std::string_view tag, const fs::path& file,
                            const PictureLoader& load) {
    const std::string extension = stadium::fileOps::getFileExtension(file.string());
    const fs::path target = slotPicture(home, tag);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    const std::string cannotImport = "Cannot import the picture " + file.string() + ".";
    // Only a regular file is read, copied or handed on: a pipe would block the converter and
    // the picture loader, a device would never end.
    if (!platform::isInputFile(file))
        return {std::nullopt, cannotImport};
    if (platform::sameFile(file, target))
        return {std::nullopt, "Cannot import the picture " + file.string() + " onto itself."};
    if (extension == "png") {
        bool tooLarge = false;
        const auto bytes = stadium::binaryOps::readWholeFile(file, kMaxPictureFileSize, &tooLarge);
        if (tooLarge)
            return {std::nullopt,
                    "Cannot import the picture " + file.string() + ": it is too large."};
        if (!bytes || !platform::saveFileContents(target, *bytes).empty())
            return {std::nullopt, cannotImport};
    } else {
        const fs::path source = fs::absolute(file, ec);
        if (runPixvat({"-output", target.string(), "-png", (ec ? file : source).string()}) ==
            Run::CannotStart)
            return {std::nullopt, kCannotStart};
    }
    PictureResult shown;
    if (extension == "gif")
        shown.picture = fs::exists(file, ec) ? load(file) : std::nullopt;
    else
        shown = displayCopy(file, load);
    if (!shown.picture && shown.error.empty())
        shown.error = cannotImport;
    return shown;
}

std::optional<PictureSize> gifSize(const fs::path& file) {
    std::FILE* in = platform::openInputStream(file, nullptr);
    if (!in)
        return std::nullopt;
    unsigned char header[10] = {};
    const bool read = std::fread(header, 1, sizeof header, in) == sizeof header;
    std::fclose(in);
    if (!read)
        return std::nullopt;
    if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F')
        return std::nullopt;
    const int width = header[6] | (header[7] << 8);
    const int height = header[8] | (header[9] << 8);
    if (width == 0 || height == 0)
        return std::nullopt;
    return PictureSize{width, height};
}

float pickedValue(int position, int extent) {
    return extent > 0 ? static_cast<float>(static_cast<double>(position) / extent) : 0.0f;
}

std::optional<std::string> pickedBoxText(int position, int extent) {
    if (extent <= 1)
        return std::nullopt;
    return stadium::NumberOps::floatText(
        static_cast<float>(static_cast<double>(position) / (extent - 1)));
}

PictureSize windowSizeTwips(int width, int height, int vBoxBottomPixels) {
    PictureSize size{11535 + (width - 512) * 15, 8565 + (height - 512) * 15};
    const int least = vBoxBottomPixels * 15 + 1000;
    if (least > size.height)
        size.height = least;
    return size;
}

std::string pointerText(int x, int y) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "(" + std::string.
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ")";
    return text;
}

} // namespace pitchwright::TextureOps
