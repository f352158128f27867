// The rows of the task selection page's two tables: the favourites (one
// column "taskname", the new-task entry pinned to row 0 through every sort)
// and the printer's history ("date" and "papertype"). The model holds the
// list itself, so a row number is the list's index in every order.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariantMap>

namespace orv::wizard {

class TaskListModel : public QAbstractTableModel {
public:
    enum class Kind { Favorites, History };

    explicit TaskListModel(Kind kind, QObject* parent = nullptr);

    // Replaces the rows (a reset).
    void setTasks(const QList<QVariantMap>& tasks);
    const QList<QVariantMap>& tasks() const { return tasks_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display texts; the column identifier ("taskname", "date",
    // "papertype") under Qt::UserRole of the header.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Reorders the list itself (stable); the favourites' row 0 stays first.
    // Persistent indexes, and so the view's selection, follow their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    bool lessThan(const QVariantMap& a, const QVariantMap& b, int column) const;

    Kind kind_;
    QList<QVariantMap> tasks_;
};

} // namespace orv::wizard
