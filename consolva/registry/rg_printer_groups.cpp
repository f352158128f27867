// Printer groups and outline items, and the calibration-data questions of
// the views. Everything is built from copies taken under the registry lock;
// calibration-array changes are made under it.
#include "rg_printer_manager.h"

#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_string_utils.h"
#include "rg_keys.h"

#include <algorithm>

namespace orv::consolva {
namespace {

QVariantList calibrations(const QVariantMap& entry) {
    return entry.value(kPM_CalibrationInfoKey).toList();
}

// An entry without a loaded medium yields 0, which groupIndexOf takes as "nothing loaded".
int32_t loadedMediaType(const QVariantMap& entry) {
    return entry.value(kPM_LoadedMediaKey).toInt();
}

bool hasUnit(const QVariantMap& entry) {
    return entry.value(kPM_BasicInfoKey).toMap().value(kPM_PbUnitKey).toBool();
}

} // namespace

// Returns a copy of the first record in list order with this media type. The contains test matters
// for type 0: a record without a media type would also convert to 0 and match by accident.
std::optional<QVariantMap> QVCAPrinterManager::calibrationOfType(const QVariantMap& entry,
                                                                 int32_t type) {
    for (const QVariant& v : calibrations(entry)) {
        const QVariantMap c = v.toMap();
        if (c.contains(kPM_CiMediaTypeKey) && c.value(kPM_CiMediaTypeKey).toInt() == type) {
            return c;
        }
    }
    return std::nullopt;
}

std::optional<QString> QVCAPrinterManager::calibrationMediaName(const QVariantMap& entry,
                                                                int32_t type) {
    // The printer's own calibration list goes first, and the common record is consulted only when
    // the list has no record of this type. A list record that lacks a paper kind therefore ends in
    // nullopt, without falling back to the common one.
    std::optional<QVariantMap> c = calibrationOfType(entry, type);
    if (!c) {
        const QVariantMap common = entry.value(kPM_CommonCalibInfoKey).toMap();
        if (common.contains(kPM_CiMediaTypeKey) &&
            common.value(kPM_CiMediaTypeKey).toInt() == type) {
            c = common;
        }
    }
    if (!c || !c->contains(kPM_CiPaperKindKey)) {
        return std::nullopt;
    }
    return c->value(kPM_CiPaperKindKey).toString();
}

std::optional<QVariantMap> QVCAPrinterManager::calibrationOfGUID(const QVariantMap& entry,
                                                                 const QByteArray& guid) {
    // An empty GUID must not be searched for, because a record without a GUID also reads as an
    // empty byte array and would match.
    if (guid.isEmpty()) {
        return std::nullopt;
    }
    for (const QVariant& v : calibrations(entry)) {
        const QVariantMap c = v.toMap();
        if (c.value(kPM_CiMediaGUIDKey).toByteArray() == guid) {
            return c;
        }
    }
    return std::nullopt;
}

// Reduces a calibration record to one status code, and the order of the tests is the priority. No
// record gives 11, and the exec-GUID flag gives 10 whatever the other fields say. After that come
// calibrated records, then those with a non-zero calibration type, and last the ones where just
// the capabilities decide. leafPrinter and refreshLoadedMediaFlags store the code, and
// setDisplayIconName picks the icon from it.
int32_t QVCAPrinterManager::paperStatus(const QVariantMap& entry, const QByteArray& guid) {
    const auto c = calibrationOfGUID(entry, guid);
    if (!c) {
        return 11;
    }
    if (c->value(kPM_CiCchkExecGuidKey).toBool()) {
        return 10;
    }
    const int64_t dots = c->value(kPM_CiDotCountValueKey).toLongLong();
    // Splits on the dot count: 11 or more, exactly 0, or anything else. For a calibrated record 12
    // dots give 8, 0 dots give 2 and 5 dots give 3; a missing count reads as 0.
    const auto byDots = [dots](int32_t many, int32_t none, int32_t other) {
        return dots >= 11 ? many : dots == 0 ? none : other;
    };
    if (c->value(kPM_CiIsCalibratedKey).toBool()) {
        return byDots(8, 2, 3);
    }
    if (c->value(kPM_CiCalibTypeKey).toInt() != 0) {
        return byDots(9, 6, 7);
    }
    const bool canSP = c->value(kPM_CiCanSPCalibKey).toBool();
    const bool canMS = c->value(kPM_CiCanMSCalibKey).toBool();
    // With a unit either capability is enough for 1, otherwise 5. Without one only the MS flag
    // counts, so a record that has just the SP flag gives 4.
    if (hasUnit(entry)) {
        return (canSP || canMS) ? 1 : 5;
    }
    return canMS ? 0 : 4;
}

bool QVCAPrinterManager::isUserMedia(int32_t mediaType) {
    // Both ranges include their ends: 4000 and 12999 pass, 3999 and 13000 do not.
    return (mediaType >= 4000 && mediaType <= 12999) || (mediaType >= 65280 && mediaType <= 65535);
}

// Gives the printer's group index, or 0 for "do not group". The index comes from the settings by
// full printer name, but it counts only while a medium is loaded, the list state is kListStateRead
// and the record of the loaded medium is calibrated. A printer that loses any of these falls out
// of its group the next time the groups are built.
int32_t QVCAPrinterManager::groupIndexOf(const QVariantMap& entry,
                                         const app::ExternalParamManager& settings) {
    const int32_t k = settings.printerGroupIndexFromPrinterName(
        "Orvane " + entry.value(kPM_ModelNameKey).toString().toStdString());
    if (k == 0 || loadedMediaType(entry) == 0 ||
        entry.value(kPM_PrinterListStateKey, int(kListStateNotConnected)).toInt() !=
            kListStateRead) {
        return 0;
    }
    const auto c = calibrationOfType(entry, loadedMediaType(entry));
    return (c && c->value(kPM_CiIsCalibratedKey).toBool()) ? k : 0;
}

int32_t QVCAPrinterManager::groupIndex(const QString& id) const {
    const auto e = entry(id);
    return e ? groupIndexOf(*e, app::ExternalParamManager(services_.app)) : 0;
}

// An empty result covers an unknown printer, a loaded medium without a calibration record and a
// record without a GUID alike.
QByteArray QVCAPrinterManager::loadMediaGUID(const QString& id) const {
    const auto e = entry(id);
    if (!e) {
        return {};
    }
    const auto c = calibrationOfType(*e, loadedMediaType(*e));
    return c ? c->value(kPM_CiMediaGUIDKey).toByteArray() : QByteArray();
}

std::optional<QVariantMap>
QVCAPrinterManager::PrinterCalibrationInformationWithMediaType(int32_t type,
                                                               const QString& id) const {
    const auto e = entry(id);
    return e ? calibrationOfType(*e, type) : std::nullopt;
}

std::optional<QVariantMap>
QVCAPrinterManager::calibrationInformationOfTargetData(const QByteArray& guid,
                                                       const QString& id) const {
    const auto e = entry(id);
    return e ? calibrationOfGUID(*e, guid) : std::nullopt;
}

std::optional<QString> QVCAPrinterManager::calibrationMediaNameWithTypeEx(int32_t type,
                                                                          const QString& id) const {
    const auto e = entry(id);
    return e ? calibrationMediaName(*e, type) : std::nullopt;
}

// Unlike loadMediaGUID this keeps a missing GUID apart from an empty one: nullopt means the
// printer, the record or the field is absent.
std::optional<QByteArray> QVCAPrinterManager::mediaGuidDataWithTypeEx(int32_t type,
                                                                      const QString& id) const {
    const auto c = PrinterCalibrationInformationWithMediaType(type, id);
    if (!c || !c->contains(kPM_CiMediaGUIDKey)) {
        return std::nullopt;
    }
    return c->value(kPM_CiMediaGUIDKey).toByteArray();
}

int32_t QVCAPrinterManager::paperStatusWithGUID(const QByteArray& guid, const QString& id) const {
    const auto e = entry(id);
    return e ? paperStatus(*e, guid) : 11;
}

// Recomputes the two derived fields of each calibration record, its paper status and its loaded
// mark. It takes no lock itself, so callers that pass a live entry must already hold the registry
// lock. It has to run again whenever the list or the loaded medium changes, since both fields are
// stored, not worked out on reading.
void QVCAPrinterManager::refreshLoadedMediaFlags(QVariantMap* entry) {
    QVariantList list = calibrations(*entry);
    for (QVariant& v : list) {
        QVariantMap c = v.toMap();
        c.insert(kPM_CiTblStatusSortKey,
                 paperStatus(*entry, c.value(kPM_CiMediaGUIDKey).toByteArray()));
        // The mark is 0 for the loaded medium and 1 for the others, so reading it as a boolean
        // gives the reverse of what the key's name suggests.
        c.insert(kPM_CiIsLoadedKey,
                 c.value(kPM_CiMediaTypeKey).toInt() == loadedMediaType(*entry) ? 0 : 1);
        v = c;
    }
    // An entry without a calibration list stays without one; an empty list is not the same as an
    // absent one to code that tests for the key.
    if (entry->contains(kPM_CalibrationInfoKey)) {
        entry->insert(kPM_CalibrationInfoKey, list);
    }
}

void QVCAPrinterManager::updateLoadedMediaFlag(const QString& id) {
    std::lock_guard g(lock_);
    if (auto it = printers_.find(id); it != printers_.end()) {
        refreshLoadedMediaFlags(&*it);
    }
}

// Replaces, appends or removes the one record of the given type; nullopt removes. The record is
// stored as passed, so its own media type should equal the type argument, or later lookups by that
// type will miss it. The flag that tells whether all calibration data was read is left alone.
void QVCAPrinterManager::setPrinterCalibrationInformation(const std::optional<QVariantMap>& info,
                                                          int32_t type, const QString& id) {
    std::lock_guard g(lock_);
    auto it = printers_.find(id);
    if (it == printers_.end()) {
        return;
    }
    if (!it->contains(kPM_CalibrationInfoKey)) {
        if (info) {
            it->insert(kPM_CalibrationInfoKey, QVariantList{*info});
            refreshLoadedMediaFlags(&*it);
        }
        return;
    }
    QVariantList list = calibrations(*it);
    auto match = std::find_if(list.begin(), list.end(), [type](const QVariant& v) {
        const QVariantMap c = v.toMap();
        return c.contains(kPM_CiMediaTypeKey) && c.value(kPM_CiMediaTypeKey).toInt() == type;
    });
    if (match != list.end()) {
        if (info) {
            *match = *info;
        } else {
            list.erase(match);
        }
    } else if (info) {
        list.append(*info);
    } else {
        return;
    }
    it->insert(kPM_CalibrationInfoKey, list);
    // A new record arrives without valid derived fields and needs the refresh. A removal leaves
    // the fields of the remaining records as they were.
    if (info) {
        refreshLoadedMediaFlags(&*it);
    }
}

// Stores the filtered list beside the full one, as a copy. Later changes to the calibration list
// do not show in it until this runs again.
void QVCAPrinterManager::makeFilterdCalibrationInformations(const QString& id, int32_t filter) {
    std::lock_guard g(lock_);
    auto it = printers_.find(id);
    if (it == printers_.end()) {
        return;
    }
    QVariantList list = calibrations(*it);
    QVariantList kept;
    for (QVariant& v : list) {
        QVariantMap c = v.toMap();
        const bool calibrated = c.value(kPM_CiIsCalibratedKey).toBool();
        // The sort text is set before the panel test below, so records hidden from the panel get
        // it in the full list too. Uncalibrated ones get an empty string, whatever date they
        // carry.
        c.insert(kPM_CiCalibDateSortKey,
                 calibrated ? app::ResultDateString(c.value(kPM_CiCalibDateKey).toDateTime())
                            : QString());
        v = c;
        if (!c.value(kPM_CiIsShowPanelKey).toBool()) {
            continue;
        }
        // Filter 0 keeps calibrated records with a non-zero calibration type, 2 keeps user media,
        // and other values keep each record shown on the panel.
        const bool keep = filter == 0   ? calibrated && c.value(kPM_CiCalibTypeKey).toInt() != 0
                          : filter == 2 ? isUserMedia(c.value(kPM_CiMediaTypeKey).toInt())
                                        : true;
        if (keep) {
            kept.append(c);
        }
    }
    if (it->contains(kPM_CalibrationInfoKey)) {
        it->insert(kPM_CalibrationInfoKey, list);
    }
    it->insert(kPM_FilterCalibInfoKey, kept);
}

std::optional<QVariantList>
QVCAPrinterManager::FilteredCalibrationInformations(const QString& id) const {
    // nullopt means the printer is unknown or no filter has run for it; an empty list means the
    // filter ran and kept nothing.
    const QVariant v = printerInformationFromKey(kPM_FilterCalibInfoKey, id);
    return v.isValid() ? std::optional(v.toList()) : std::nullopt;
}

// Builds one outline row from an entry copy. With no record for the loaded medium the row ends at
// status 11 and carries no media name, tooltip, dot count or target date.
QVariantMap QVCAPrinterManager::leafPrinter(const QVariantMap& entry, bool standAlone) {
    QVariantMap row{
        {kPM_PrinterIdentifierKey, entry.value(kPM_PrinterIdentifierKey)},
        {kPM_OutlineIsStandAloneKey, standAlone},
        {kPM_PrinterListStateKey,
         entry.value(kPM_PrinterListStateKey, int(kListStateNotConnected))},
    };
    const auto c = calibrationOfType(entry, loadedMediaType(entry));
    if (!c) {
        row.insert(kPM_LoadMediaPaperStatusKey, 11);
        return row;
    }
    row.insert(kPM_LoadMediaPaperStatusKey,
               paperStatus(entry, c->value(kPM_CiMediaGUIDKey).toByteArray()));
    row.insert(kPM_LoadMediaNameKey, c->value(kPM_CiPaperKindKey).toString());
    row.insert(kPM_OutlineTooltipKey, c->value(kPM_CiPaperKindKey).toString());
    const auto common = calibrationMediaName(entry, c->value(kPM_CiCommonMediaTypeKey).toInt());
    // The contains test guards the lookup above, which searches for type 0 when the common media
    // type is missing and could find an unrelated name.
    row.insert(kPM_LoadMediaCommonNameKey,
               common && c->contains(kPM_CiCommonMediaTypeKey) ? *common : QString());
    row.insert(kPM_LoadMediaDotCountKey, c->value(kPM_CiDotCountValueKey));
    // The date is added only when there is one, because checkCalibrationTarget uses the presence
    // of the key to decide which rows to compare.
    if (c->contains(kPM_CiTargetCreateDateKey)) {
        row.insert(kPM_LoadMediaTargetDateKey, c->value(kPM_CiTargetCreateDateKey));
    }
    return row;
}

// Marks, within each group, which rows carry the newest target date. All rows sharing that date
// count as latest: of three rows dated day 1, day 2 and day 2, the first gets false and the other
// two true. Rows without a date get no mark at all. Items without children are skipped.
void QVCAPrinterManager::checkCalibrationTarget(QList<QVariantMap>* items) {
    const QString excludedTitle = app::localizedString(QStringLiteral("WID679"));
    for (QVariantMap& item : *items) {
        if (!item.contains(kPM_OutlineChildrenKey) ||
            item.value(kPM_OutlineParentKey).toString() == excludedTitle) {
            continue;
        }
        QVariantList children = item.value(kPM_OutlineChildrenKey).toList();
        QDateTime latest;
        for (const QVariant& v : children) {
            const QVariantMap c = v.toMap();
            if (c.contains(kPM_LoadMediaTargetDateKey)) {
                const QDateTime d = c.value(kPM_LoadMediaTargetDateKey).toDateTime();
                if (!latest.isValid() || d > latest) {
                    latest = d;
                }
            }
        }
        for (QVariant& v : children) {
            QVariantMap c = v.toMap();
            if (c.contains(kPM_LoadMediaTargetDateKey)) {
                c.insert(kPM_LoadMediaIsTargetLatestKey,
                         c.value(kPM_LoadMediaTargetDateKey).toDateTime() == latest);
                v = c;
            }
        }
        item.insert(kPM_OutlineChildrenKey, children);
    }
}

void QVCAPrinterManager::setDisplayIconName(QList<QVariantMap>* items,
                                            const QMap<QString, QVariantMap>& entries) {
    const auto setIcon = [&entries](QVariantMap* row) {
        bool warn = false;
        // A target older than the group's newest warns whatever its paper status. Rows without the
        // mark, and those that are latest, go by status: 0 to 7 and 10 warn, while 8, 9 and 11 do
        // not.
        if (row->contains(kPM_LoadMediaIsTargetLatestKey) &&
            !row->value(kPM_LoadMediaIsTargetLatestKey).toBool()) {
            warn = true;
        } else {
            const int32_t s = row->value(kPM_LoadMediaPaperStatusKey).toInt();
            warn = (s >= 0 && s <= 7) || s == 10;
        }
        // The row does not carry the unit flag, so it is looked up in the entries by identifier.
        // An identifier not found there counts as having no unit.
        const bool unit = hasUnit(entries.value(row->value(kPM_PrinterIdentifierKey).toString()));
        const char* icon = unit ? (warn ? "SPWarning.png" : "SP.png")
                                : (warn ? "PaperCalibration.png" : "PaperEmpty.png");
        row->insert(kPM_OutlineIconNameKey, QString::fromLatin1(icon));
    };
    for (QVariantMap& item : *items) {
        // Group headers and space rows have no identifier and so get no icon; the children of a
        // group are handled below.
        if (item.contains(kPM_PrinterIdentifierKey)) {
            setIcon(&item);
        }
        if (item.contains(kPM_OutlineChildrenKey)) {
            QVariantList children = item.value(kPM_OutlineChildrenKey).toList();
            for (QVariant& v : children) {
                QVariantMap c = v.toMap();
                setIcon(&c);
                v = c;
            }
            item.insert(kPM_OutlineChildrenKey, children);
        }
    }
}

// The flat list: one stand-alone row for each printer, without grouping.
QList<QVariantMap> QVCAPrinterManager::startupPrinters() const {
    const QMap<QString, QVariantMap> entries = snapshot();
    QList<QVariantMap> items;
    for (const auto& e : sortedSnapshot()) {
        items.append(leafPrinter(e, true));
    }
    checkCalibrationTarget(&items);
    setDisplayIconName(&items, entries);
    return items;
}

// Takes the first printer left in name order and gathers later ones with the same non-zero group
// index and the same loaded-media GUID. With A, B and C, where only A and C match, the result is a
// group holding A and C, a space row, then B. Stand-alone printers always follow the groups, even
// when their names sort earlier.
QList<QVariantMap> QVCAPrinterManager::groupPrinters() const {
    // One copy under the lock; the sort and the rows come from it alone.
    const QMap<QString, QVariantMap> entries = snapshot();
    QList<QVariantMap> pending = entries.values();
    // Printers with equal display names keep the map's order by identifier, so the outline does
    // not shuffle between calls.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const QVariantMap& a, const QVariantMap& b) {
                         return a.value(kPM_DisplayUINameKey).toString() <
                                b.value(kPM_DisplayUINameKey).toString();
                     });
    const app::ExternalParamManager settings(services_.app);
    const auto guidOf = [](const QVariantMap& e) {
        const auto c = calibrationOfType(e, loadedMediaType(e));
        return c ? c->value(kPM_CiMediaGUIDKey).toByteArray() : QByteArray();
    };

    QList<QVariantMap> items;
    QList<QVariantMap> standAlone;
    int group = 1;
    while (!pending.isEmpty()) {
        const QVariantMap x = pending.takeFirst();
        const int32_t k = groupIndexOf(x, settings);
        QList<QVariantMap> members;
        // Index 0 must not be compared with others, or all ungroupable printers with equal GUIDs
        // would be joined into one group.
        if (k != 0) {
            const QByteArray guid = guidOf(x);
            for (auto it = pending.begin(); it != pending.end();) {
                if (groupIndexOf(*it, settings) == k && guidOf(*it) == guid) {
                    members.append(*it);
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // A group needs at least two printers. One without a partner is set aside and does not use
        // up a group number, so the numbers in the titles have no gaps.
        if (members.isEmpty()) {
            standAlone.append(leafPrinter(x, true));
            continue;
        }
        QVariantList children{leafPrinter(x, false)};
        for (const auto& m : members) {
            children.append(leafPrinter(m, false));
        }
        const auto c = calibrationOfType(x, loadedMediaType(x));
        items.append(QVariantMap{
            {kPM_OutlineParentKey, formatLocalized("WID675", {QString::number(group)})},
            {kPM_OutlineTooltipKey, c ? c->value(kPM_CiPaperKindKey).toString() : QString()},
            {kPM_OutlineChildrenKey, children},
        });
        items.append(QVariantMap{{kPM_OutlineSpaceKey, QStringLiteral("space")}});
        ++group;
    }
    // Each group was followed by a space row. The last one is kept only when stand-alone rows come
    // after it, as a divider.
    if (standAlone.isEmpty()) {
        if (!items.isEmpty()) {
            items.removeLast(); // no space row ends the list
        }
    } else {
        items += standAlone;
    }
    // The order matters: the icons read the latest-target marks that this call sets.
    checkCalibrationTarget(&items);
    setDisplayIconName(&items, entries);
    return items;
}

} // namespace orv::consolva
