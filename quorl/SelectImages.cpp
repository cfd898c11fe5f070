// The choice of FSH images, without a window.
#include "quorl/SelectImages.h"

#include "quorl/QuorlOutput.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace quorl {

namespace {

char lower(char c) {
    // Only ASCII A to Z are folded, independent of the C locale, so the order is the same
    // everywhere.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Bytes are compared as unsigned, so non-ASCII bytes sort after ASCII ones.
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

} // namespace

std::vector<int> ImageListOrder(const std::vector<std::string>& names) {
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps directory order among names that differ only in case: "grass" at index 1
    // and "Grass" at index 3 list as 1 then 3.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lessIgnoringCase(names[a], names[b]); });
    return order;
}

std::vector<bool> OpeningImageSelection(std::size_t rows, int maximum) {
    std::vector<bool> selected(rows, false);
    // A negative maximum selects nothing.
    const std::size_t count =
        std::min<std::size_t>(rows, static_cast<std::size_t>(std::max(maximum, 0)));
    std::fill_n(selected.begin(), count, true);
    return selected;
}

int LimitImageSelection(std::vector<bool>& selected, int focusRow, int maximum) {
    int count = static_cast<int>(std::count(selected.begin(), selected.end(), true));
    // The focused row is deselected first, undoing the row just added: maximum 2 with rows 0, 1
    // and 4 selected and focus on 4 leaves 0 and 1.
    if (count > maximum && focusRow >= 0 && static_cast<std::size_t>(focusRow) < selected.size() &&
        selected[focusRow]) {
        selected[focusRow] = false;
        --count;
    }
    // If that is not enough, or the focused row was not selected, rows from the top are dropped.
    for (std::size_t row = 0; row < selected.size() && count > maximum; ++row) {
        if (selected[row]) {
            selected[row] = false;
            --count;
        }
    }
    return count;
}

std::string ImageSelectionCaption(const char* captionFormat, int count, int maximum) {
    if (!captionFormat)
        return {};
    char buffer[kMessageSize];
    // captionFormat receives count and maximum, in that order, as its two integer fields.
    std::snprintf(buffer, sizeof buffer, captionFormat, count, maximum);
    return buffer;
}

void ChooseImageRows(ImageSelection& selection, const std::vector<int>& listOrder,
                     const std::vector<bool>& selectedRows) {
    selection.chosen.assign(selection.entryNames.size(), 0);
    int count = 0;
    for (std::size_t row = 0; row < listOrder.size() && row < selectedRows.size(); ++row) {
        if (selectedRows[row]) {
            // Row positions turn back into directory indices through listOrder, so the flags stay
            // in directory order for the callers.
            selection.chosen[static_cast<std::size_t>(listOrder[row])] = 1;
            ++count;
        }
    }
    // This count replaces the entry total, and ImportFshNames checks it against maximum.
    selection.entryCount = count;
}

} // namespace quorl
