// The measurement view's tables of stored tasks: the printer's history runs
// and its model's favourites, each row a task dictionary of the task store.
#pragma once

#include "consolva_ui/cv_row_table.h"

namespace orv::consolva {

// The history table: the loaded-paper mark, paper, width, result, start,
// time spent and name of each run. The result cell of a failed run says why
// in its tool tip.
class HistoryTableModel : public RowTableModel {
public:
    enum Column {
        kLoadPaperColumn,
        kPaperTypeColumn,
        kPaperWidthColumn,
        kStatusColumn,
        kStartingTimeColumn,
        kSpendingTimeColumn,
        kTaskNameColumn,
    };

    explicit HistoryTableModel(QObject* parent = nullptr);

    // The media type loaded in the printer (-1 for none known): a run on
    // that paper (kT_PaperTypeId, 16-bit) is marked in its first cell.
    void setLoadedPaperType(int type);

protected:
    QVariant cell(const QVariantMap& task, int column, int role) const override;

private:
    int loaded_ = -1;
};

// The favourite table: one column, the favourite's name.
class FavoriteTableModel : public RowTableModel {
public:
    explicit FavoriteTableModel(QObject* parent = nullptr);

protected:
    QVariant cell(const QVariantMap& task, int column, int role) const override;
};

} // namespace orv::consolva
