// Building and changing the registry's list: load with the backup rule and
// the queue sync, writing the managed file and exported lists, add, delete
// and import selections, entry creation and the printer search.
#include "rg_printer_manager.h"

#include "ac_localized.h"
#include "ac_param_manager.h"
#include "rg_keys.h"
#include "rg_printer_db_accessor.h"
#include "searcharchive/SearchArchive.h"

#include <algorithm>

namespace orv::consolva {
namespace {

// Keeps an in-memory registry of printers in step with a managed file on disk. Loading reads the
// file, registers its records up to `printer_max_` and, when synchronising, replaces the queue
// entries with freshly searched ones. Adding and deleting go through `updateDataBase` first and
// change the registry only once the write has succeeded; an import writes the file and leaves the
// reload to the delegate. When a list would exceed the limit, the work pauses for a user
// selection, and `isLoadProc_`, `didLoadError_`, `changePrinterList_` and `importPrinters_` carry
// its state to the method that resumes it.
bool isSystemInstalled(const QVariantMap& e) {
    return e.value(kPM_ConnectionTypeKey).toString() == QLatin1String(kPM_ConTypeNameSystem);
}

// The leading decimal digits of `part` as a number (0 without any), the way
// an address text's parts are read.
uint8_t leadingNumber(const QString& part) {
    uint32_t v = 0;
    for (QChar c : part.trimmed()) {
        // `isDigit` also accepts decimal digits of other scripts, for which subtracting '0' would
        // give a wrong value, so the second test ends the number at these.
        if (!c.isDigit() || c.unicode() > 127) {
            break;
        }
        // The cap keeps a long run of digits from overflowing: `v` never passes 1000, so the next
        // step computes at most 10009.
        v = std::min<uint32_t>(v * 10 + uint32_t(c.unicode() - '0'), 1000);
    }
    return uint8_t(v);
}

QVariant toVariant(const orv::pl::Object* value) {
    if (const auto* s = orv::pl::as<orv::pl::String>(value)) {
        return QString::fromStdString(s->value());
    }
    if (const auto* n = orv::pl::as<orv::pl::Integer>(value)) {
        return qlonglong(n->value());
    }
    if (const auto* b = orv::pl::as<orv::pl::Boolean>(value)) {
        return b->value();
    }
    // Any other value type, and a null pointer from a failed cast, becomes an invalid QVariant;
    // the caller still inserts the key.
    return {};
}

// The name a person knows a printer of the list by: the model with its
// queue, address or "USB".
QString displayNameOf(const QVariantMap& record, const QString& id) {
    const QString type = record.value(kPM_ConnectionTypeKey).toString();
    const QString model = record.value(kPM_ModelNameKey).toString();
    if (type == QLatin1String(kPM_ConTypeNameSystem)) {
        return QStringLiteral("%1(%2)").arg(model, id);
    }
    return formatLocalized("WID774",
                           {model, type == QLatin1String(kPM_ConTypeNameUSB)
                                       ? type
                                       : record.value(kPM_ConnectionAddressKey).toString()});
}

} // namespace

// A localised format with its arguments; a text without places for them (a
// test's identity table) gets them appended, so they are never lost.
QString formatLocalized(const char* key, const QStringList& args) {
    QString text = app::localizedString(QString::fromLatin1(key));
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString place = QStringLiteral("%") + QString::number(i + 1);
        if (text.contains(place)) {
            text.replace(place, args[i]);
        } else {
            // The argument goes at the end after a space, so a text "Failed" with the one argument
            // "a.xml" becomes "Failed a.xml".
            text += QLatin1Char(' ') + args[i];
        }
    }
    return text;
}

// Folds the storage layer's result codes into the registry's. Success codes such as
// `kPrnDBMainRead` and `kPrnDBMainWritten` end in the default as `kRegistryOk`, but so do
// `kPrnDBOtherSystem` and `kPrnDBMissing`, so a caller that must tell those apart has to look at
// the raw code, as `importPrinters` does.
int32_t QVCAPrinterManager::cmpXMLErrorCode(int32_t fileCode) {
    switch (fileCode) {
    case kPrnDBBackupRead:
        return kRegistryBackupUsed;
    case kPrnDBUnreadable:
        return kRegistryUnreadable;
    case kPrnDBMainNotWritten:
        return kRegistryNotWritten;
    case kPrnDBImportFailed:
        return kRegistryImportFailed;
    case kPrnDBExportFailed:
        return kRegistryExportFailed;
    case kPrnDBBackupNotWritten:
        return kRegistryBackupNotWritten;
    default:
        return kRegistryOk;
    }
}

