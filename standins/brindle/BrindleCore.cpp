// The ".o" stand-in format, the conversions and the automation object's request handling.
#include "standins/brindle/BrindleCore.h"

#include "platform/Platform.h"
#include "platform/SafeSave.h"
#include "platform/settings/InputFile.h"
#include "stadium/BrindleProtocol.h"
#include "stadium/OIFFile.h"

#include <istream>
#include <ostream>
#include <zlib.h>

namespace brindle {

namespace {

namespace protocol = stadium::BrindleProtocol;
using protocol::escapeLineText;
using protocol::unescapeLineText;

// The header is the four magic bytes followed by version and payload length as little-endian
// 32-bit fields; wrapOFile writes this layout and unwrapOFile checks it.
constexpr std::size_t kOHeader = 12; // "OSTD", version, length
constexpr std::uint32_t kOVersion = 1;
// The largest inputs read: a ".o" file is its header, a payload whose length is a 32-bit field
// and a 4-byte CRC; an OIF file keeps its size as a signed 32-bit value.
constexpr std::uintmax_t kMaxOFileSize = kOHeader + std::uintmax_t{UINT32_MAX} + 4;
constexpr std::uintmax_t kMaxOifFileSize = INT32_MAX;

void putLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads the little-endian 32-bit value at offset at; the caller must make sure four bytes are
// there.
std::uint32_t le32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

std::uint32_t crc32Of(std::string_view bytes) {
    // zlib takes lengths as uInt: feed very large inputs in pieces.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (!bytes.empty()) {
        // Pieces of at most 2^30 bytes fit in uInt. Each call continues the running CRC, so the
        // result equals a single pass over the whole input.
        const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
        bytes.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

/// The whole of an input file (a regular file once links are followed, never a pipe or device,
/// and no larger than maxBytes); nullopt with the reason in *error.
std::optional<std::string> readWhole(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                     std::string* error) {
    std::string bytes;
    std::string reason;
    if (platform::readInputFile(path, bytes, &reason, maxBytes))
        return bytes;
    // The failure is sorted for the message: a size over the limit first, then a path that is not
    // an input file, else a plain read failure.
    if (platform::isTooLarge(reason))
        *error = path.string() + " is too large";
    else if (!platform::isInputFile(path))
        *error = path.string() + " is no file";
    else
        *error = "cannot read " + path.string();
    return std::nullopt;
}

// Keeps the OIF reader's message instead of showing it: Brindle reports through its progress
// text.
class RecordingPlatform final : public platform::SilentPlatform {
public:
    std::string message;
    platform::Answer messageBox(std::string_view title, std::string_view text, platform::Icon icon,
                                platform::Buttons buttons) override {
        // Only the first message is recorded; later ones still go to the silent base but are not
        // kept.
        if (message.empty())
            message = std::string(text);
        return SilentPlatform::messageBox(title, text, icon, buttons);
    }
};

std::string save(const std::filesystem::path& target, std::string_view bytes) {
    const auto why = platform::saveFileContents(target, bytes);
    // An empty result means saved; any reason from saveFileContents is prefixed with the target
    // path.
    return why.empty() ? why : "cannot write " + target.string() + ": " + why;
}

// The rest of the line after the first blank, and the line up to it.
std::pair<std::string_view, std::string_view> splitWord(std::string_view line) {
    const auto blank = line.find(' ');
    // With no blank the whole line is the word and the rest is empty. Further blanks stay in the
    // rest, so a value may contain blanks.
    if (blank == std::string_view::npos)
        return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

std::string valueReply(std::string_view value) {
    return std::string(protocol::kValue) + ' ' + std::string(value);
}

std::string errorReply(std::string_view text) {
    return std::string(protocol::kError) + ' ' + std::string(text);
}

} // namespace

std::string wrapOFile(std::string_view oif) {
    std::string out = "OSTD";
    putLe32(out, kOVersion);
    putLe32(out, static_cast<std::uint32_t>(oif.size()));
    out.append(oif);
    // The trailing CRC covers the OIF bytes only, not the header.
    putLe32(out, crc32Of(oif));
    return out;
}

std::optional<std::string> unwrapOFile(std::string_view oFile, std::string* error) {
    // 0 "OSTD"  4 version 1  8 length n  12 n bytes of OIF  12 + n CRC-32 of them.
    if (oFile.size() < kOHeader + 4) {
        *error = "the .o file is too short (" + std::to_string(oFile.size()) + " bytes)";
        return std::nullopt;
    }
    if (oFile.substr(0, 4) != "OSTD") {
        *error = "the .o file does not begin with OSTD";
        return std::nullopt;
    }
    if (le32(oFile, 4) != kOVersion) {
        *error = "the .o file has version " + std::to_string(le32(oFile, 4)) + ", not 1";
        return std::nullopt;
    }
    // The length is widened to 64 bits so that length + 16 cannot wrap. For example, a 100-byte
    // payload needs a file of exactly 116 bytes; extra or missing bytes both fail.
    const std::uint64_t length = le32(oFile, 8);
    if (length + kOHeader + 4 != oFile.size()) {
        *error = "the .o file's length field (" + std::to_string(length) +
                 ") does not fit its size (" + std::to_string(oFile.size()) + " bytes)";
        return std::nullopt;
    }
    const auto payload = oFile.substr(kOHeader, static_cast<std::size_t>(length));
    // The stored CRC sits right after the payload, at offset 12 + length.
    if (crc32Of(payload) != le32(oFile, kOHeader + static_cast<std::size_t>(length))) {
        *error = "the .o file's CRC does not match its contents";
        return std::nullopt;
    }
    return std::string(payload);
}

std::string oifRefusal(std::string_view oif) {
    // For the scope of this function the recorder replaces the platform, so the OIF reader's
    // message box lands in recorder.message instead of being shown.
    RecordingPlatform recorder;
    platform::ScopedPlatform scope(recorder);
    const auto model = stadium::readOifBytes(stadium::binaryOps::ByteView(
        reinterpret_cast<const std::uint8_t*>(oif.data()), oif.size()));
    // A non-empty file type means the reader accepted the bytes, and the empty result means no
    // refusal. Otherwise the reader's own message is preferred to the generic text.
    if (!model.fileType.empty())
        return {};
    return recorder.message.empty() ? std::string("Invalid OIF file!") : recorder.message;
}

std::string convertOToOif(const std::filesystem::path& oFile, const std::filesystem::path& oif) {
    std::string error;
    const auto bytes = readWhole(oFile, kMaxOFileSize, &error);
    // unwrapOFile runs only when the read succeeded; either failure leaves its reason in error.
    const auto payload = bytes ? unwrapOFile(*bytes, &error) : std::nullopt;
    if (!payload)
        return error;
    // The payload is checked as an OIF model before anything is written, so a refused model leaves
    // the target file untouched.
    if (const auto why = oifRefusal(*payload); !why.empty())
        return "the model in the .o file is refused: " + why;
    return save(oif, *payload);
}

std::string convertOifToO(const std::filesystem::path& oif, const std::filesystem::path& oFile) {
    std::string error;
    const auto bytes = readWhole(oif, kMaxOifFileSize, &error);
    if (!bytes)
        return error;
    if (const auto why = oifRefusal(*bytes); !why.empty())
        return "the OIF file is refused: " + why;
    return save(oFile, wrapOFile(*bytes));
}

// Maps a protocol member name to its boolean field, so Get and Set share one lookup; an unknown
// name gives nullopt.
std::optional<bool*> Automation::flag(std::string_view member) {
    if (member == protocol::kConvertToOif)
        return &m_toOif;
    if (member == protocol::kConvertToO)
        return &m_toO;
    if (member == protocol::kOFileAttached)
        return &m_oFileAttached;
    if (member == protocol::kNextEnabled)
        return &m_nextEnabled;
    if (member == protocol::kLastSuccess)
        return &m_lastSuccess;
    return std::nullopt;
}

std::optional<std::string*> Automation::text(std::string_view member) {
    // A text box is reached through its default property or by naming its text.
    if (member.ends_with(protocol::kTextProperty))
        member.remove_suffix(protocol::kTextProperty.size());
    if (member == protocol::kExpO)
        return &m_expO;
    if (member == protocol::kExpOif)
        return &m_expOif;
    if (member == protocol::kImpOif)
        return &m_impOif;
    if (member == protocol::kImpO)
        return &m_impO;
    if (member == protocol::kExpProgress)
        return &m_progress;
    return std::nullopt;
}

// An empty reason counts as success. Either way the Next button is enabled again once a conversion
// has run.
void Automation::finish(std::string why) {
    m_lastSuccess = why.empty();
    m_progress = m_lastSuccess ? "Conversion finished." : "Conversion failed: " + why;
    m_nextEnabled = true;
}

std::string Automation::call(std::string_view member, std::string_view argument) {
    const std::string ok(protocol::kOk);
    if (member == protocol::kLoadPlugin) {
        m_plugin = std::string(argument);
        return ok;
    }
    if (member == protocol::kHide) {
        m_visible = false;
        return ok;
    }
    // Conversions run only when the loaded plug-in name equals kPlugin; otherwise the noPlugin
    // text becomes the failure reason.
    const bool pluginReady = m_plugin == protocol::kPlugin;
    const std::string noPlugin = "the plug-in \"" + m_plugin + "\" cannot convert .o files; \"" +
                                 std::string(protocol::kPlugin) + "\" can";
    if (member == protocol::kGotoNextSlide) {
        // The second page change of the ".o" to OIF wizard starts its conversion.
        if (++m_slide == 2 && m_toOif)
            finish(pluginReady ? convertOToOif(m_expO, m_expOif) : noPlugin);
        return ok;
    }
    if (member == protocol::kShowWizard) {
        m_visible = true;
        if (m_toO) {
            // Makes the next Get of the Next-enabled member report false once, before the finished
            // state shows; see handle.
            m_nextSeenDisabled = true;
            finish(pluginReady ? convertOifToO(m_impOif, m_impO) : noPlugin);
        }
        return ok;
    }
    return errorReply("unknown member " + escapeLineText(member));
}

std::string Automation::handle(std::string_view request) {
    // A request line ending in CR, as from a CRLF line, loses the CR before it is parsed.
    if (request.ends_with('\r'))
        request.remove_suffix(1);
    const auto [verb, rest] = splitWord(request);
    if (verb == protocol::kGet) {
        // The mark left by ShowWizard makes this one query answer false and then clears itself;
        // later queries read m_nextEnabled.
        if (rest == protocol::kNextEnabled && m_nextSeenDisabled) {
            m_nextSeenDisabled = false;
            return valueReply(protocol::kFalse);
        }
        if (const auto f = flag(rest))
            return valueReply(**f ? protocol::kTrue : protocol::kFalse);
        if (const auto t = text(rest))
            return valueReply(escapeLineText(**t));
        return errorReply("unknown member " + escapeLineText(rest));
    }
    // Set and Call both take a member name and then a value, split from the rest in the same way.
    const auto [member, value] = splitWord(rest);
    if (verb == protocol::kSet) {
        if (member == protocol::kLastSuccess)
            return errorReply(std::string(member) + " cannot be set");
        if (const auto f = flag(member)) {
            if (value != protocol::kTrue && value != protocol::kFalse)
                return errorReply(std::string(member) + " takes " + std::string(protocol::kTrue) +
                                  " or " + std::string(protocol::kFalse));
            **f = value == protocol::kTrue;
            // The two direction options are one group of option buttons.
            if (**f && *f == &m_toOif)
                m_toO = false;
            if (**f && *f == &m_toO)
                m_toOif = false;
            return std::string(protocol::kOk);
        }
        if (const auto t = text(member)) {
            **t = unescapeLineText(value);
            return std::string(protocol::kOk);
        }
        return errorReply("unknown member " + escapeLineText(member));
    }
    if (verb == protocol::kCall)
        return call(member, unescapeLineText(value));
    return errorReply("unknown request " + escapeLineText(verb));
}

int runAutomation(std::istream& requests, std::ostream& replies) {
    Automation automation;
    std::string line;
    // Each request line gets one reply line, flushed at once so a waiting client sees it. The loop
    // ends at end of input, and the result is always 0.
    while (std::getline(requests, line))
        replies << automation.handle(line) << '\n' << std::flush;
    return 0;
}

} // namespace brindle
