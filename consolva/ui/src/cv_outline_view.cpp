/*
 * A tree view that works with visible row numbers and leaves arrow key moves to its owner. Up,
 * Down and Left are turned into a target row that steps over a spacer, and changeRowInOutline
 * reports it without touching the selection. A left click does select its row here, and
 * outlineAction follows on release.
 */
#include "consolva_ui/cv_outline_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace orv::consolva {

CustomOutlineView::CustomOutlineView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Counts by walking down the view, so children of a collapsed item are left out and the cost grows
// with the rows shown.
int CustomOutlineView::numberOfRows() const {
    int n = 0;
    if (!model()) {
        return 0;
    }
    for (QModelIndex i = model()->index(0, 0, rootIndex()); i.isValid(); i = indexBelow(i)) {
        ++n;
    }
    return n;
}

int CustomOutlineView::rowForIndex(const QModelIndex& index) const {
    if (!model() || !index.isValid()) {
        return -1;
    }
    // The walk below yields indexes of column 0, so an index from another column would never match
    // without this.
    const QModelIndex wanted = index.siblingAtColumn(0);
    int n = 0;
    for (QModelIndex i = model()->index(0, 0, rootIndex()); i.isValid(); i = indexBelow(i), ++n) {
        if (i == wanted) {
            return n;
        }
    }
    return -1;
}

// A row past the end runs off the walk and gives an invalid index, which isSpacerRow takes as not
// a spacer.
QModelIndex CustomOutlineView::indexForRow(int row) const {
    if (!model() || row < 0) {
        return {};
    }
    QModelIndex i = model()->index(0, 0, rootIndex());
    for (int n = 0; n < row && i.isValid(); ++n) {
        i = indexBelow(i);
    }
    return i;
}

bool CustomOutlineView::isSpacerRow(int row) const {
    const QModelIndex i = indexForRow(row);
    return i.isValid() &&
           i.data(kOutlineItemRole).toMap().value(QStringLiteral("space")).toString() ==
               QLatin1String("space");
}

QModelIndex CustomOutlineView::selectedIndex() const {
    if (!selectionModel()) {
        return {};
    }
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? QModelIndex() : rows.front();
}

// With a spacer at row 2, Down from 1 gives 3 and Up from 3 gives 1. With nothing selected the
// start is -1, so Down gives row 0 and Up gives nothing. One spacer at most is skipped. -1 means
// no target.
int CustomOutlineView::targetRowForKey(int key) const {
    const QModelIndex current = selectedIndex();
    const int selected = rowForIndex(current);
    int target = -1;
    switch (key) {
    case Qt::Key_Up:
        target = selected - 1;
        if (target >= 0 && isSpacerRow(target)) {
            target = selected - 2;
        }
        break;
    case Qt::Key_Down:
        target = selected + 1;
        if (isSpacerRow(target)) {
            target = selected + 2;
        }
        if (target >= numberOfRows()) {
            target = -1;
        }
        break;
    case Qt::Key_Left:
        // A top-level item has an invalid parent, which rowForIndex turns into -1.
        target = rowForIndex(current.parent());
        break;
    default:
        return -1;
    }
    return target < 0 ? -1 : target;
}

void CustomOutlineView::mousePressEvent(QMouseEvent* event) {
    // A click selects its row through the selection model, which may refuse
    // it; the click itself is still reported (clicked) on release.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && selectionModel()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    }
    QTreeView::mousePressEvent(event);
}

void CustomOutlineView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so clicked is emitted before outlineAction. The latter is sent
    // for any left release, on a row or not.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit outlineAction();
    }
}

void CustomOutlineView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left) {
        QTreeView::keyPressEvent(event);
        return;
    }
    const int target = targetRowForKey(key);
    if (target < 0) {
        event->ignore(); // nothing there: the key is not handled
        return;
    }
    event->accept();
    // The selection is not moved here; that is up to whoever receives the signal.
    emit changeRowInOutline(target);
}

} // namespace orv::consolva