void QVCAPrinterManager::alert(const QString& text, int32_t type) const {
    if (services_.host) {
        services_.host->alert(text, type);
    }
}

void QVCAPrinterManager::showMessageDialog(const char* key, int32_t type) const {
    alert(app::localizedString(QString::fromLatin1(key)), type);
}

// Shows the dialog that belongs to a registry code and stays silent for `kRegistryOk` and for
// codes without a case here, among them the import and export failures. Callers can therefore pass
// on any result unchecked. `kept` lists files that were set aside; each path is added to the
// message, except for the backup warning, which returns before that step.
void QVCAPrinterManager::showDBErrorMessage(int32_t registryCode,
                                            const std::vector<std::string>& kept) {
    const char* key = nullptr;
    int32_t type = app::kDialogWarning;
    switch (registryCode) {
    case kRegistryBackupUsed:
        key = "WID768";
        break;
    case kRegistryUnreadable:
        key = "WID769";
        type = app::kDialogCritical;
        break;
    case kRegistryNotWritten:
        key = "WID748";
        type = app::kDialogCritical;
        break;
    case kRegistryBackupNotWritten:
        alert(formatLocalized("RGBackupNotWritten",
                              {QString::fromStdString(PrinterDBAccessor::backupFilePath())}),
              app::kDialogWarning);
        return;
    default:
        return;
    }
    QString text = app::localizedString(QString::fromLatin1(key));
    for (const std::string& path : kept) {
        text +=
            QLatin1Char(' ') + formatLocalized("RGUnreadableKept", {QString::fromStdString(path)});
    }
    alert(text, type);
}

// Changes the setting in memory and in the application's parameters together, so a switch-off
// forced by the printer limit also reaches the stored parameters.
void QVCAPrinterManager::setSynchronize(bool synchronize) {
    synchronize_ = synchronize;
    app::ExternalParamManager(services_.app).setSynchronizeWithSystemPrinter(synchronize);
}

// Counts the entries that are not system queues. The load adds this to the number of queues just
// found, since the registered queues are about to be replaced and must not count twice.
int QVCAPrinterManager::searchCount() const {
    std::lock_guard g(lock_);
    return int(std::count_if(printers_.cbegin(), printers_.cend(),
                             [](const QVariantMap& e) { return !isSystemInstalled(e); }));
}

int QVCAPrinterManager::importPrintersCount() const {
    return importPrinters_ ? int(importPrinters_->size()) : 0;
}

QList<QVariantMap> QVCAPrinterManager::sortedSnapshot() const {
    QList<QVariantMap> list = snapshot().values();
    // A stable sort on the shown name: printers with equal names keep the order the snapshot gave
    // them.
    std::stable_sort(list.begin(), list.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(kPM_DisplayUINameKey).toString() < b.value(kPM_DisplayUINameKey).toString();
    });
    return list;
}

QList<QVariantMap> QVCAPrinterManager::sortedPrinters() const {
    return sortedSnapshot();
}

QStringList QVCAPrinterManager::sortedPrinterIds() const {
    QStringList ids;
    for (const auto& e : sortedSnapshot()) {
        ids.append(e.value(kPM_PrinterIdentifierKey).toString());
    }
    return ids;
}

void QVCAPrinterManager::unloadPrinters() {
    std::lock_guard g(lock_);
    printers_.clear();
}

void QVCAPrinterManager::removeSystemInstalledEntries() {
    std::lock_guard g(lock_);
    for (auto it = printers_.begin(); it != printers_.end();) {
        // `erase` returns the iterator after the removed entry, so the loop must not advance again
        // in that case.
        it = isSystemInstalled(*it) ? printers_.erase(it) : std::next(it);
    }
}

