// The object selection window.
#include "pitchwright/app/vornselectobj.h"

#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QListWidget>

namespace pitchwright {

vornselectobj::vornselectobj(std::function<void()> onClick,
                             std::function<void(const QPoint&)> onContextMenu)
    : m_objectbox(new QListWidget), m_onClick(std::move(onClick)) {
    setObjectName(QStringLiteral("vornselectobj"));
    setWindowTitle(QStringLiteral("OIF Objects"));
    // The narrow list keeps its whole title beside one close button.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    m_objectbox->setObjectName(QStringLiteral("objectbox"));
    m_objectbox->setAccessibleName(QStringLiteral("OIF Objects"));
    // A click toggles an entry; several or none may be selected.
    m_objectbox->setSelectionMode(QAbstractItemView::MultiSelection);
    m_objectbox->setContextMenuPolicy(Qt::CustomContextMenu);
    m_objectbox->setUniformItemSizes(true);
    setWidget(m_objectbox);
    connect(m_objectbox, &QListWidget::itemSelectionChanged, this, [this] {
        if (selectionReady && m_onClick)
            m_onClick();
    });
    connect(m_objectbox, &QWidget::customContextMenuRequested, this,
            [this, onContextMenu](const QPoint& at) {
                if (onContextMenu)
                    onContextMenu(m_objectbox->viewport()->mapToGlobal(at));
            });
}

void vornselectobj::closeEvent(QCloseEvent* event) {
    selectionReady = false;
    m_objectbox->clear();
    selectionReady = true;
    // Only the window goes. The workspace's own close would close the list inside it too, and
    // a list closed so stays hidden when the window is shown again: the refilled entries
    // would not show.
    event->ignore();
    hide();
}

int vornselectobj::selectedCount() const {
    return static_cast<int>(m_objectbox->selectionModel()->selectedIndexes().size());
}

} // namespace pitchwright
