/*
 * Serves two flat tables from one list of task maps, with the kind chosen at construction deciding
 * columns, texts and sort keys. sort reorders the list itself and then moves the persistent
 * indexes along, so that other code can use a view's row directly as an index into tasks().
 */
#include "wz_task_list_model.h"

#include "ac_localized.h"
#include "tsm_task_row.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>

namespace orv::wizard {
namespace {

const QString kName = QStringLiteral("kT_TaskName");
const QString kStart = QStringLiteral("kT_TaskStartDate");
const QString kPaper = QStringLiteral("kT_PaperTypeStr");

struct Column {
    const char* id;
    const char* headerKey;
};
constexpr Column kFavoriteColumns[] = {{"taskname", "WID220"}};
constexpr Column kHistoryColumns[] = {{"date", "WID120"}, {"papertype", "WID136"}};

} // namespace

TaskListModel::TaskListModel(Kind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind) {}

void TaskListModel::setTasks(const QList<QVariantMap>& tasks) {
    beginResetModel();
    tasks_ = tasks;
    endResetModel();
}

int TaskListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : int(tasks_.size());
}

int TaskListModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return kind_ == Kind::Favorites ? int(std::size(kFavoriteColumns))
                                    : int(std::size(kHistoryColumns));
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= tasks_.size()) {
        return {};
    }
    const QVariantMap& task = tasks_[index.row()];
    // A run that failed is marked where its row starts, and says why.
    if (kind_ == Kind::History && index.column() == 0 &&
        (role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
        return tasksummary::failedRunMark(task, role);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (kind_ == Kind::Favorites) {
        // Row 0 is the new-task entry; any other nameless task is a stored one.
        if (index.row() == 0 && task.value(kName).toString().isEmpty()) {
            return app::localizedString("WID169");
        }
        return tasksummary::taskNameText(task);
    }
    if (index.column() == 0) {
        return tasksummary::runDateText(task);
    }
    return task.value(kPaper).toString();
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The section is checked against this kind's column count, since it indexes the column table
    // below.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const Column& c =
        kind_ == Kind::Favorites ? kFavoriteColumns[section] : kHistoryColumns[section];
    if (role == Qt::DisplayRole) {
        return app::localizedString(c.headerKey);
    }
    if (role == Qt::UserRole) {
        return QString::fromLatin1(c.id);
    }
    return {};
}

bool TaskListModel::lessThan(const QVariantMap& a, const QVariantMap& b, int column) const {
    if (kind_ == Kind::Favorites) {
        return a.value(kName).toString().localeAwareCompare(b.value(kName).toString()) < 0;
    }
    if (column == 0) {
        // Compares the stored start times and not the texts shown, so the order does not depend on
        // the date format.
        return a.value(kStart).toDateTime() < b.value(kStart).toDateTime();
    }
    return a.value(kPaper).toString().localeAwareCompare(b.value(kPaper).toString()) < 0;
}

void TaskListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Keeps the new-task entry out of the sort. The test for an empty list matters: begin() + 1
    // would otherwise lie past the end.
    const int pinned = (kind_ == Kind::Favorites && !tasks_.isEmpty()) ? 1 : 0;
    std::vector<int> perm(tasks_.size());
    std::iota(perm.begin(), perm.end(), 0);
    // Descending order swaps the operands and does not reverse the result, so equal rows keep
    // their order in both directions.
    std::stable_sort(perm.begin() + pinned, perm.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? lessThan(tasks_[a], tasks_[b], column)
                                           : lessThan(tasks_[b], tasks_[a], column);
    });
    QList<QVariantMap> sorted;
    std::vector<int> newRowOf(tasks_.size());
    for (size_t i = 0; i < perm.size(); ++i) {
        sorted.append(tasks_[perm[i]]);
        // perm maps new rows to old ones, and this builds the inverse. With perm {0, 3, 1, 2} old
        // row 3 moves to row 1, so newRowOf is {0, 2, 3, 1}.
        newRowOf[perm[i]] = int(i);
    }
    tasks_ = sorted;
    // Read after layoutAboutToBeChanged, because views may make further persistent indexes in
    // answer to that signal.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& i : before) {
        after.append(index(newRowOf[i.row()], i.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace orv::wizard
