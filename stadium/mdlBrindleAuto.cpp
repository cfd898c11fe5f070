// Brindle's automation object, reached over a line connection to the converter in the
// protocol of BrindleProtocol.h: one request line, one reply line.
#include "stadium/mdlBrindleAuto.h"

#include "platform/Platform.h"
#include "platform/process/Process.h"
#include "platform/settings/RegistryStandIn.h"
#include "stadium/CloseWindow.h"
#include "stadium/fileOps.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace stadium::mdlBrindleAuto {

namespace {

namespace protocol = BrindleProtocol;

std::string g_statusLog;

// How long one poll for a reply waits before window events run again.
constexpr int kPollMs = 10;

// "VERB member[ value]"; an empty value is left out.
std::string requestLine(std::string_view verb, std::string_view member, std::string_view value) {
    std::string line(verb);
    line += ' ';
    line += member;
    if (!value.empty()) {
        line += ' ';
        line += value;
    }
    return line;
}

// One automation object: the started converter and the first failure met while driving it.
// After a failure every request fails at once, so the caller's steps run out quickly and the
// status log keeps the first reason.
class BrindleLoader {
public:
    explicit BrindleLoader(platform::LineChild child) : m_child(std::move(child)) {}
    ~BrindleLoader() { release(); }
    BrindleLoader(const BrindleLoader&) = delete;
    BrindleLoader& operator=(const BrindleLoader&) = delete;

    bool set(std::string_view member, std::string_view value) {
        return request(requestLine(protocol::kSet, member, escapeLineText(value))).has_value();
    }
    bool setFlag(std::string_view member, bool on) {
        return set(member, on ? protocol::kTrue : protocol::kFalse);
    }
    bool call(std::string_view member, std::string_view argument = {}) {
        return request(requestLine(protocol::kCall, member, escapeLineText(argument))).has_value();
    }
    std::optional<std::string> get(std::string_view member) {
        return request(requestLine(protocol::kGet, member, {}));
    }
    /// Asks for a flag until it reads as wanted; false when the converter fails meanwhile.
    bool waitForFlag(std::string_view member, bool wanted) {
        for (;;) {
            const auto value = get(member);
            if (!value)
                return false;
            if ((*value == protocol::kTrue) == wanted)
                return true;
            platform::current().pumpEvents();
            platform::current().sleepMs(kPollMs);
        }
    }
    const std::string& failure() const { return m_failure; }

    /// Closes the connection: Brindle ends when its input ends. Its process is reaped when it
    /// has gone within a moment, else later by the process services.
    void release() {
        if (m_released)
            return;
        m_released = true;
        m_child.closeInput();
        auto& ui = platform::current();
        for (int i = 0; i < 50 && ui.processRunning(m_child.id()); ++i)
            ui.sleepMs(kPollMs);
    }

private:
    // Sends one request and waits for its reply, letting window events run; the reply's value
    // ("" for OK), or nullopt with m_failure set.
    std::optional<std::string> request(const std::string& line) {
        if (!m_failure.empty())
            return std::nullopt;
        if (!m_child.writeLine(line))
            return fail("Brindle stopped reading its requests.");
        auto& ui = platform::current();
        for (;;) {
            if (auto reply = m_child.readLine(kPollMs)) {
                const std::string_view words(*reply);
                if (words == protocol::kOk)
                    return std::string();
                // "VALUE value": the word, one blank, the escaped value.
                if (words.starts_with(protocol::kValue) &&
                    words.substr(protocol::kValue.size()).starts_with(' '))
                    return unescapeLineText(words.substr(protocol::kValue.size() + 1));
                // "ERROR text", or a bare "ERROR".
                if (words.starts_with(protocol::kError)) {
                    const auto text =
                        words.substr(std::min(words.size(), protocol::kError.size() + 1));
                    return fail("Brindle refused \"" + line + "\": " + unescapeLineText(text));
                }
                return fail("Brindle gave an answer that means nothing here: \"" + *reply + "\".");
            }
            if (m_child.ended())
                return fail("Brindle closed its output before it answered \"" + line + "\".");
            if (!ui.processRunning(m_child.id()))
                return fail("Brindle ended before it answered \"" + line + "\".");
            ui.pumpEvents();
        }
    }

    std::nullopt_t fail(std::string why) {
        m_failure = std::move(why);
        return std::nullopt;
    }

