// The line protocol between Pitchwright and Brindle's automation object: the words of the
// requests and replies, the members Pitchwright drives, and the escaping of text values.
#pragma once

#include <string>
#include <string_view>

namespace stadium::BrindleProtocol {

/// The command-line switch that makes Brindle serve its automation object on standard input
/// and output instead of opening its window.
inline constexpr std::string_view kAutomationSwitch = "/automation";

// Requests, one per line: "SET member value", "CALL member [argument]" and "GET member".
inline constexpr std::string_view kSet = "SET";
inline constexpr std::string_view kCall = "CALL";
inline constexpr std::string_view kGet = "GET";

// Replies, one per request: "OK", "VALUE value" or "ERROR text".
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kValue = "VALUE";
inline constexpr std::string_view kError = "ERROR";

// A flag's value as SET takes it and GET gives it.
inline constexpr std::string_view kTrue = "true";
inline constexpr std::string_view kFalse = "false";

// The wizard's option buttons and flags.
inline constexpr std::string_view kConvertToOif = "WizIns.optConverttoOIF.value";
inline constexpr std::string_view kConvertToO = "WizIns.optConverttoO.value";
inline constexpr std::string_view kOFileAttached = "WizIns.optOFileAttached.value";
inline constexpr std::string_view kNextEnabled = "WizIns.cmdNext.Enabled";
inline constexpr std::string_view kLastSuccess = "WizIns.LastSuccess";

// The wizard's text boxes: reached by their name or by their name and kTextProperty.
inline constexpr std::string_view kExpO = "WizIns.txtExpO";
inline constexpr std::string_view kExpOif = "WizIns.txtExpOIF";
inline constexpr std::string_view kImpOif = "WizIns.txtImpOIF";
inline constexpr std::string_view kImpO = "WizIns.txtImpO";
inline constexpr std::string_view kExpProgress = "WizIns.txtExpProgress";
inline constexpr std::string_view kTextProperty = ".text";
/// The member that names a text box's text: the box followed by kTextProperty.
std::string textOf(std::string_view box);

// The wizard's methods and the automation object's own.
inline constexpr std::string_view kGotoNextSlide = "WizIns.GotoNextSlide";
inline constexpr std::string_view kLoadPlugin = "WizIns.LoadPlugin";
inline constexpr std::string_view kHide = "WizIns.Hide";
inline constexpr std::string_view kShowWizard = "ShowWizard";

/// The only plug-in that converts ".o" files, the argument of kLoadPlugin.
inline constexpr std::string_view kPlugin = "quillmoor";

/// A text value as one request or reply line carries it: backslash, CR and LF become "\\",
/// "\r" and "\n".
std::string escapeLineText(std::string_view text);
/// The reverse of escapeLineText; an unknown escape keeps its character.
std::string unescapeLineText(std::string_view text);

} // namespace stadium::BrindleProtocol
