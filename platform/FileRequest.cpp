// Filter text of the file dialogs.
#include "platform/FileRequest.h"

#include <system_error>

namespace platform {

// Splits at any separator character and pairs the items in order as (name, pattern):
// "Images|*.png|All|*" with "|" gives two pairs. An odd last item gets an empty pattern unless it
// is itself empty, so an empty filter or a trailing separator adds no pair.
std::vector<std::pair<std::string, std::string>> splitFilter(std::string_view filter,
                                                             std::string_view separators) {
    std::vector<std::string> items;
    std::string current;
    for (const char c : filter) {
        if (separators.find(c) != std::string_view::npos) {
            items.push_back(std::move(current));
            // Clearing gives the moved-from string a known empty state for the next item.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    items.push_back(std::move(current));
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2)
        pairs.emplace_back(items[i], items[i + 1]);
    if (items.size() % 2 == 1 && !items.back().empty())
        pairs.emplace_back(items.back(), std::string());
    return pairs;
}

std::string filterExtension(std::string_view pattern) {
    std::size_t start = 0;
    // Using <= lets an empty pattern, or the piece after a trailing ';', be looked at once; start
    // then passes the size and the loop ends.
    while (start <= pattern.size()) {
        std::size_t end = pattern.find(';', start);
        if (end == std::string_view::npos)
            end = pattern.size();
        std::string_view one = pattern.substr(start, end - start);
        while (!one.empty() && one.front() == ' ')
            one.remove_prefix(1);
        while (!one.empty() && one.back() == ' ')
            one.remove_suffix(1);
        // Only "*.EXT" names one type; a wildcard after the dot leaves it open.
        if (one.size() > 2 && one.substr(0, 2) == "*." &&
            one.find_first_of("*?[", 2) == std::string_view::npos)
            return std::string(one.substr(2));
        start = end + 1;
    }
    return {};
}

std::filesystem::path savedName(const std::filesystem::path& typed, const FileRequest& request,
                                int filterIndex) {
    const std::string name = typed.filename().string();
    const auto dot = name.rfind('.');
    // A dot that starts the name belongs to the name (".stadium" is a name, not a type).
    const bool hasDot = dot != std::string::npos && dot > 0;
    // A name with text after its dot keeps its type; "a." has a dot but no type, so it goes on and
    // becomes "a.png" with no second dot.
    if (name.empty() || (hasDot && dot + 1 < name.size()))
        return typed;
    std::error_code ec;
    if (std::filesystem::is_directory(typed, ec))
        return typed;
    std::string extension;
    // filterIndex counts from 1; any index outside the filters falls back to the default
    // extension.
    if (filterIndex >= 1 && static_cast<std::size_t>(filterIndex) <= request.filters.size())
        extension =
            filterExtension(request.filters[static_cast<std::size_t>(filterIndex) - 1].second);
    if (extension.empty())
        extension = request.defaultExtension;
    // Leading dots are dropped, so a default of ".png" gives "png".
    while (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    if (extension.empty())
        return typed;
    std::filesystem::path result = typed;
    result.replace_filename(hasDot ? name + extension : name + "." + extension);
    return result;
}

} // namespace platform
