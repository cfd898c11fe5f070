// Open, save and folder dialogs through the platform layer.
#include "stadium/mdlCommonDialog.h"

#include "platform/Platform.h"

#include <vector>

namespace stadium::mdlCommonDialog {

namespace {

using platform::FileRequest;

// Hooks and templates belong to the Windows dialog; callers' bits for them are dropped.
constexpr std::uint32_t kCallerMask =
    ~std::uint32_t(platform::kOfnEnableHook | platform::kOfnEnableTemplate);

// Pairs of a filter in dialog form, as the dialog reads them: NUL-terminated texts, ending at
// an empty one.
std::vector<std::pair<std::string, std::string>> pairsOf(std::string_view dialogFilter) {
    // Splits the dialog-form filter into its texts and pairs them in order. For example,
    // "A\0*.a\0B\0*.b\0\0" gives ("A", "*.a") and ("B", "*.b").
    std::vector<std::string> texts;
    std::size_t pos = 0;
    while (pos < dialogFilter.size()) {
        const auto nul = dialogFilter.find('\0', pos);
        const auto end = nul == std::string_view::npos ? dialogFilter.size() : nul;
        // An empty text is the list's end: the second of the two closing NULs stops the walk here,
        // so anything after it is ignored.
        if (end == pos)
            break;
        texts.emplace_back(dialogFilter.substr(pos, end - pos));
        pos = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // A description left without a pattern, as with an odd count of texts, is not paired and is
    // dropped.
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
        pairs.emplace_back(texts[i], texts[i + 1]);
    return pairs;
}

std::string fileTitleOf(const std::string& path) {
    // Both separator kinds are accepted; a path without either is its own title.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string TrimNull(std::string_view text) {
    // Without a NUL, find gives npos and the whole text is kept.
    return std::string(text.substr(0, text.find('\0')));
}

std::string DialogFilter(std::string_view filter) {
    std::string out(filter);
    for (auto& c : out)
        if (c == '|' || c == ':')
            c = '\0';
    // One NUL ends the last pattern and the second marks the empty text that ends the list. For
    // example, "3DS|*.3ds" becomes "3DS\0*.3ds\0\0".
    out.append(2, '\0');
    return out;
}

std::string MakeFilter(std::string_view dialogFilter, int index) {
    std::size_t start = 0;
    // Pairs are counted from 1, so an index of 0 or below never matches and gives empty text.
    for (int pair = 1; start < dialogFilter.size(); ++pair) {
        const auto descEnd = dialogFilter.find('\0', start);
        if (descEnd == std::string_view::npos || descEnd == start)
            return {};
        const auto patternEnd = dialogFilter.find('\0', descEnd + 1);
        if (patternEnd == std::string_view::npos)
            return {};
        if (pair == index)
            return std::string(dialogFilter.substr(start, patternEnd - start));
        start = patternEnd + 1;
    }
    return {};
}

namespace {

template <class Args>
FileRequest makeRequest(const Args& args, std::uint32_t flags, const std::string& dialogFilter) {
    FileRequest request;
    request.filters = pairsOf(dialogFilter);
    request.filterIndex = args.filterIndex;
    request.title = args.title;
    request.initialFolder = args.initialFolder;
    request.fileName = args.fileName.substr(0, 260);
    request.defaultExtension = args.defaultExtension;
    request.flags = flags;
    return request;
}

// Copies the dialog's answer into the in/out arguments; a cancel empties them and leaves the
// filter index at cancelIndex.
template <class Args>
bool finish(Args& args, const std::optional<platform::FileAnswer>& answer,
            const std::string& dialogFilter, int cancelIndex) {
    if (!answer) {
        args.fileName.clear();
        args.fileTitle.clear();
        args.filter.clear();
        args.flags = 0;
        // The cancel index is -1 for ShowOpen and 0 for ShowSave.
        args.filterIndex = cancelIndex;
        return false;
    }
    args.fileName = answer->path.string();
    args.fileTitle = fileTitleOf(args.fileName);
    args.flags = answer->flags;
    args.filterIndex = answer->filterIndex;
    // The out filter is the chosen pair in dialog form; it is empty text when the answered index
    // names no pair.
    args.filter = MakeFilter(dialogFilter, answer->filterIndex);
    return true;
}

} // namespace

bool ShowOpen(OpenArgs& args) {
    // The caller's hook and template bits are removed before the box options add their own flags.
    std::uint32_t flags = args.flags & kCallerMask;
    if (args.fileMustExist)
        flags |= platform::kOfnFileMustExist;
    if (args.multiSelect)
        flags |= platform::kOfnAllowMultiSelect;
    if (args.readOnly)
        flags |= platform::kOfnReadOnly;
    if (args.hideReadOnly)
        flags |= platform::kOfnHideReadOnly;
    const auto dialogFilter = DialogFilter(args.filter);
    const auto answer = platform::current().openFile(makeRequest(args, flags, dialogFilter));
    if (!finish(args, answer, dialogFilter, -1))
        return false;
    // A checked box sets readOnly; an unchecked one leaves the value it came in with.
    if (answer->flags & platform::kOfnReadOnly)
        args.readOnly = true;
    return true;
}

bool ShowSave(SaveArgs& args) {
    // The read-only box is always hidden in the save dialog.
    std::uint32_t flags = (args.flags & kCallerMask) | platform::kOfnHideReadOnly;
    if (args.overwritePrompt)
        flags |= platform::kOfnOverwritePrompt;
    const auto dialogFilter = DialogFilter(args.filter);
    const auto answer = platform::current().saveFile(makeRequest(args, flags, dialogFilter));
    return finish(args, answer, dialogFilter, 0);
}

std::string BrowseForFolder(std::intptr_t /*owner*/, std::string_view title) {
    const auto folder = platform::current().browseFolder(title);
    // A cancelled folder dialog gives empty text.
    return folder ? folder->string() : std::string();
}

} // namespace stadium::mdlCommonDialog
