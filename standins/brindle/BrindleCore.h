// Brindle, our stand-in for the outside converter between the game's ".o" models and OIF
// files: the ".o" stand-in format, the two conversions and the automation object that
// Pitchwright drives one request line at a time. No Qt here.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace brindle {

/// A stand-in ".o" file around OIF bytes: "OSTD", 32-bit version 1, 32-bit length n, the n
/// bytes, their CRC-32; 16 + n bytes, little-endian.
std::string wrapOFile(std::string_view oif);
/// The OIF bytes of a stand-in ".o" file, or nullopt with the reason (size, magic, version,
/// length or CRC).
std::optional<std::string> unwrapOFile(std::string_view oFile, std::string* error);

/// Why Pitchwright's OIF reader refuses the bytes, or empty text when it reads them.
std::string oifRefusal(std::string_view oif);

/// ".o" to OIF: empty text when written, else the reason; the target is replaced only by a
/// complete result.
std::string convertOToOif(const std::filesystem::path& oFile, const std::filesystem::path& oif);
/// OIF to ".o", the same way.
std::string convertOifToO(const std::filesystem::path& oif, const std::filesystem::path& oFile);

/// The automation object: its wizard's fields and pages, driven by request lines.
class Automation {
public:
    /// Answers one request: "SET member value" and "CALL member [argument]" give "OK",
    /// "GET member" gives "VALUE value", anything else "ERROR text". Text values travel with
    /// backslash, CR and LF escaped.
    std::string handle(std::string_view request);

private:
    std::optional<bool*> flag(std::string_view member);
    std::optional<std::string*> text(std::string_view member);
    std::string call(std::string_view member, std::string_view argument);
    void finish(std::string why);

    bool m_toOif = false;         // WizIns.optConverttoOIF.value
    bool m_toO = false;           // WizIns.optConverttoO.value
    bool m_oFileAttached = false; // WizIns.optOFileAttached.value
    std::string m_expO, m_expOif, m_impOif, m_impO;
    std::string m_progress; // WizIns.txtExpProgress.text
    bool m_nextEnabled = true;
    bool m_lastSuccess = false;
    bool m_visible = false;
    int m_slide = 0;
    std::string m_plugin;
    // The first look at Next after ShowWizard still sees it disabled, as while converting.
    bool m_nextSeenDisabled = false;
};

/// Serves the automation object over the streams until the input ends; returns 0.
int runAutomation(std::istream& requests, std::ostream& replies);

} // namespace brindle