// Blanks the friendly name of every record that is not a queue, which makes
// `appendManagementPrinter` draw a new identifier for it. `updateDataBase` stores the model name
// in that field for such printers, so without this step two printers of one model would get the
// same identifier and the second would replace the first.
void QVCAPrinterManager::deletePrinterQueueNameFromLoadedSearchPrinters(
    QList<QVariantMap>* records) {
    for (auto& r : *records) {
        if (!isSystemInstalled(r)) {
            r.insert(kPM_FriendlyNameKey, QString());
        }
    }
}

QString QVCAPrinterManager::searchPrinterID() {
    // Seeding happens once per manager, so later calls, also after a reload, continue the random
    // sequence rather than restart it.
    if (!seeded_) {
        idGenerator_.seed(services_.idSeed());
        seeded_ = true;
    }
    for (;;) {
        const uint32_t first = idGenerator_();
        const uint32_t second = idGenerator_();
        // The high half is 0 to 10000 and the low half 0 to 10001. With `first` 20003 and `second`
        // 15 the remainders are 1 and 15, which gives "0001000F"; the largest possible identifier
        // is "27102711".
        const uint32_t value = (first % 10001) * 65536 + (second % 10002);
        const QString id = QString::asprintf("%08X", value);
        // An identifier already registered is thrown away and two new numbers are drawn, so a new
        // printer cannot displace an existing entry.
        if (!entry(id)) {
            return id;
        }
    }
}

// Turns a file, search or selection record into a registry entry and returns its identifier. The
// friendly name, when present, becomes the identifier, which is how a queue is registered under
// its queue name; otherwise one is generated. A record whose identifier is already registered
// replaces that entry.
QString QVCAPrinterManager::appendManagementPrinter(const QVariantMap& record) {
    QString id = record.value(kPM_FriendlyNameKey).toString();
    if (id.isEmpty()) {
        id = searchPrinterID();
    }
    const QString type = record.value(kPM_ConnectionTypeKey).toString();
    const QString model = record.value(kPM_ModelNameKey).toString();
    const QString address = record.value(kPM_ConnectionAddressKey).toString();
    QVariantMap e{
        {kPM_PrinterIdentifierKey, id},
        {kPM_ModelNameKey, model},
        {kPM_SerialNumberKey, record.value(kPM_SerialNumberKey).toString()},
        {kPM_ConnectionTypeKey, type},
        {kPM_ConnectionAddressKey, address},
        {kPM_DoConnection, true},
        {kPM_PrinterListStateKey, type == QLatin1String(kPM_ConTypeNameUnknown)
                                      ? int(kListStateOtherDevice)
                                      : int(kListStateNotConnected)},
    };
    e.insert(kPM_DisplayUINameKey, displayNameOf(record, id));
    {
        // The lock covers just the insert and is released before the update call below.
        std::lock_guard g(lock_);
        printers_.insert(id, e);
    }
    updateSystemPrinterInfomation(id);
    return id;
}