    platform::LineChild m_child;
    std::string m_failure;
    bool m_released = false;
};

std::optional<BrindleLoader> createLoader() {
    std::string why;
    auto child = startBrindle(&why);
    if (!child) {
        // The reason first, then the setting to change: a folder named by a relative path is
        // refused on purpose (it would be one of wherever the program was started), and the
        // user, who may see a brindle there, is told what to write instead.
        const auto executable = brindleExecutable();
        const bool relative = executable.is_relative() && !why.empty();
        g_statusLog = "Brindle could not be started: " + executable.string() + " (" +
                      (why.empty() ? "" : why + (relative ? ": " : "; ")) +
                      (relative ? "write the folder's full path in " : "its folder is named in ") +
                      platform::registrySetting(platform::kBrindleInstallPath) + ")";
        return std::nullopt;
    }
    return std::optional<BrindleLoader>(std::in_place, std::move(*child));
}

// The last steps of both directions: re-arm the wizard, hide it, read the result.
bool finish(BrindleLoader& brindle) {
    brindle.setFlag(protocol::kNextEnabled, false);
    brindle.call(protocol::kHide);
    const auto success = brindle.get(protocol::kLastSuccess);
    if (success && *success == protocol::kTrue)
        return true;
    const auto progress =
        success ? brindle.get(protocol::textOf(protocol::kExpProgress)) : std::nullopt;
    g_statusLog = progress ? *progress : brindle.failure();
    brindle.release();
    return false;
}

// A file as Brindle is to find it: Brindle runs in a folder of its own, never in ours, so a
// relative name is made into the path of the file it names from here.
std::string asGiven(const std::filesystem::path& file) {
    std::error_code ec;
    const auto absolute = file.empty() ? file : std::filesystem::absolute(file, ec);
    return (ec ? file : absolute).string();
}

} // namespace

std::string& brindlePath() {
    static std::string path;
    return path;
}

const std::string& brindleStatusLog() {
    return g_statusLog;
}

std::filesystem::path brindleExecutable() {
    std::string folder = brindlePath();
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    const std::filesystem::path plain = folder + "brindle";
    const std::filesystem::path windows = folder + "brindle.exe";
    std::error_code ec;
    if (!std::filesystem::exists(plain, ec) && std::filesystem::is_regular_file(windows, ec))
        return windows;
    return plain;
}

std::optional<platform::LineChild> startBrindle(std::string* why) {
    return CloseWindow::StartLineProgram(brindleExecutable(),
                                         {std::string(BrindleProtocol::kAutomationSwitch)}, why);
}

bool convertOToOIF(const std::filesystem::path& oFile, const std::filesystem::path& oifFile) {
    auto brindle = createLoader();
    if (!brindle)
        return false;
    brindle->setFlag(protocol::kConvertToOif, true);
    brindle->call(protocol::kGotoNextSlide);
    brindle->call(protocol::kLoadPlugin, protocol::kPlugin);
    brindle->set(protocol::kExpO, asGiven(oFile));
    brindle->set(protocol::kExpOif, asGiven(oifFile));
    brindle->call(protocol::kGotoNextSlide);
    brindle->waitForFlag(protocol::kNextEnabled, true);
    return finish(*brindle);
}

bool convertOIFToO(const std::filesystem::path& oifFile, const std::filesystem::path& oFile) {
    auto brindle = createLoader();
    if (!brindle)
        return false;
    brindle->setFlag(protocol::kConvertToO, true);
    brindle->call(protocol::kGotoNextSlide);
    brindle->call(protocol::kLoadPlugin, protocol::kPlugin);
    brindle->set(protocol::kImpOif, asGiven(oifFile));
    brindle->set(protocol::kImpO, asGiven(oFile));
    brindle->call(protocol::kGotoNextSlide);
    brindle->setFlag(protocol::kOFileAttached, true);
    brindle->call(protocol::kShowWizard);
    // The wizard shows that it has started by disabling Next and that it is done by enabling
    // it again.
    if (brindle->waitForFlag(protocol::kNextEnabled, false))
        brindle->waitForFlag(protocol::kNextEnabled, true);
    return finish(*brindle);
}

std::string getRhinoExePath() {
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\McNeel\\Rhinoceros\\3.0\\";
    const auto version = fileOps::regRead(key + "MostRecent");
    const auto folder = fileOps::regRead(key + version + "\\Install\\Path");
    // Without a folder the name alone would find a rhino3.exe in the current folder.
    if (folder.empty())
        return {};
    const auto path = folder + "rhino3.exe";
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

} // namespace stadium::mdlBrindleAuto
