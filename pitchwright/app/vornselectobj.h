// vornselectobj: the "OIF Objects" window, the list of parts that the previews show.
#pragma once

#include <QMdiSubWindow>
#include <functional>

class QListWidget;

namespace pitchwright {

/// A workspace child holding the multi-selection list `objectbox`: entry i is part i, a
/// selected entry a part the previews show. The list fills the window.
class vornselectobj final : public QMdiSubWindow {
    Q_OBJECT
public:
    /// onClick runs when a click changes the selection while selectionReady is true;
    /// onContextMenu pops the main window's "Objects Select" menu at a global position.
    vornselectobj(std::function<void()> onClick, std::function<void(const QPoint&)> onContextMenu);

    QListWidget* objectbox() const { return m_objectbox; }
    /// Number of selected entries.
    int selectedCount() const;
    /// False while the main window refills or re-selects the list: its changes then refresh
    /// no preview.
    bool selectionReady = true;

protected:
    /// Closing unloads the window: it is hidden and comes back empty, as a new one would.
    void closeEvent(QCloseEvent* event) override;

private:
    QListWidget* m_objectbox;
    std::function<void()> m_onClick;
};

} // namespace pitchwright
