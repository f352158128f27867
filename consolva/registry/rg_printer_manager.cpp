/*
 * Keeps the printer registry, a map from printer identifier to a dictionary of facts, and guards
 * it with one lock. Readers get copies, and writers look the entry up again under the lock and do
 * nothing when it has gone. Queues, device search, the clock and the settings context come in
 * through RegistryServices, so another set can be passed to the constructor. Changes that show a
 * different device or unreadable data go through applyListState, which also discards what was
 * stored about the device. A separate flag lets one user at a time claim the device plug-in.
 */
#include "rg_printer_manager.h"

#include "ac_dvk_operator.h"
#include "ac_param_manager.h"
#include "printqueue/pq_print_queues.h"
#include "rg_keys.h"

#include <ctime>

namespace orv::consolva {
namespace {

// The connection type is stored as the registry's name for it, not as a code, so the test compares
// text.
bool isSystemInstalled(const QVariantMap& e) {
    return e.value(kPM_ConnectionTypeKey).toString() == QLatin1String(kPM_ConTypeNameSystem);
}

// Turns the unit flag of the stored basic information off and drops the
// calibration list: the data belonged to another device or cannot be read.
void dropDeviceData(QVariantMap* e) {
    if (e->contains(kPM_BasicInfoKey)) {
        QVariantMap basic = e->value(kPM_BasicInfoKey).toMap();
        basic.insert(kPM_PbUnitKey, false);
        e->insert(kPM_BasicInfoKey, basic);
    }
    // Removing the key, not storing an empty list, makes the entry look as if calibration data had
    // not been fetched yet; the flag below says the same.
    e->remove(kPM_CalibrationInfoKey);
    e->insert(kPM_IsGettedAllCalibKey, false);
}

// The list-state rules on an entry held under the lock.
void applyListState(QVariantMap* e, int32_t state) {
    // An entry without a stored state counts as not connected, so the first state set on it is
    // always accepted.
    if (e->value(kPM_PrinterListStateKey, int(kListStateNotConnected)).toInt() ==
        kListStateOtherDevice) {
        return; // final until the registry is reloaded
    }
    e->insert(kPM_PrinterListStateKey, state);
    if (state == kListStateOtherDevice || state == kListStateNotIPv6Address) {
        dropDeviceData(e);
    }
}

} // namespace

// Binds each service to the real system: the print queues, the device plug-in, the application
// context and the clock. The constructor also uses this set to fill whatever its caller left
// empty.
RegistryServices RegistryServices::forRunningConsole() {
    RegistryServices s;
    // This machine's own print queues, by the one rule every program uses;
    // a queue's name is the one the printing system shows for it.
    s.queues = [](std::vector<SystemQueue>* out) {
        std::vector<printqueue::PrintQueue> listed;
        // A failed listing returns before out is touched, so the caller sees false and an
        // unchanged vector.
        if (!printqueue::cupsPrintQueues(printqueue::kDefaultQueueTimeout)(&listed)) {
            return false;
        }
        for (const auto& q : listed) {
            if (printqueue::isLocalQueue(q)) {
                out->push_back({q.identifier, q.displayName, q.deviceURI.value_or("")});
            }
        }
        return true;
    };
    s.queueAddress = [](const QString& deviceURI) -> std::optional<std::pair<QString, QString>> {
        auto op = app::DVKOperator::create();
        if (!op) {
            return std::nullopt;
        }
        // The bytes need a name of their own: info keeps a bare pointer into them, which a
        // temporary would leave dangling before createPrinterAddress runs.
        const QByteArray uri = deviceURI.toUtf8();
        s_prnConnectionInfo info{kPM_ConTypeNameSystem, nullptr, nullptr, uri.constData()};
        if (op->createPrinterAddress(&info) != kPrinterResultSuccess) {
            return std::nullopt;
        }
        return std::pair{QString::fromStdString(op->printerConnectionName().value_or("")),
                         QString::fromStdString(op->printerObjectName().value_or(""))};
    };
    s.search = [](const s_searchInfo& request, bool* skippedUSB) {
        QByteArray bytes;
        auto op = app::DVKOperator::create();
        if (!op) {
            return bytes;
        }
        uint32_t size = 0;
        uint8_t skip = 0;
        if (const void* data = op->searchPrinter(&request, &size, &skip)) {
            // The bytes are copied here because the buffer belongs to the plug-in and is released
            // just below. The release runs even when the search returned nothing.
            bytes = QByteArray(static_cast<const char*>(data), qsizetype(size));
        }
        // skippedUSB is written only when an operator could be created, so callers should set it
        // to false beforehand.
        op->deleteSearchPrinterData();
        *skippedUSB = skip != 0;
        return bytes;
    };
    s.canUSBSearch = [] {
        auto op = app::DVKOperator::create();
        return op && op->canUSBSearch();
    };
    s.app = app::AppContext::current();
    s.idSeed = [] { return uint32_t(std::time(nullptr)); };
    s.now = [] { return QDateTime::currentDateTime(); };
    return s;
}

// Built on the first call; C++ guarantees that threads arriving together wait for that one
// construction.
QVCAPrinterManager& QVCAPrinterManager::sharedManager() {
    static QVCAPrinterManager manager(RegistryServices::forRunningConsole());
    return manager;
}

QVCAPrinterManager::QVCAPrinterManager(RegistryServices services) : services_(std::move(services)) {
    // Anything a test leaves out behaves as in the running console.
    const RegistryServices defaults = RegistryServices::forRunningConsole();
    if (!services_.queues) {
        services_.queues = defaults.queues;
    }
    if (!services_.queueAddress) {
        services_.queueAddress = defaults.queueAddress;
    }
    if (!services_.search) {
        services_.search = defaults.search;
    }
    if (!services_.canUSBSearch) {
        services_.canUSBSearch = defaults.canUSBSearch;
    }
    // The context is replaced only when both the path and the identifier are empty; a context with
    // just one of them is kept as given.
    if (services_.app.bundlePath.empty() && services_.app.bundleIdentifier.empty()) {
        services_.app = defaults.app;
    }
    if (!services_.idSeed) {
        services_.idSeed = defaults.idSeed;
    }
    if (!services_.now) {
        services_.now = defaults.now;
    }
    // The settings are read after the gaps are filled, because they depend on the final
    // application context.
    const app::ExternalParamManager settings(services_.app);
    // The clamp comes before the cast: a setting of -1 would otherwise turn into a limit of
    // 4294967295.
    printer_max_ = uint32_t(std::max(0, settings.managementPrinterMax()));
    synchronize_ = settings.synchronizeWithSystemPrinter();
}

// ---- gate

void QVCAPrinterManager::setDVKUsing(bool using_) {
    // Sets the flag without looking at its old value, which suits releasing it. To claim it, use
    // takeDVKUsing, since a separate test and set would let two threads through.
    std::lock_guard g(lock_);
    nowUpdateing_ = using_;
}

bool QVCAPrinterManager::DVKUsing() const {
    std::lock_guard g(lock_);
    return nowUpdateing_;
}

// Tests and claims the flag under a single lock, so of two threads calling at once exactly one
// gets true. That one must call setDVKUsing(false) when done, or later claims keep failing.
bool QVCAPrinterManager::takeDVKUsing() {
    std::lock_guard g(lock_);
    if (nowUpdateing_) {
        return false;
    }
    nowUpdateing_ = true;
    return true;
}

// ---- system queue

bool QVCAPrinterManager::updateSystemPrinterInfomation(const QString& printerId) {
    const auto e = entry(printerId);
    if (!e) {
        return false;
    }
    // Only a system queue without a stored device URI needs the lookup. Once the URI is stored,
    // later calls stop here and do not ask the printing system again.
    if (!isSystemInstalled(*e) || e->contains(kPM_DeviceURIKey)) {
        return true;
    }
    std::vector<SystemQueue> queues;
    const bool listed = services_.queues(&queues);
    const SystemQueue* found = nullptr;
    for (const auto& q : queues) {
        // The listed test keeps rows from a failed listing from being matched.
        if (listed && QString::fromStdString(q.identifier) == printerId) {
            found = &q;
            break;
        }
    }
    if (!found) {
        std::lock_guard g(lock_);
        // The lock was not held while the queues were listed, so the entry is looked up again
        // before it is marked.
        if (auto it = printers_.find(printerId); it != printers_.end()) {
            it->insert(kPM_PrinterListStateKey, int(kListStateQueueGone));
        }
        return false;
    }
    const QString uri = QString::fromStdString(found->deviceURI);
    // The plug-in is asked outside the lock: device threads must not wait on it.
    const auto address = services_.queueAddress(uri);
    // The entry may have been removed while the plug-in was being asked; it must not be brought
    // back by an insert, so its absence ends the update.
    std::lock_guard g(lock_);
    auto it = printers_.find(printerId);
    if (it == printers_.end()) {
        return false;
    }
    it->insert(kPM_SystemPrinterNameKey, QString::fromStdString(found->name));
    it->insert(kPM_DeviceURIKey, uri);
    // Without an address the URI and queue name are still stored, and the two connection names are
    // left as they were.
    if (address) {
        it->insert(kPM_SystemConenctNameKey, address->first);
        it->insert(kPM_SystemObjectNameKey, address->second);
    }
    // Clears a queue-gone state left by an earlier attempt, now that the queue has been found.
    it->insert(kPM_PrinterListStateKey, int(kListStateNotConnected));
    return true;
}

// ---- entries

QVariant QVCAPrinterManager::printerInformationFromKey(const QString& key,
                                                       const QString& printerId) const {
    // An invalid QVariant stands for both an unknown printer and a missing key; callers that must
    // tell the two apart should use entry.
    std::lock_guard g(lock_);
    auto it = printers_.constFind(printerId);
    return it == printers_.constEnd() ? QVariant() : it->value(key);
}

// Sets one field of an existing entry; an invalid value removes the key. An unknown printer is
// ignored, so a late result from a device thread cannot recreate an entry that was removed
// meanwhile.
void QVCAPrinterManager::replaceObject(const QVariant& value, const QString& key,
                                       const QString& printerId) {
    std::lock_guard g(lock_);
    auto it = printers_.find(printerId);
    if (it == printers_.end()) {
        return;
    }
    if (value.isValid()) {
        it->insert(key, value);
    } else {
        it->remove(key);
    }
}

// The copy stays consistent within itself but does not follow later changes. Methods that need
// several fields take one entry, so they do not mix values from before and after a change.
std::optional<QVariantMap> QVCAPrinterManager::entry(const QString& printerId) const {
    std::lock_guard g(lock_);
    auto it = printers_.constFind(printerId);
    if (it == printers_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// Qt maps share their data until one side writes, so the lock is held only briefly even for a
// large registry.
QMap<QString, QVariantMap> QVCAPrinterManager::snapshot() const {
    std::lock_guard g(lock_);
    return printers_;
}

// clang-format off
QString QVCAPrinterManager::connectionType(const QString& id) const { return printerInformationFromKey(kPM_ConnectionTypeKey, id).toString(); }
// These getters turn a missing printer or key into the type's empty value: an empty string, 0,
// false or an empty map. Each takes the lock anew, so two calls in a row may see different states
// of the entry.
QString QVCAPrinterManager::printerDeviceName(const QString& id) const { return printerInformationFromKey(kPM_ModelNameKey, id).toString(); }
QString QVCAPrinterManager::printerSerialNumber(const QString& id) const { return printerInformationFromKey(kPM_SerialNumberKey, id).toString(); }
QString QVCAPrinterManager::displayPrinterName(const QString& id) const { return printerInformationFromKey(kPM_DisplayUINameKey, id).toString(); }
QString QVCAPrinterManager::systemPrinterName(const QString& id) const { return printerInformationFromKey(kPM_SystemPrinterNameKey, id).toString(); }
QString QVCAPrinterManager::printerUri(const QString& id) const { return printerInformationFromKey(kPM_DeviceURIKey, id).toString(); }
bool QVCAPrinterManager::PrinterConnectionFlag(const QString& id) const { return printerInformationFromKey(kPM_DoConnection, id).toBool(); }
void QVCAPrinterManager::setPrinterConnectionFlag(bool flag, const QString& id) { replaceObject(flag, kPM_DoConnection, id); }
int32_t QVCAPrinterManager::PrinterLoadedMediaTypeEx(const QString& id) const { return printerInformationFromKey(kPM_LoadedMediaKey, id).toInt(); }
// This changes the stored type alone. The loaded marks inside the calibration list keep their old
// values until updateLoadedMediaFlag or another refresh runs.
void QVCAPrinterManager::setPrinterLoadedMediaTypeEx(int32_t type, const QString& id) { replaceObject(type, kPM_LoadedMediaKey, id); }
QVariantMap QVCAPrinterManager::PrinterBasicInformation(const QString& id) const { return printerInformationFromKey(kPM_BasicInfoKey, id).toMap(); }
QVariantMap QVCAPrinterManager::PrinterStatusCodeDict(const QString& id) const { return printerInformationFromKey(kPM_StatusInfoKey, id).toMap(); }
// An empty map is still a valid QVariant, so passing one stores an empty dictionary and does not
// remove the key.
void QVCAPrinterManager::setPrinterStatusCodeDict(const QVariantMap& v, const QString& id) { replaceObject(v, kPM_StatusInfoKey, id); }
bool QVCAPrinterManager::PrinterAllCalibrationInfoGetted(const QString& id) const { return printerInformationFromKey(kPM_IsGettedAllCalibKey, id).toBool(); }
void QVCAPrinterManager::setPrinterAllCalibrationInfoGetted(bool v, const QString& id) { replaceObject(v, kPM_IsGettedAllCalibKey, id); }
QVariantList QVCAPrinterManager::PrinterCalibrationInformations(const QString& id) const { return printerInformationFromKey(kPM_CalibrationInfoKey, id).toList(); }
QVariant QVCAPrinterManager::PrinterCommonCalibInfomation(const QString& id) const { return printerInformationFromKey(kPM_CommonCalibInfoKey, id); }
// Takes a plain QVariant, so here an invalid value does remove the record.
void QVCAPrinterManager::setPrinterCommonCalibInfomation(const QVariant& v, const QString& id) { replaceObject(v, kPM_CommonCalibInfoKey, id); }
QVariantMap QVCAPrinterManager::PrinterCalibrationSchedule(const QString& id) const { return printerInformationFromKey(kPM_ScheduleInfoKey, id).toMap(); }
void QVCAPrinterManager::setPrinterCalibrationSchedule(const QVariantMap& v, const QString& id) { replaceObject(v, kPM_ScheduleInfoKey, id); }
QVariantMap QVCAPrinterManager::PrinterDeltaeInformation(const QString& id) const { return printerInformationFromKey(kPM_DeltaeInfoKey, id).toMap(); }
void QVCAPrinterManager::setPrinterDeltaeInformation(const QVariantMap& v, const QString& id) { replaceObject(v, kPM_DeltaeInfoKey, id); }
QVariantMap QVCAPrinterManager::PrinterSensorInformation(const QString& id) const { return printerInformationFromKey(kPM_SensorInfoKey, id).toMap(); }
void QVCAPrinterManager::setPrinterSensorInformation(const QVariantMap& v, const QString& id) { replaceObject(v, kPM_SensorInfoKey, id); }
QString QVCAPrinterManager::PrinterIPAddress(const QString& id) const { return printerInformationFromKey(kPM_IPAddressKey, id).toString(); }
void QVCAPrinterManager::setPrinterIPAddress(const QString& v, const QString& id) { replaceObject(v, kPM_IPAddressKey, id); }
// clang-format on

QString QVCAPrinterManager::printerObjectName(const QString& id) const {
    const auto e = entry(id);
    if (!e) {
        return {};
    }
    return e->value(isSystemInstalled(*e) ? kPM_SystemObjectNameKey : kPM_ConnectionAddressKey)
        .toString();
}

QString QVCAPrinterManager::connectionName(const QString& id) const {
    const auto e = entry(id);
    if (!e) {
        return {};
    }
    return e->value(isSystemInstalled(*e) ? kPM_SystemConenctNameKey : kPM_ConnectionAddressKey)
        .toString();
}

// Builds the name just as groupIndexOf does for its settings lookup, so a change to the prefix has
// to be made in both places.
QString QVCAPrinterManager::printerLongName(const QString& id) const {
    const auto e = entry(id);
    return e ? QStringLiteral("Orvane ") + e->value(kPM_ModelNameKey).toString() : QString();
}

int32_t QVCAPrinterManager::PrinterListState(const QString& id) const {
    const QVariant v = printerInformationFromKey(kPM_PrinterListStateKey, id);
    return v.isValid() ? v.toInt() : int32_t(kListStateNotConnected);
}

// Goes through applyListState, not replaceObject, so that a final state is kept and stale device
// data is dropped.
void QVCAPrinterManager::setPrinterListState(int32_t state, const QString& id) {
    std::lock_guard g(lock_);
    if (auto it = printers_.find(id); it != printers_.end()) {
        applyListState(&*it, state);
    }
}

// Stores what the device reported and checks that it is the registered one. Model and serial must
// both be reported; if either is missing the check fails, even for a system queue. For example, an
// entry with serial 123 whose device reports 124 is marked as another device, loses its
// calibration list and has its unit flag turned off. A passing check does not change the list
// state.
void QVCAPrinterManager::setPrinterBasicInformation(const QVariantMap& basic, const QString& id) {
    std::lock_guard g(lock_);
    auto it = printers_.find(id);
    if (it == printers_.end()) {
        return;
    }
    // The information must be stored before the check: on a mismatch dropDeviceData turns the unit
    // flag off in this new copy, which a later insert would overwrite.
    it->insert(kPM_BasicInfoKey, basic);
    const bool hasModel = basic.contains(kPM_PbModelKey);
    const bool hasSerial = basic.contains(kPM_PbSerialKey);
    const QString devModel = basic.value(kPM_PbModelKey).toString();
    const QString serial = basic.value(kPM_PbSerialKey).toString();
    bool pass = false;
    if (hasModel && hasSerial && !id.isEmpty() && isSystemInstalled(*it)) {
        pass = true; // a queue's printer is whatever device the queue reaches
    } else if (it->contains(kPM_ModelNameKey) && it->contains(kPM_SerialNumberKey) && hasModel &&
               hasSerial) {
        pass = it->value(kPM_ModelNameKey).toString() == devModel &&
               it->value(kPM_SerialNumberKey).toString() == serial;
    }
    if (pass) {
        // This matters for system queues, whose serial was not compared and may have changed. For
        // other printers the value is already the same.
        it->insert(kPM_SerialNumberKey, serial);
    } else {
        applyListState(&*it, kListStateOtherDevice);
    }
}

bool QVCAPrinterManager::PrinterHasSpectroPhotoMeter(const QString& id) const {
    return PrinterBasicInformation(id).value(kPM_PbUnitKey).toBool();
}

// nullopt and an empty list differ: nullopt drops the list and marks it as not fetched, while an
// empty list is stored as a complete answer from a printer with no records.
void QVCAPrinterManager::setPrinterCalibrationInformations(const std::optional<QVariantList>& list,
                                                           const QString& id) {
    std::lock_guard g(lock_);
    auto it = printers_.find(id);
    if (it == printers_.end()) {
        return;
    }
    if (!list) {
        it->remove(kPM_CalibrationInfoKey);
        it->insert(kPM_IsGettedAllCalibKey, false);
        return;
    }
    it->insert(kPM_CalibrationInfoKey, *list);
    it->insert(kPM_IsGettedAllCalibKey, true);
    // The refresh reads the list from the entry, so it has to follow the insert.
    refreshLoadedMediaFlags(&*it);
}

// Turns off just the unit flag and, unlike dropDeviceData, keeps the calibration list. Without
// basic information there is nothing to change, as a missing flag already reads as false.
void QVCAPrinterManager::unitAvailableToOff(const QString& id) {
    std::lock_guard g(lock_);
    auto it = printers_.find(id);
    if (it == printers_.end() || !it->contains(kPM_BasicInfoKey)) {
        return;
    }
    QVariantMap basic = it->value(kPM_BasicInfoKey).toMap();
    basic.insert(kPM_PbUnitKey, false);
    it->insert(kPM_BasicInfoKey, basic);
}

// Callers may still hold copies of the entry, and their later writes by identifier then have no
// effect. Removing an unknown identifier does nothing.
void QVCAPrinterManager::removeEntry(const QString& id) {
    std::lock_guard g(lock_);
    printers_.remove(id);
}

int QVCAPrinterManager::count() const {
    std::lock_guard g(lock_);
    return int(printers_.size());
}

// The identifiers come in ascending order, as the map keeps its keys sorted. An entry may be gone
// by the time the caller asks for it.
QStringList QVCAPrinterManager::printerIds() const {
    std::lock_guard g(lock_);
    return printers_.keys();
}

} // namespace orv::consolva
