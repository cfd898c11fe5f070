// The open, save and folder dialogs of the windows, with the Windows common dialogs'
// conventions: filters as "description|pattern" pairs, 1-based filter index, dialog flags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace stadium::mdlCommonDialog {

/// Arguments of ShowOpen; the in/out fields carry the dialog's answer back.
struct OpenArgs {
    std::string fileName;  // in: initial name; out: chosen path
    std::string fileTitle; // in: initial title; out: chosen name without folder
    bool fileMustExist = false;
    bool multiSelect = false;
    bool readOnly = false; // in/out: the read-only box
    bool hideReadOnly = false;
    std::string filter;  // in: "desc|pattern|..." (or ":"); out: chosen pair
    int filterIndex = 1; // in/out: 1-based pair
    std::string initialFolder;
    std::string title;
    std::string defaultExtension;
    std::intptr_t owner = -1; // -1 for none
    std::uint32_t flags = 0;  // in/out: further dialog flags
};

/// Arguments of ShowSave; as OpenArgs without the read-only box.
struct SaveArgs {
    std::string fileName;
    std::string fileTitle;
    bool overwritePrompt = false;
    std::string filter;
    int filterIndex = 1;
    std::string initialFolder;
    std::string title;
    std::string defaultExtension;
    std::intptr_t owner = -1;
    std::uint32_t flags = 0;
};

/// Open dialog; true when the user chose a file. On cancel the names and filter are emptied,
/// flags 0 and filter index -1.
bool ShowOpen(OpenArgs& args);
/// Save dialog; true when the user chose a name. On cancel as ShowOpen but filter index 0.
bool ShowSave(SaveArgs& args);
/// Folder dialog; the chosen folder, or empty text.
std::string BrowseForFolder(std::intptr_t owner, std::string_view title);

/// The text up to its first NUL character.
std::string TrimNull(std::string_view text);
/// The filter in dialog form: every "|" and ":" becomes NUL, and two NULs are appended.
std::string DialogFilter(std::string_view filter);
/// The index-th pair (1-based) of a filter in dialog form, description NUL pattern; empty text
/// when there is no such pair.
std::string MakeFilter(std::string_view dialogFilter, int index);

} // namespace stadium::mdlCommonDialog
