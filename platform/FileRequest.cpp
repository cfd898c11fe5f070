// Filter text of the file dialogs.
#include "platform/FileRequest.h"

namespace platform {

std::vector<std::pair<std::string, std::string>> splitFilter(std::string_view filter,
                                                             std::string_view separators) {
    std::vector<std::string> items;
    std::string current;
    for (const char c : filter) {
        if (separators.find(c) != std::string_view::npos) {
            items.push_back(std::move(current));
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

} // namespace platform
