// The choice of FSH images for the names import and the TPL layout: what the "Select images"
// list shows and selects, kept apart from any window so the dialog and the batch tool agree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorl {

/// What the picker is given and what it returns.
struct ImageSelection {
    /// Caption line with two integer fields (number chosen, most allowed), or null.
    const char* captionFormat = nullptr;
    /// One name per FSH entry, in directory order.
    std::vector<std::string> entryNames;
    /// One flag per entry, 1 when chosen (set by the picker on OK).
    std::vector<std::uint8_t> chosen;
    /// On entry the number of entries; after OK the number chosen.
    int entryCount = 0;
    /// The most entries that may be chosen.
    int maximum = 0;
};

/// Runs the picker; false when the user cancelled.
using ImagePicker = std::function<bool(ImageSelection& selection)>;

/// Directory indices in list order: names sorted ignoring ASCII letter case, equal names in
/// directory order.
std::vector<int> ImageListOrder(const std::vector<std::string>& names);

/// The selection the list opens with, one flag per list row: the first `maximum` rows, or all
/// when there are fewer.
std::vector<bool> OpeningImageSelection(std::size_t rows, int maximum);

/// Applies the limit after a selection change: with more than `maximum` rows selected the
/// focused row is deselected, then rows from the top until the limit holds. Returns the number
/// selected.
int LimitImageSelection(std::vector<bool>& selected, int focusRow, int maximum);

/// The caption line for `count` selected of `maximum`.
std::string ImageSelectionCaption(const char* captionFormat, int count, int maximum);

/// Stores a choice of list rows as the selection's flags and count (the picker's OK).
void ChooseImageRows(ImageSelection& selection, const std::vector<int>& listOrder,
                     const std::vector<bool>& selectedRows);

} // namespace quorl
