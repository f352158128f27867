// The management view's media table: one row per medium of the selected
// printer (the registry's filtered calibration dictionaries) with the
// loaded-medium mark, its name, its calibration state and date.
#pragma once

#include "consolva_ui/cv_row_table.h"

#include <QHash>

namespace orv::consolva {

// The status column's text of a medium; `commonName` fills the shared-
// calibration texts, which are left out (empty) without it.
QString calibrationStatusText(int statusValue, const QString& commonName);

class CalibrationTableModel : public RowTableModel {
public:
    enum Column { kLoadPaperColumn, kPaperKindColumn, kStatusColumn, kCalibrationDateColumn };

    explicit CalibrationTableModel(QObject* parent = nullptr);

    // The media type loaded in the printer (-1 for none known): its row is
    // marked in its first cell.
    void setLoadedMediaType(int type);
    // The names of the media whose calibration rows share, by media type,
    // for the status texts that name them; a type without a name leaves
    // those texts out.
    void setCommonMediaNames(const QHash<int, QString>& names);

protected:
    QVariant cell(const QVariantMap& medium, int column, int role) const override;

private:
    int loaded_ = -1;
    QHash<int, QString> commonNames_;
};

} // namespace orv::consolva