// Builds the full list to be stored from the named registry entries, the records left out at load
// and `newPrinters`, then writes it to the managed file, or to `extarnalPath` when given. With
// `isDelete` the rows of `newPrinters` are taken out instead of added. The registry itself is not
// changed; callers do that after `kRegistryOk`.
int32_t QVCAPrinterManager::updateDataBase(const QStringList& printerIds,
                                           const QList<QVariantMap>* newPrinters, bool isDelete,
                                           const QString* extarnalPath) {
    // During a load the old queues are dropped because the caller supplies the current ones, and
    // an export leaves queues out too. After a load error within the load, nothing is dropped.
    // Example: a clean synchronising load with 2 network printers, 1 old queue and 2 queues found
    // writes 4 records.
    const bool keepAll = isLoadProc_ && didLoadError_;
    const bool dropQueues = !keepAll && (extarnalPath || isLoadProc_);
    QList<QVariantMap> kept;
    for (const QString& id : printerIds) {
        const auto e = entry(id);
        // Identifiers that are no longer registered are skipped silently.
        if (!e || (dropQueues && isSystemInstalled(*e))) {
            continue;
        }
        const bool queue = isSystemInstalled(*e);
        kept.append(QVariantMap{
            {kPM_PrinterIdentifierKey, id},
            {kPM_ModelNameKey, e->value(kPM_ModelNameKey)},
            {kPM_SerialNumberKey, e->value(kPM_SerialNumberKey)},
            {kPM_ConnectionTypeKey, e->value(kPM_ConnectionTypeKey)},
            {kPM_ConnectionAddressKey, e->value(kPM_ConnectionAddressKey)},
            {kPM_FriendlyNameKey, queue ? QVariant(id) : e->value(kPM_ModelNameKey)},
        });
    }
    // Only the managed file keeps the printers left out at load; an exported
    // list holds what the console manages.
    if (!extarnalPath) {
        for (const QVariantMap& r : notLoadedRecords_) {
            if (!(dropQueues && isSystemInstalled(r))) {
                kept.append(r);
            }
        }
    }
    if (newPrinters) {
        for (const QVariantMap& p : *newPrinters) {
            if (isDelete) {
                const QString id = p.value(kPM_PrinterIdentifierKey).toString();
                // Rows to delete are matched by identifier alone; a row without a match leaves the
                // list as it is.
                auto it = std::find_if(kept.begin(), kept.end(), [&](const QVariantMap& k) {
                    return k.value(kPM_PrinterIdentifierKey).toString() == id;
                });
                if (it != kept.end()) {
                    kept.erase(it);
                }
                continue;
            }
            QVariant friendly = p.value(kPM_ModelNameKey);
            if (isSystemInstalled(p)) {
                // Search results carry the queue name as friendly name, while entries taken from
                // the registry hold it only as their identifier, hence the fallback.
                friendly = p.value(kPM_FriendlyNameKey, p.value(kPM_PrinterIdentifierKey));
            }
            kept.append(QVariantMap{
                {kPM_ModelNameKey, p.value(kPM_ModelNameKey)},
                {kPM_SerialNumberKey, p.value(kPM_SerialNumberKey)},
                {kPM_ConnectionTypeKey, p.value(kPM_ConnectionTypeKey)},
                {kPM_ConnectionAddressKey, p.value(kPM_ConnectionAddressKey)},
                {kPM_FriendlyNameKey, friendly},
            });
        }
    }
    PrinterDBAccessor accessor;
    accessor.setPrintersList(kept.isEmpty() ? nullptr : &kept);
    const int code =
        extarnalPath ? accessor.saveXMLToExternal(*extarnalPath) : accessor.saveXMLToInternal(true);
    const int32_t r = cmpXMLErrorCode(code);
    if (r == kRegistryBackupNotWritten) {
        // The managed file holds the change, so it stands; the user learns
        // that the backup still holds the older list.
        showDBErrorMessage(r);
        return kRegistryOk;
    }
    return r;
}

// Ends a load or a selection. Clearing `isLoadProc_` changes which queues `updateDataBase` drops,
// so this has to come after the last write of the load.
void QVCAPrinterManager::finishLoadPrinter(bool show) {
    if (delegate_) {
        delegate_->showMainWindow(show);
    }
    isLoadProc_ = false;
}

void QVCAPrinterManager::showNotLoadedPrinters() const {
    if (notLoadedRecords_.isEmpty()) {
        return;
    }
    QStringList names;
    for (const QVariantMap& r : notLoadedRecords_) {
        names.append(displayNameOf(r, r.value(kPM_FriendlyNameKey).toString()));
    }
    alert(formatLocalized("CVPrintersNotLoaded",
                          {QString::number(printer_max_), names.join(QLatin1Char('\n'))}),
          app::kDialogWarning);
}

void QVCAPrinterManager::showSelectionPanelOfPrinterForAdd(const QList<QVariantMap>& found) {
    // Forgets any earlier selection, so that closing the panel without choosing cannot apply old
    // rows.
    changePrinterList_.reset();
    if (delegate_) {
        delegate_->showAddPrinterSelectionView(addRows(found));
    }
}

void QVCAPrinterManager::showSelectionPanelOfPrinterForImport(const QList<QVariantMap>& queues) {
    changePrinterList_.reset();
    if (delegate_) {
        delegate_->showImportPrinterSelectionView(importRows(queues));
    }
}

