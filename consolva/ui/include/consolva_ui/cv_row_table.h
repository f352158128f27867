// The console's tables of dictionaries (media, history runs, favourites): a
// model of rows over a table of columns, the proxy that sorts it by each
// column's key, and the read-only views over them.
//
// A model keeps its rows in the order given; the views show them through a
// RowSortProxy, so a row of the view is a row of the proxy and the rows in
// display order are the proxy's.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QVariantMap>

class QTableView;

namespace orv::consolva {

// One column of a view's table: identifier, header key (none: no title),
// width in points and the row key it sorts by.
struct TableColumn {
    const char* id;
    const char* header;
    int width;
    const char* sortKey;
};

// Rows of dictionaries shown in the columns of a table. The header shows the
// columns' titles, their identifiers under Qt::UserRole. Cells are
// selectable, never editable.
class RowTableModel : public QAbstractTableModel {
public:
    // A cell's sort value: the row's value under its column's sort key, as
    // stored; invalid when the row lacks the key.
    static constexpr int kSortValueRole = Qt::UserRole + 8;

    RowTableModel(const TableColumn* columns, int count, QObject* parent);

    // Replaces the rows (a reset: the views' selections end).
    void setRows(const QList<QVariantMap>& rows);
    // The rows in the order given.
    const QList<QVariantMap>& rows() const { return rows_; }
    const TableColumn& column(int column) const { return columns_[column]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    // What `row` shows in `column` under `role` (never kSortValueRole).
    virtual QVariant cell(const QVariantMap& row, int column, int role) const = 0;
    // Every row's cell in `column` reads anew.
    void columnChanged(int column);

private:
    const TableColumn* columns_;
    int count_;
    QList<QVariantMap> rows_;
};

// Whether sort value `a` comes before `b` in ascending order: a missing
// value before every number, numbers before every other value; values of one
// type in their own order (numbers by value, dates by time, texts character
// by character), values of types that do not compare grouped by type. A
// strict order over every value, so a stable sort places each row.
bool sortsBefore(const QVariant& a, const QVariant& b);

// Sorts a RowTableModel by its columns' sort values (sortsBefore). A sort is
// stable: rows equal in the new column keep the order they were shown in, so
// sorting by one column and then another orders by the second, then the
// first. Sorting by column -1 gives back the model's own order.
class RowSortProxy : public QSortFilterProxyModel {
public:
    explicit RowSortProxy(RowTableModel* source, QObject* parent = nullptr);

    RowTableModel* rowModel() const { return source_; }
    // The row shown at `row`; empty outside the table.
    QVariantMap rowAt(int row) const;
    // Every row in display order.
    QList<QVariantMap> rowsShown() const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    RowTableModel* source_;
};

// Makes `table` a read-only view of whole-row selection over `proxy`: no row
// numbers, the last column stretched, the columns as wide as the model's
// columns say, and a header that shows the sort and can be clicked (the view
// decides what a click sorts).
void setUpListTable(QTableView* table, RowSortProxy* proxy);

} // namespace orv::consolva
