// The printer outline's view: the up and down arrows step over spacer rows,
// the left arrow goes to the parent's row. The view does not select the row
// itself: it asks for it (changeRowInOutline), and the console decides,
// refusing while a device read runs.
#pragma once

#include <QTreeView>

namespace orv::consolva {

// The outline item (a registry outline dictionary) of a row.
inline constexpr int kOutlineItemRole = Qt::UserRole + 50;

class CustomOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit CustomOutlineView(QWidget* parent = nullptr);

    // Rows counted as shown, from 0 at the top (expanded children included).
    int numberOfRows() const;
    int rowForIndex(const QModelIndex& index) const;
    QModelIndex indexForRow(int row) const;
    bool isSpacerRow(int row) const;
    // The selected row's index (the selection, not the keyboard focus);
    // invalid when nothing is selected.
    QModelIndex selectedIndex() const;
    // The row an arrow key asks for from the selected row; -1 when none
    // (not an arrow handled here, or past either end).
    int targetRowForKey(int key) const;

signals:
    void changeRowInOutline(int row);
    // A click ended (on a row or not): the console applies the selection.
    void outlineAction();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace orv::consolva
