// Slot pictures and the converter runs of the Texture Manager.
#include "pitchwright/model/TextureOps.h"

#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "platform/process/Process.h"
#include "platform/settings/InputFile.h"
#include "platform/settings/ProgramFolder.h"
#include "stadium/NumberOps.h"
#include "stadium/binaryOps.h"
#include "stadium/fileOps.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace pitchwright::TextureOps {

namespace fs = std::filesystem;

namespace {

/// "the image converter pixvat could not be started", with the system's reason when one is
/// known.
std::string cannotStart(const std::string& reason) {
    return "the image converter pixvat could not be started" +
           (reason.empty() ? std::string() : " (" + reason + ")");
}

/// A reason as a message of its own: its first letter capital, a full stop at its end.
std::string sentence(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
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

/// How a pixvat run went: not started, failed with pixvat's reason, or done.
struct PixvatRun {
    bool started = false;
    bool done = false;
    std::string reason;
};

/// pixvat's reason for a failed run: its last error line without the reporter's "CONTEXT:
/// Warning, " before it, else how it ended. The line is its reason only where it exited with a
/// failure; after an end that is not known it may well be the line of a success.
std::string pixvatReason(const platform::ChildEnd& end) {
    std::string line = stadium::fileOps::lastErrorLine(end);
    const std::string_view warning = "Warning, ";
    if (const auto at = line.find(warning); at != std::string::npos)
        line.erase(0, at + warning.size());
    if (end.exitStatus <= 0 || line.empty())
        return "pixvat " + stadium::fileOps::endText(end);
    return line;
}

/// Runs pixvat hidden with the arguments and waits for it, window events running meanwhile.
PixvatRun runPixvat(const std::vector<std::string>& arguments, const fs::path& workingFolder = {}) {
    const auto program = pixvatProgram();
    if (!program)
        return {};
    const auto end = stadium::fileOps::runHiddenAndWait(*program, arguments, workingFolder);
    if (!end)
        return {false, false, platform::current().startError()};
    if (end->succeeded())
        return {true, true, {}};
    return {true, false, pixvatReason(*end)};
}

/// The display copy of a picture: pixvat writes temp.gif into a private folder (the bare name
/// as its argument), which is loaded and deleted. nullopt with the reason in `why` when no
/// picture came out; `started` tells whether the converter could be started at all.
std::optional<PictureSize> displayCopy(const fs::path& source, const PictureLoader& load,
                                       std::string& why, bool& started) {
    started = true;
    RunFolder folder;
    if (folder.path().empty()) {
        why = "no private temporary folder could be made";
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(source, ec);
    const PixvatRun run = runPixvat(
        {"-output", "temp.gif", "-gif", (ec ? source : absolute).string()}, folder.path());
    started = run.started;
    if (!run.started) {
        why = cannotStart(run.reason);
        return std::nullopt;
    }
    if (!run.done) {
        why = run.reason;
        return std::nullopt;
    }
    auto picture = load(folder.path() / "temp.gif");
    if (!picture)
        why = "pixvat made no display copy that could be read";
    return picture;
}

} // namespace

std::optional<fs::path> pixvatProgram() {
    return platform::findProgram("pixvat");
}

fs::path slotPicture(const fs::path& home, std::string_view tag) {
    return home / "temp" / (std::string(tag) + ".png");
}

PictureResult showSlot(const fs::path& home, std::string_view tag, const PictureLoader& load) {
    // Without a program folder there is no slot picture, whatever the current folder holds.
    if (home.empty())
        return {};
    const fs::path picture = slotPicture(home, tag);
    // A pipe or device in the picture's place is no picture: it is not handed to the converter.
    if (!platform::isInputFile(picture))
        return {};
    std::string why;
    bool started = true;
    PictureResult shown;
    shown.picture = displayCopy(picture, load, why, started);
    if (!started)
        shown.error = sentence(why);
    return shown;
}

PictureResult importPicture(const fs::path& home, std::string_view tag, const fs::path& file,
                            const PictureLoader& load) {
    const std::string extension = stadium::fileOps::getFileExtension(file.string());
    const fs::path target = slotPicture(home, tag);
    const std::string cannotImport = "Cannot import the picture " + file.string();
    // Every failure leaves the slot picture as it was, and the window keeps showing it.
    const auto failed = [](std::string message) {
        PictureResult result;
        result.error = std::move(message);
        result.keepShown = true;
        return result;
    };
    // Only a regular file is read, copied or handed on: a pipe would block the converter, a
    // device would never end.
    if (!platform::isInputFile(file))
        return failed(cannotImport + ".");
    if (home.empty())
        return failed(cannotImport + ": there is " + platform::noProgramFolderReason() + ".");
    if (platform::sameFile(file, target))
        return failed(cannotImport + " onto itself.");
    // The converter also makes the display copy of a copied PNG: without it nothing is written.
    if (!pixvatProgram())
        return failed(sentence(cannotStart("")));
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (extension == "png") {
        bool tooLarge = false;
        const auto bytes = stadium::binaryOps::readWholeFile(file, kMaxPictureFileSize, &tooLarge);
        if (tooLarge)
            return failed(cannotImport + ": it is too large.");
        if (!bytes)
            return failed(cannotImport + ".");
        if (const auto why = platform::saveFileContents(target, *bytes); !why.empty())
            return failed(cannotImport + ": " + target.string() + ": " + why);
    } else {
        const platform::FileStamp before = platform::fileStamp(target);
        const fs::path source = fs::absolute(file, ec);
        const PixvatRun run =
            runPixvat({"-output", target.string(), "-png", (ec ? file : source).string()});
        if (!run.started)
            return failed(sentence(cannotStart(run.reason)));
        if (!run.done)
            return failed(cannotImport + ": " + run.reason);
        // A volume is written as numbered slices beside the target, which then is not new.
        if (!platform::isInputFile(target) || platform::fileStamp(target) == before)
            return failed(cannotImport + ": pixvat did not write " + target.string() + ".");
    }
    // The slot holds the new picture now; what is shown is read back from it.
    std::string why;
    bool started = true;
    PictureResult shown;
    shown.imported = true;
    shown.picture = displayCopy(target, load, why, started);
    if (!shown.picture)
        shown.error = "The picture " + file.string() + " was imported, but cannot be shown: " + why;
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