// Rebuilds the registry from the managed file, with the backup as second source, and then brings
// the system queues up to date if synchronising is on. It may return with the load still open,
// when the user has to choose among too many printers; `isLoadProc_` then stays set until
// `appendSelectPrinter` finishes the work.
void QVCAPrinterManager::loadPrinters(RegistryDelegate* delegate) {
    delegate_ = delegate;
    isLoadProc_ = true;
    didLoadError_ = false;
    unloadPrinters();

    QList<QVariantMap> records;
    int32_t r = kRegistryOk;
    std::vector<std::string> kept;
    {
        PrinterDBAccessor accessor;
        const int code = accessor.loadXMLWithInternal(true);
        r = cmpXMLErrorCode(code);
        records = accessor.PrintersList();
        // Takes the records beyond the limit: with a limit of 100, a file of 103 records leaves
        // the last 3 here, and a file of 40 leaves none. They are written back with each later
        // save of the managed file.
        notLoadedRecords_ =
            records.mid(qsizetype(std::min<size_t>(printer_max_, size_t(records.size()))));
        if (code == kPrnDBUnreadable || code == kPrnDBBackupRead) {
            // The list is rewritten from what is registered below: keep the
            // unreadable files, they may be the only copies. A main file that
            // could not be read may hold a newer list than its backup.
            kept = PrinterDBAccessor::moveUnreadableFilesAside(services_.now(),
                                                               code == kPrnDBUnreadable);
        }
    }
    // Must come after `notLoadedRecords_` is taken, since those records go back to the file as
    // they were read and need their friendly names.
    deletePrinterQueueNameFromLoadedSearchPrinters(&records);
    if (r == kRegistryBackupUsed || r == kRegistryUnreadable) {
        didLoadError_ = true;
    }
    // A failed first creation of the files reads as "nothing readable".
    showDBErrorMessage(r == kRegistryNotWritten ? kRegistryUnreadable : r, kept);

    for (qsizetype i = 0; i < records.size() && uint32_t(i) < printer_max_; ++i) {
        appendManagementPrinter(records[i]);
    }
    showNotLoadedPrinters();

    if (synchronize_) {
        search_range_ = kSearchKindSystemInstalled;
        bool skipped = false;
        const QList<QVariantMap> found = printerSearch(0, &skipped);
        // The old queues are not counted because the found ones replace them. With a limit of 100,
        // 60 other printers and 45 queues found make 105, so synchronising is switched off and the
        // user picks which to add.
        if (uint32_t(found.size() + searchCount()) > printer_max_) {
            setSynchronize(false);
            showMessageDialog("WID767", app::kDialogWarning);
            showSelectionPanelOfPrinterForAdd(found);
            return; // finished when the selection is applied
        }
        const int32_t w = updateDataBase(sortedPrinterIds(), &found, false, nullptr);
        showDBErrorMessage(w);
        // The registry follows only a successful write. After a failure it keeps the entries read
        // from the file, old queues included.
        if (w == kRegistryOk) {
            removeSystemInstalledEntries();
            for (const auto& f : found) {
                appendManagementPrinter(f);
            }
        }
    } else if (didLoadError_) {
        // Without synchronising there is nothing to add; the write only recreates the managed file
        // from what could be registered after the load error.
        const QList<QVariantMap> none;
        showDBErrorMessage(updateDataBase(sortedPrinterIds(), &none, false, nullptr));
    }
    finishLoadPrinter(false);
}

// A null pointer means that no selection was made, which differs from an empty one:
// `appendSelectPrinter` still writes the file for an empty selection, while `deleteSelectPrinter`
// treats both as nothing to do.
void QVCAPrinterManager::setChangePrinterList(const QList<QVariantMap>* rows) {
    if (rows) {
        changePrinterList_ = *rows;
    } else {
        changePrinterList_.reset();
    }
}

