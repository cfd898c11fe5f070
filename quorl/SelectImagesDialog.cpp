// "Select images".
#include "quorl/SelectImagesDialog.h"

#include "platform/qt/DialogLook.h"
#include "platform/qt/QtPlatform.h"
#include "quorl/dialog_units.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace quorl {

SelectImagesDialog::SelectImagesDialog(ImageSelection& selection, QWidget* parent)
    : QDialog(parent), m_selection(selection), m_order(ImageListOrder(selection.entryNames)) {
    setObjectName(QStringLiteral("SelectImagesDialog"));
    setWindowTitle(QStringLiteral("Select images"));
    setFixedSize(dialogUnits(112, 159).size());
    // This sample text stays when the selection has no caption format; otherwise OnSelchangeList
    // replaces it.
    m_caption = new QLabel(QStringLiteral("999 of 1111 images selected to use in ravfile"), this);
    m_caption->setObjectName(QStringLiteral("1041"));
    m_caption->setGeometry(dialogUnits(4, 3, 103, 17));
    m_caption->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1040"));
    m_list->setGeometry(dialogUnits(2, 23, 108, 116));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAccessibleName(QStringLiteral("Images"));
    m_caption->setBuddy(m_list);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(dialogUnits(3, 141, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(dialogUnits(58, 141, 50, 14));
    cancel->setAutoDefault(false);
    platform::growToCaptions(this);
    connect(ok, &QPushButton::clicked, this, &SelectImagesDialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The list keeps the entry's directory index with each name.
    for (const int index : m_order) {
        // Rows follow m_order, so row r shows entry m_order[r]; OnOK relies on that mapping rather
        // than on the stored index.
        auto* item = new QListWidgetItem(
            platform::shownText(selection.entryNames[static_cast<std::size_t>(index)]), m_list);
        item->setData(Qt::UserRole, index);
    }
    // The opening choice is applied before the selection signal is connected, so the limit is not
    // run row by row while filling.
    const auto opening = OpeningImageSelection(m_order.size(), selection.maximum);
    for (std::size_t row = 0; row < opening.size(); ++row)
        m_list->item(static_cast<int>(row))->setSelected(opening[row]);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SelectImagesDialog::OnSelchangeList);
    // One explicit call then applies the limit and sets the caption for the opening state.
    OnSelchangeList();
}

void SelectImagesDialog::OnSelchangeList() {
    // Setting selections below emits itemSelectionChanged again; this flag stops that re-entry.
    if (m_limiting)
        return;
    std::vector<bool> selected(static_cast<std::size_t>(m_list->count()));
    for (int row = 0; row < m_list->count(); ++row)
        selected[static_cast<std::size_t>(row)] = m_list->item(row)->isSelected();
    // currentRow is the focused row, which the limit drops first; it is -1 when no row is current,
    // and then only rows from the top are dropped.
    const int count = LimitImageSelection(selected, m_list->currentRow(), m_selection.maximum);
    m_limiting = true;
    for (int row = 0; row < m_list->count(); ++row) {
        // Only rows whose state differs are touched, keeping the signals this causes to a minimum.
        if (m_list->item(row)->isSelected() != selected[static_cast<std::size_t>(row)])
            m_list->item(row)->setSelected(selected[static_cast<std::size_t>(row)]);
    }
    m_limiting = false;
    if (m_selection.captionFormat)
        m_caption->setText(QString::fromStdString(
            ImageSelectionCaption(m_selection.captionFormat, count, m_selection.maximum)));
}

void SelectImagesDialog::OnOK() {
    // Sized by m_order, which has one entry per list row.
    std::vector<bool> selected(m_order.size());
    for (int row = 0; row < m_list->count(); ++row)
        selected[static_cast<std::size_t>(row)] = m_list->item(row)->isSelected();
    // The shared selection's flags and count are filled only on OK; Cancel leaves them as given.
    ChooseImageRows(m_selection, m_order, selected);
    accept();
}

bool SelectImagesDialog::Run(ImageSelection& selection, QWidget* owner) {
    // Owned by the window that asked: it opens centred on it and stays in front of it. That
    // window, not the active one: just after another dialog closed no window may be active.
    SelectImagesDialog dialog(selection, owner);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace quorl
