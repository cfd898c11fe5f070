// What a file dialog is asked and what it answers, in the terms of the Windows common dialogs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// Dialog flags with their Windows values; callers combine them freely.
enum FileFlag : std::uint32_t {
    kOfnReadOnly = 0x1,
    kOfnOverwritePrompt = 0x2,
    kOfnHideReadOnly = 0x4,
    kOfnEnableHook = 0x20,
    kOfnEnableTemplate = 0x40,
    kOfnAllowMultiSelect = 0x200,
    kOfnPathMustExist = 0x800,
    kOfnFileMustExist = 0x1000,
};

/// One open or save dialog: filter pairs (description, pattern), the 1-based index of the pair
/// shown first, title, initial folder and file name, default extension and flags.
struct FileRequest {
    std::vector<std::pair<std::string, std::string>> filters;
    int filterIndex = 1;
    std::string title;
    std::filesystem::path initialFolder;
    std::string fileName;
    std::string defaultExtension;
    std::uint32_t flags = 0;
};

/// The user's choice: the path, the 1-based filter pair chosen and the flags as left.
struct FileAnswer {
    std::filesystem::path path;
    int filterIndex = 1;
    std::uint32_t flags = 0;
};

/// Splits "desc|pattern|desc|pattern" into pairs; an odd last description gets an empty pattern.
std::vector<std::pair<std::string, std::string>> splitFilter(std::string_view filter,
                                                             std::string_view separators = "|");

/// The extension a filter pattern names: that of its first concrete pattern ("*.o" gives "o",
/// "*.png;*.jpg" gives "png"); empty when every pattern leaves it open ("*.*", "*", "*.t?t").
std::string filterExtension(std::string_view pattern);

/// The name a save dialog gives back for the name the user typed, as desktop file dialogs do:
/// a file name without an extension takes that of the filter pair chosen (1-based), else the
/// request's default extension ("my" with "*.o" chosen gives "my.o"; "my." gives "my.o" too, a
/// lone final "." standing for no extension). A name with an extension keeps it, whatever
/// the filter, and so does the name of an existing folder; a name starting with "." is all
/// name. Typing the name of an existing file that has no extension names the file with the
/// extension: the file typed is never replaced under a type it does not have.
std::filesystem::path savedName(const std::filesystem::path& typed, const FileRequest& request,
                                int filterIndex);

} // namespace platform