// Applies the selection made for adding, either from the search or from a load that stopped at the
// limit. In the second case `isLoadProc_` is still set, so the write follows the load's rules for
// queues.
void QVCAPrinterManager::appendSelectPrinter(bool removeSystemInstalled) {
    bool added = false;
    if (changePrinterList_) {
        const QList<QVariantMap> rows = *changePrinterList_;
        const int32_t r = updateDataBase(sortedPrinterIds(), &rows, false, nullptr);
        showDBErrorMessage(r);
        if (r == kRegistryOk) {
            if (removeSystemInstalled) {
                removeSystemInstalledEntries();
            }
            for (const auto& row : rows) {
                appendManagementPrinter(row);
            }
            added = !rows.isEmpty();
            if (delegate_) {
                delegate_->showPrinterManagementResult(false);
            }
        }
        changePrinterList_.reset();
    } else if (didLoadError_) {
        // No selection was made, but the load had an error, so the file is still rewritten from
        // the registry.
        showDBErrorMessage(updateDataBase(sortedPrinterIds(), nullptr, false, nullptr));
    }
    // The main window is asked to show only when nothing was added and no load is running. The
    // argument is worked out before the call clears `isLoadProc_`.
    finishLoadPrinter(!added && !isLoadProc_);
}

void QVCAPrinterManager::deleteSelectPrinter() {
    if (changePrinterList_ && !changePrinterList_->isEmpty()) {
        const QList<QVariantMap> rows = *changePrinterList_;
        // All registered identifiers are passed and the selected rows are taken out of the list
        // being written, so a failed write leaves both registry entries and selection rows
        // unapplied.
        const int32_t r = updateDataBase(sortedPrinterIds(), &rows, true, nullptr);
        showDBErrorMessage(r);
        if (r == kRegistryOk) {
            if (delegate_) {
                delegate_->showPrinterManagementResult(true);
            }
            for (const auto& row : rows) {
                removeEntry(row.value(kPM_PrinterIdentifierKey).toString());
            }
            changePrinterList_.reset();
            finishLoadPrinter(false);
            return;
        }
    }
    changePrinterList_.reset();
    finishLoadPrinter(true);
}

// Replaces the managed list with the one read from `path`. The registry is not touched here: after
// a successful write the delegate is told to start its update. A list that cannot be read changes
// nothing.
void QVCAPrinterManager::importPrinters(const QString& path, RegistryDelegate* delegate) {
    delegate_ = delegate;
    QList<QVariantMap> records;
    {
        PrinterDBAccessor accessor;
        const int code = accessor.loadXMLFromExternal(path);
        if (code != kPrnDBImported) {
            showMessageDialog(code == kPrnDBOtherSystem ? "WID776" : "WID763",
                              app::kDialogCritical);
            return;
        }
        records = accessor.PrintersList();
    }
    deletePrinterQueueNameFromLoadedSearchPrinters(&records);
    QList<QVariantMap> collection;
    for (const auto& rec : records) {
        if (uint32_t(collection.size()) > printer_max_) {
            break;
        }
        collection.append(rec);
    }
    int32_t r = kRegistryOk;
    if (synchronize_) {
        // No identifiers are passed, so the registered queues are not written; with synchronising
        // on, the next load searches for them again.
        r = updateDataBase({}, &collection, false, nullptr);
    } else {
        QStringList queueIds;
        QList<QVariantMap> queues;
        for (const auto& e : sortedSnapshot()) {
            if (isSystemInstalled(e)) {
                queueIds.append(e.value(kPM_PrinterIdentifierKey).toString());
                queues.append(e);
            }
        }
        // Here the registered queues have to fit beside the imported printers: with a limit of
        // 100, 90 imported and 15 queues make 105, so the user chooses which queues stay.
        if (uint32_t(collection.size() + queueIds.size()) > printer_max_) {
            showMessageDialog("WID767", app::kDialogWarning);
            // Holds the imported records until `joinImportPrinterAndSelectPrinter` merges them
            // with the chosen queues.
            importPrinters_ = collection;
            showSelectionPanelOfPrinterForImport(queues);
            return; // goes on when the selection is applied
        }
        r = updateDataBase(queueIds, &collection, false, nullptr);
    }
    finishImportWrite(r);
    importPrinters_.reset();
}

void QVCAPrinterManager::finishImportWrite(int32_t registryCode) {
    showDBErrorMessage(registryCode);
    if (registryCode == kRegistryOk) {
        showMessageDialog("WID762", app::kDialogInformational);
        if (delegate_) {
            delegate_->startPrinterInfomationUpdate(); // the console reloads from the new file
        }
    }
}

