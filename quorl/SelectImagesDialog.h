// "Select images": the FSH entries in a sorted list, at most a given number selected.
#pragma once

#include "quorl/SelectImages.h"

#include <QDialog>
#include <vector>

class QLabel;
class QListWidget;

namespace quorl {

/// The picker of the FSH tools: list 1040 (names sorted ignoring case, extended selection),
/// caption line 1041, OK 1 and Cancel 2.
class SelectImagesDialog : public QDialog {
    Q_OBJECT
public:
    /// Fills the list from the selection's names and selects the opening choice.
    explicit SelectImagesDialog(ImageSelection& selection, QWidget* parent = nullptr);

    /// Runs the dialog modally as a window of `owner` (the window that asked); on OK the
    /// selection's flags and count hold the choice.
    static bool Run(ImageSelection& selection, QWidget* owner);

private:
    void OnSelchangeList();
    void OnOK();

    ImageSelection& m_selection;
    std::vector<int> m_order;
    QListWidget* m_list = nullptr;
    QLabel* m_caption = nullptr;
    bool m_limiting = false;
};

} // namespace quorl
