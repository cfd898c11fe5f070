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

} // namespace platform