// Completes an import that stopped at the limit. The chosen queues arrive as rows, so no registry
// identifiers are passed. Without a selection, or with an empty one, nothing is written and the
// import is dropped; the pending lists are cleared either way.
void QVCAPrinterManager::joinImportPrinterAndSelectPrinter() {
    if (importPrinters_ && changePrinterList_ && !changePrinterList_->isEmpty()) {
        QList<QVariantMap> collection = *importPrinters_ + *changePrinterList_;
        finishImportWrite(updateDataBase({}, &collection, false, nullptr));
    }
    importPrinters_.reset();
    changePrinterList_.reset();
}

bool QVCAPrinterManager::canUSBSearch() const {
    return services_.canUSBSearch();
}

// Runs a user's search under the device gate. A gate already taken gives an empty list, which the
// caller cannot tell from a search that found nothing.
QList<QVariantMap> QVCAPrinterManager::executeSearchPrinters() {
    // Taken like a device thread takes it: a search never runs beside one,
    // and never clears a gate that a device thread holds.
    if (!takeDVKUsing()) {
        return {};
    }
    const SearchOutcome outcome = searchWithGateHeld();
    // The gate is released before the outcome is reported, so it is not held while the message is
    // put up.
    setDVKUsing(false);
    reportSearchOutcome(outcome);
    return outcome.found;
}

// The caller must already hold the gate and release it afterwards; reporting is left to
// `reportSearchOutcome` so that it can happen after the release.
QVCAPrinterManager::SearchOutcome QVCAPrinterManager::searchWithGateHeld() {
    SearchOutcome outcome;
    outcome.found = printerSearch(1, &outcome.skippedUSB);
    return outcome;
}

void QVCAPrinterManager::reportSearchOutcome(const SearchOutcome& outcome) {
    // A skipped USB search is mentioned only for the default range.
    if (search_range_ == kSearchRangeDefault && outcome.skippedUSB) {
        showMessageDialog("WID720", app::kDialogInformational);
    }
}

// Packs the target list, range and address into a request, passes it to the search service and
// converts the archived reply into one map per printer. No targets, a failed archive, an empty
// reply and an unreadable one all give an empty list.
QList<QVariantMap> QVCAPrinterManager::printerSearch(int32_t connect, bool* skippedUSB) {
    *skippedUSB = false;
    const std::vector<std::string> targets =
        app::ExternalParamManager(services_.app).QVCATargetPrinters();
    std::vector<uint8_t> supported;
    if (targets.empty() || !pontrel::archiveSupportList(targets, &supported)) {
        return {};
    }
    s_searchInfo request{};
    request.range = search_range_;
    if (searchAddress_) {
        const QStringList parts = searchAddress_->split(QLatin1Char('.'));
        if (parts.size() == 4) {
            for (int i = 0; i < 4; ++i) {
                request.ipv4Address[i] = leadingNumber(parts[i]);
            }
        }
    }
    // The request only points into `supported`, so that vector must stay alive and unchanged until
    // the search call has returned.
    request.supportedList = supported.data();
    request.supportedListLength = uint32_t(supported.size());
    request.connect = uint8_t(connect);
    const QByteArray bytes = services_.search(request, skippedUSB);
    if (bytes.isEmpty()) {
        return {};
    }
    const auto result = pontrel::unarchiveSearchResult(
        reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    QList<QVariantMap> found;
    if (!result) {
        return found;
    }
    for (const auto& item : result->items()) {
        const auto* d = orv::pl::as<orv::pl::Dictionary>(item.get());
        QVariantMap printer;
        for (const auto& [key, value] : d->items()) {
            printer.insert(QString::fromStdString(key), toVariant(value.get()));
        }
        // The plug-in sends the unit flag as a Boolean, older peers as a number.
        if (printer.contains(kPM_UnitAvailableKey)) {
            // Stores a plain bool whatever arrived. Any non-zero number counts as true, and
            // `toBool` also catches a text such as "true", which reads as 0 when taken as a
            // number.
            printer.insert(kPM_UnitAvailableKey,
                           printer.value(kPM_UnitAvailableKey).toLongLong() != 0 ||
                               printer.value(kPM_UnitAvailableKey).toBool());
        }
        found.append(printer);
    }
    return found;
}

} // namespace orv::consolva
