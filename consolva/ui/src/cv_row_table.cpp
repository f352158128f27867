#include "consolva_ui/cv_row_table.h"

#include "ac_localized.h"

#include <QHeaderView>
#include <QTableView>

namespace orv::consolva {

RowTableModel::RowTableModel(const TableColumn* columns, int count, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns), count_(count) {}

void RowTableModel::setRows(const QList<QVariantMap>& rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int RowTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int RowTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

QVariant RowTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= count_) {
        return {};
    }
    const QVariantMap& row = rows_[index.row()];
    if (role == kSortValueRole) {
        return row.value(QLatin1String(columns_[index.column()].sortKey));
    }
    return cell(row, index.column(), role);
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= count_) {
        return {};
    }
    const TableColumn& c = columns_[section];
    if (role == Qt::DisplayRole) {
        return c.header ? app::localizedString(QLatin1String(c.header)) : QString();
    }
    if (role == Qt::UserRole) {
        return QString::fromLatin1(c.id);
    }
    return {};
}

Qt::ItemFlags RowTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void RowTableModel::columnChanged(int column) {
    if (!rows_.isEmpty()) {
        emit dataChanged(index(0, column), index(int(rows_.size()) - 1, column));
    }
}

namespace {

// The kinds of sort value in their order: missing, a number (a Boolean too),
// anything else. Numbers of different types compare by value, so they must
// not be told apart by type as the other kinds are.
int kindOf(const QVariant& v) {
    if (!v.isValid()) {
        return 0;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return 1;
    default:
        return 2;
    }
}

} // namespace

bool sortsBefore(const QVariant& a, const QVariant& b) {
    // A value that compares with nothing taken as equal to everything would
    // break the order of the rest (a sort may then place any row anywhere):
    // kinds come in a fixed order, and values of types that do not compare
    // are grouped by type.
    const int kind = kindOf(a);
    if (kind != kindOf(b)) {
        return kind < kindOf(b);
    }
    if (kind == 0) {
        return false;
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Unordered) {
        return a.typeId() < b.typeId();
    }
    return order == QPartialOrdering::Less;
}

RowSortProxy::RowSortProxy(RowTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
    setSourceModel(source);
    setSortRole(RowTableModel::kSortValueRole);
}

QVariantMap RowSortProxy::rowAt(int row) const {
    const QModelIndex shown = mapToSource(index(row, 0));
    return shown.isValid() ? source_->rows().value(shown.row()) : QVariantMap();
}

QList<QVariantMap> RowSortProxy::rowsShown() const {
    QList<QVariantMap> rows;
    for (int r = 0; r < rowCount(); ++r) {
        rows << rowAt(r);
    }
    return rows;
}

bool RowSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return sortsBefore(left.data(sortRole()), right.data(sortRole()));
}

void setUpListTable(QTableView* table, RowSortProxy* proxy) {
    table->setModel(proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSectionsClickable(true);
    for (int c = 0; c < proxy->rowModel()->columnCount(); ++c) {
        table->setColumnWidth(c, proxy->rowModel()->column(c).width);
    }
}

} // namespace orv::consolva
