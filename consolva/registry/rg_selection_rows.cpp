// The rows of the printer selection panel: found printers compared with the
// managed ones (add), system-installed printers kept at an import, and the
// managed printers themselves (delete).
#include "rg_keys.h"
#include "rg_printer_manager.h"

#include "ac_localized.h"

#include <algorithm>

namespace orv::consolva {
namespace {

// A missing type key reads as an empty string. The test serves found records, managed entries and
// finished rows alike, because all of them hold the connection type under the same key.
bool isType(const QVariantMap& row, const char* type) {
    return row.value(kPM_ConnectionTypeKey).toString() == QLatin1String(type);
}

// The connection as the panel shows it; empty for an unknown type.
QString connectionText(const QVariantMap& row) {
    const QString address = row.value(kPM_ConnectionAddressKey).toString();
    if (isType(row, kPM_ConTypeNameSystem)) {
        return app::localizedString(QStringLiteral("WID725"));
    }
    if (isType(row, kPM_ConTypeNameIPv4)) {
        return formatLocalized("WID727", {address});
    }
    if (isType(row, kPM_ConTypeNameIPv6)) {
        return formatLocalized("WID728", {address});
    }
    if (isType(row, kPM_ConTypeNameBonjour)) {
        return formatLocalized("WID729", {address});
    }
    if (isType(row, kPM_ConTypeNameUSB)) {
        return app::localizedString(QStringLiteral("WID726"));
    }
    return {};
}

// Reads the type, friendly name and unit flag from the row itself, so these must be in place
// before the call. A queue row with model "X100" and friendly name "Office" gives "X100(Office)";
// a set unit flag then wraps that name in the WID734 text.
QString displayModelName(const QVariantMap& row) {
    const QString model = row.value(kPM_ModelNameKey).toString();
    const QString name =
        isType(row, kPM_ConTypeNameSystem)
            ? QStringLiteral("%1(%2)").arg(model, row.value(kPM_FriendlyNameKey).toString())
            : model;
    return row.value(kPM_UnitAvailableKey).toBool() ? formatLocalized("WID734", {name}) : name;
}

// A row with the printer's data and display texts; checked and fixed
// decide the rest.
QVariantMap makeRow(const QVariantMap& printer, bool checked, bool changeable,
                    const QString& memo) {
    QVariantMap row;
    // Going through toString() turns an absent value into an empty string, so a row always has
    // these four keys.
    for (const char* key :
         {kPM_ModelNameKey, kPM_SerialNumberKey, kPM_ConnectionTypeKey, kPM_ConnectionAddressKey}) {
        row.insert(key, printer.value(key).toString());
    }
    row.insert(kPM_UnitAvailableKey, printer.value(kPM_UnitAvailableKey).toBool());
    if (isType(printer, kPM_ConTypeNameSystem)) {
        row.insert(kPM_FriendlyNameKey, printer.value(kPM_FriendlyNameKey).toString());
    }
    row.insert(kPM_SelPrnListManagedKey, checked);
    // The inverse of the checked flag: false orders before true, so an ascending sort on this key
    // puts checked rows first.
    row.insert(kPM_SelPrnListManagedSortKey, !checked);
    row.insert(kPM_SelPrnListinChangeableKey, changeable);
    row.insert(kPM_SelPrnListMemoKey, memo);
    row.insert(kPM_SelPrnListIsSamePrinterKey, false);
    // Both texts are built from the row, not from the printer, and so must come after the inserts
    // above.
    row.insert(kPM_SelPrnListDispNameKey, displayModelName(row));
    row.insert(kPM_SelPrnListDispTypeKey, connectionText(row));
    return row;
}

// An entry with its unit flag as the rows carry it.
QVariantMap withUnitFlag(QVariantMap entry, bool unit) {
    // The entry keeps its unit flag inside the basic information, while makeRow reads it at the
    // top level. The parameter is a copy, so the caller's entry stays as it was.
    entry.insert(kPM_UnitAvailableKey, unit);
    return entry;
}

} // namespace

QList<QVariantMap> QVCAPrinterManager::allPrinters(bool forDelete) const {
    QList<QVariantMap> rows;
    for (const QVariantMap& e : sortedSnapshot()) {
        const QString id = e.value(kPM_PrinterIdentifierKey).toString();
        // An entry without basic information yields an empty map here, and so false.
        const bool unit = e.value(kPM_BasicInfoKey).toMap().value(kPM_PbUnitKey).toBool();
        QVariantMap row = forDelete ? makeRow(withUnitFlag(e, unit), false, true, {})
                                    : makeRow(withUnitFlag(e, unit), true, false,
                                              app::localizedString(QStringLiteral("WID732")));
        row.insert(kPM_PrinterIdentifierKey, id);
        if (isType(e, kPM_ConTypeNameSystem)) {
            // An entry of a queue is named by the queue.
            row.insert(kPM_FriendlyNameKey, id);
            // makeRow built the display name from the entry's own friendly name, so it has to be
            // rebuilt once the id has taken that place.
            row.insert(kPM_SelPrnListDispNameKey, displayModelName(row));
        }
        rows.append(row);
    }
    if (!forDelete) {
        return rows;
    }
    // A printer registered twice (same model and serial under two
    // connections): both rows say so.
    const QString twice = app::localizedString(QStringLiteral("WID752"));
    // Each row is compared with the later ones only. With three rows of one printer, the first
    // pass marks all three, and the memo check then skips the other two.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows[i].value(kPM_SelPrnListMemoKey).toString().isEmpty()) {
            continue;
        }
        const QString serial = rows[i].value(kPM_SerialNumberKey).toString();
        // Without a serial number two units of one model can't be told apart, so such rows are
        // never marked.
        if (serial.isEmpty()) {
            continue;
        }
        for (qsizetype j = i + 1; j < rows.size(); ++j) {
            if (rows[j].value(kPM_ModelNameKey) == rows[i].value(kPM_ModelNameKey) &&
                rows[j].value(kPM_SerialNumberKey).toString() == serial) {
                rows[i].insert(kPM_SelPrnListMemoKey, twice);
                rows[j].insert(kPM_SelPrnListMemoKey, twice);
            }
        }
    }
    return rows;
}

