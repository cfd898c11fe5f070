// Column widths of the file dialogs' detail view, fitted to the folder shown, and tooltips for
// what still does not fit.
#include "platform/qt/FileDialogColumns.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>

namespace platform {

namespace {

// The detail view's columns.
constexpr int kName = 0, kSize = 1, kType = 2, kDate = 3;

/// The view's item painter, which also shows the whole text of a cut cell as its tooltip.
class WholeTextTips final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty() && sizeHint(option, index).width() > option.rect.width()) {
                QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

/// Fits the columns whenever entries, their details or the view's width change.
class ColumnFitter final : public QObject {
public:
    ColumnFitter(QFileDialog& dialog, QTreeView& view)
        : QObject(&dialog), m_dialog(dialog), m_view(view) {
        m_view.setItemDelegate(new WholeTextTips(&m_view));
        QHeaderView* header = m_view.header();
        // The widths are ours: the name takes what the others leave.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setSectionResizeMode(kName, QHeaderView::Stretch);
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &ColumnFitter::fit);
        // The names come first and their sizes, types and dates later, in batches: one fit
        // after each batch, and the dialog grows only for what the entries need.
        const auto entriesChanged = [this] {
            m_mayGrow = true;
            m_timer.start();
        };
        QAbstractItemModel* model = m_view.model();
        connect(model, &QAbstractItemModel::rowsInserted, this, entriesChanged);
        connect(model, &QAbstractItemModel::dataChanged, this, entriesChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, entriesChanged);
        connect(model, &QAbstractItemModel::modelReset, this, entriesChanged);
        connect(&dialog, &QFileDialog::directoryEntered, this, entriesChanged);
        m_view.viewport()->installEventFilter(this);
        m_dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_dialog && event->type() == QEvent::Show)
            m_mayGrow = true;
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            m_timer.start();
        return false;
    }

private:
    int wanted(int column) const {
        const QHeaderView* header = m_view.header();
        if (column >= header->count() || m_view.isColumnHidden(column))
            return 0;
        // The tree view keeps its override protected; the item view's is public.
        const QAbstractItemView& items = m_view;
        return std::max(items.sizeHintForColumn(column), header->sectionSizeHint(column));
    }

    void fit() {
        if (!m_view.isVisible())
            return;
        const int name = wanted(kName), size = wanted(kSize), type = wanted(kType),
                  date = wanted(kDate);
        const int needed = name + size + type + date;
        if (m_mayGrow && needed > m_grownFor && needed > m_view.viewport()->width()) {
            m_grownFor = needed;
            grow(needed - m_view.viewport()->width());
        }
        m_mayGrow = false;
        // Sizes and dates keep their whole width. Where the room is short the type gives way
        // first, down to a fifth of the room (never below its heading), then the name, which
        // takes whatever is left.
        const int room = m_view.viewport()->width();
        int typeWidth = type;
        if (needed > room) {
            const int least =
                std::min(type, std::max(m_view.header()->sectionSizeHint(kType), room / 5));
            typeWidth = std::max(least, room - name - size - date);
        }
        QHeaderView* header = m_view.header();
        header->resizeSection(kSize, size);
        header->resizeSection(kType, typeWidth);
        header->resizeSection(kDate, date);
    }

    /// Widens the dialog by `extra` pixels, as far as the screen allows: by as much on either
    /// side, then moved only as far as it must be to lie on the screen.
    void grow(int extra) {
        const QScreen* screen = m_dialog.screen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QRect frame = m_dialog.frameGeometry();
        const int border = frame.width() - m_dialog.width();
        const int width = std::min(m_dialog.width() + extra, area.width() - border);
        if (width <= m_dialog.width())
            return;
        const int left = std::clamp(frame.left() - (width - m_dialog.width()) / 2, area.left(),
                                    area.right() + 1 - (width + border));
        m_dialog.resize(width, m_dialog.height());
        // A window's position is that of its frame.
        m_dialog.move(left, frame.top());
    }

    QFileDialog& m_dialog;
    QTreeView& m_view;
    QTimer m_timer;
    bool m_mayGrow = false;
    int m_grownFor = 0; // the widths the dialog last grew for
};

} // namespace

void fitColumnsToValues(QFileDialog& dialog) {
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        new ColumnFitter(dialog, *view);
}

} // namespace platform
