/*
 * Turns calibration records, one map per medium, into the cells of a table. Texts and the
 * loaded-paper mark are worked out in cell each time they are asked for; the loaded media type and
 * the names of common media are kept beside the rows, so changing either refreshes one column and
 * leaves the rows alone.
 */
#include "consolva_ui/cv_calibration_table.h"

#include "consolva_ui/cv_view_support.h"
#include "registry/rg_keys.h"

namespace orv::consolva {
namespace {

// The order must match the column constants used in cell and columnChanged.
constexpr TableColumn kColumns[] = {
    {"loadpaper", nullptr, 20, kPM_CiIsLoadedKey},
    {"paperkind", "WID136", 150, kPM_CiPaperKindKey},
    {"status", "WID026", 160, kPM_CiTblStatusSortKey},
    {"calibrationdate", "WID139", 240, kPM_CiCalibDateSortKey},
};

} // namespace

QString calibrationStatusText(int statusValue, const QString& commonName) {
    // Several values share a sentence: 2 and 10 both give "WID672". An unknown value gives an
    // empty text.
    switch (statusValue) {
    case 0:
    case 1:
        return widText("WID659");
    case 2:
    case 10:
        return widText("WID672");
    case 3:
        return widText("WID671");
    case 4:
    case 5:
        return widText("WID658");
    case 6:
    case 7:
    case 9:
        // Which medium's calibration it shares is the sentence's point.
        return commonName.isEmpty() ? QString() : formattedText("WID670", commonName);
    case 8:
        return widText("WID673");
    default:
        return {};
    }
}

CalibrationTableModel::CalibrationTableModel(QObject* parent)
    : RowTableModel(kColumns, int(std::size(kColumns)), parent) {}

void CalibrationTableModel::setLoadedMediaType(int type) {
    // The whole column is refreshed because two rows can change: the one losing the mark and the
    // one gaining it.
    if (type != loaded_) {
        loaded_ = type;
        columnChanged(kLoadPaperColumn);
    }
}

void CalibrationTableModel::setCommonMediaNames(const QHash<int, QString>& names) {
    commonNames_ = names;
    columnChanged(kStatusColumn);
}

QVariant CalibrationTableModel::cell(const QVariantMap& medium, int column, int role) const {
    // Rows without the mark, and roles other than these two, get an invalid value, so the column
    // stays blank.
    if (column == kLoadPaperColumn) {
        const bool current = medium.value(kPM_CiMediaTypeKey).toInt() == loaded_;
        if (role == Qt::DecorationRole && current) {
            return currentPaperIcon();
        }
        if (role == kCurrentPaperRole && current) {
            return true;
        }
        return {};
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (column) {
    case kPaperKindColumn:
        return medium.value(kPM_CiPaperKindKey).toString();
    case kStatusColumn: {
        // A type missing from commonNames_ gives an empty name, which leaves the cell blank for
        // statuses 6, 7 and 9.
        const int commonType = medium.value(kPM_CiCommonMediaTypeKey).toInt();
        return calibrationStatusText(medium.value(kPM_CiTblStatusSortKey).toInt(),
                                     commonNames_.value(commonType));
    }
    case kCalibrationDateColumn:
        // The flag decides, not the date: an uncalibrated medium shows nothing even if its map
        // holds a date.
        return medium.value(kPM_CiIsCalibratedKey).toBool()
                   ? dateText(medium.value(kPM_CiCalibDateKey))
                   : QString();
    default:
        return {};
    }
}

} // namespace orv::consolva