QList<QVariantMap> QVCAPrinterManager::addRows(const QList<QVariantMap>& found) const {
    // While a load runs nothing counts as managed yet.
    const QList<QVariantMap> managed = isLoadProc_ ? QList<QVariantMap>() : allPrinters(false);
    QList<QVariantMap> rows;
    for (const QVariantMap& printer : found) {
        bool alreadyManaged = false;
        bool duplicate = false;
        QString memo;
        if (isType(printer, kPM_ConTypeNameSystem)) {
            const QString queue = printer.value(kPM_FriendlyNameKey).toString();
            // A queue is matched by name alone, without model or serial. This relies on
            // allPrinters having stored the entry's id as the friendly name of queue rows.
            alreadyManaged = std::any_of(managed.begin(), managed.end(), [&](const QVariantMap& m) {
                return m.value(kPM_FriendlyNameKey).toString() == queue;
            });
        } else {
            // A different connection doesn't end the loop, since an exact match may still follow.
            // If the printer is managed over IPv4 and USB and was found over USB, the IPv4 row may
            // set a memo first, but the USB row then makes it already managed and that memo is
            // dropped.
            for (const QVariantMap& m : managed) {
                if (isType(m, kPM_ConTypeNameSystem) ||
                    m.value(kPM_ModelNameKey) != printer.value(kPM_ModelNameKey) ||
                    m.value(kPM_SerialNumberKey) != printer.value(kPM_SerialNumberKey)) {
                    continue;
                }
                if (m.value(kPM_ConnectionTypeKey) == printer.value(kPM_ConnectionTypeKey) &&
                    m.value(kPM_ConnectionAddressKey) == printer.value(kPM_ConnectionAddressKey)) {
                    alreadyManaged = true;
                    break;
                }
                if (!duplicate) {
                    // The first other connection of the same printer is named.
                    const QString other = connectionText(m);
                    // An unknown connection type has no text, so the memo stays empty while the
                    // row still counts as the same printer.
                    if (!other.isEmpty()) {
                        memo = formatLocalized("WID733", {other});
                    }
                }
                duplicate = true;
            }
        }
        QVariantMap row = alreadyManaged ? makeRow(printer, true, false,
                                                   app::localizedString(QStringLiteral("WID732")))
                                         : makeRow(printer, false, true, memo);
        row.insert(kPM_SelPrnListIsSamePrinterKey, alreadyManaged || duplicate);
        rows.append(row);
    }
    // By display name, then (stably) the managed ones first.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(kPM_SelPrnListDispNameKey).toString() <
               b.value(kPM_SelPrnListDispNameKey).toString();
    });
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        // In these rows "not changeable" is set exactly for the already managed printers.
        return !a.value(kPM_SelPrnListinChangeableKey).toBool() &&
               b.value(kPM_SelPrnListinChangeableKey).toBool();
    });
    return rows;
}

QList<QVariantMap> QVCAPrinterManager::importRows(const QList<QVariantMap>& entries) const {
    QList<QVariantMap> rows;
    for (const QVariantMap& e : entries) {
        const QString id = e.value(kPM_PrinterIdentifierKey).toString();
        QVariantMap printer =
            withUnitFlag(e, e.value(kPM_BasicInfoKey).toMap().value(kPM_PbUnitKey).toBool());
        // The id replaces the friendly name before makeRow runs, so the display name comes out
        // right the first time. With an empty id the entry's own friendly name is kept.
        if (isType(e, kPM_ConTypeNameSystem) && !id.isEmpty()) {
            printer.insert(kPM_FriendlyNameKey, id);
        }
        rows.append(makeRow(printer, false, true, {}));
    }
    return rows;
}

} // namespace orv::consolva
