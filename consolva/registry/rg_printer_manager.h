// The console's one registry of managed printers: one dictionary per
// printer (its entry) keyed by printer id, the entry accessors the views and
// the device threads use, the list state and the device busy gate; the list
// management (load, sync with the print queues, add, delete, import, export,
// search) and the printer groups and outline items.
//
// Every read takes the lock and hands out a copy, and every change is made
// under it: device threads store into entries while the main thread builds
// lists and rows from them.
#pragma once

#include "ac_app_context.h"
#include "ac_calib_record.h"
#include "ac_dialog_types.h"
#include "pontrel/Pontrel.h"
#include "registry/rg_registry_host.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orv::app {
class ExternalParamManager;
}

namespace orv::consolva {

// List states of an entry ("liststate"), shared with the calibration
// runner's record.
using app::kListStateNoAddress;
using app::kListStateNotConnected;
using app::kListStateNotIPv6Address;
using app::kListStateOtherDevice;
using app::kListStateQueueGone;
using app::kListStateRead;
using app::ListState;

// Result codes of the registry's file operations.
enum RegistryCode : int32_t {
    kRegistryOk = 0,
    kRegistryBackupUsed = 1,
    kRegistryUnreadable = 2,
    kRegistryNotWritten = 3,
    kRegistryImportFailed = 4,
    kRegistryExportFailed = 5,
    kRegistryBackupNotWritten = 6, // the managed file was written, its backup not
};

// One local print queue.
struct SystemQueue {
    std::string identifier;
    std::string name;
    std::string deviceURI;
};

// Where the registry meets the system; every member but the host has a
// default for the running console, tests replace them.
struct RegistryServices {
    // Lists the local print queues; false when the list cannot be had.
    std::function<bool(std::vector<SystemQueue>*)> queues;
    // Connection name and object name of a queue's printer address.
    std::function<std::optional<std::pair<QString, QString>>(const QString& deviceURI)>
        queueAddress;
    // Runs a printer search and gives its archived result (empty when there
    // is none); *skippedUSB when the USB part was left out.
    std::function<QByteArray(const s_searchInfo& request, bool* skippedUSB)> search;
    // Whether a USB search can run now.
    std::function<bool()> canUSBSearch;
    // The printer settings and user defaults of this program.
    app::AppContext app;
    // Seeds the printer id generator (the time in seconds by default).
    std::function<uint32_t()> idSeed;
    // The time that names files set aside.
    std::function<QDateTime()> now;
    // The window side, which shows the registry's alerts (not owned). The
    // console's window library supplies it; without one they go unshown.
    RegistryHost* host = nullptr;

    // The running console's services.
    static RegistryServices forRunningConsole();
};

// What the console's main controller is told; each call defaults to nothing.
class RegistryDelegate {
public:
    virtual ~RegistryDelegate() = default;
    virtual void showMainWindow(bool) {}
    virtual void showPrinterManagementResult(bool /*deleted*/) {}
    virtual void showAddPrinterSelectionView(const QList<QVariantMap>&) {}
    virtual void showImportPrinterSelectionView(const QList<QVariantMap>&) {}
    virtual void startPrinterInfomationUpdate() {}
};

class QVCAPrinterManager {
public:
    // The console's registry.
    static QVCAPrinterManager& sharedManager();
    explicit QVCAPrinterManager(RegistryServices services);
    QVCAPrinterManager(const QVCAPrinterManager&) = delete;
    QVCAPrinterManager& operator=(const QVCAPrinterManager&) = delete;

    // ---- device busy gate
    void setDVKUsing(bool using_);
    bool DVKUsing() const;
    // Tests and sets the gate in one hold of the lock: true when the caller
    // now holds it.
    bool takeDVKUsing();
    void setDVKProcObject(void* procObject) { procObject_ = procObject; }
    void* dvkProcObject() const { return procObject_; }

    // Refreshes the system-queue keys of a system-installed entry: true when
    // the entry can be used.
    bool updateSystemPrinterInfomation(const QString& printerId);

    // ---- entries (copies)
    QVariant printerInformationFromKey(const QString& key, const QString& printerId) const;
    // Sets `key` (removes it for an invalid value); nothing for an unknown id.
    void replaceObject(const QVariant& value, const QString& key, const QString& printerId);
    std::optional<QVariantMap> entry(const QString& printerId) const;
    QMap<QString, QVariantMap> snapshot() const;

    QString connectionType(const QString& id) const;
    QString printerDeviceName(const QString& id) const;
    QString printerSerialNumber(const QString& id) const;
    QString displayPrinterName(const QString& id) const;
    QString systemPrinterName(const QString& id) const;
    QString printerUri(const QString& id) const;
    QString printerObjectName(const QString& id) const;
    QString connectionName(const QString& id) const;
    QString printerLongName(const QString& id) const;
    bool PrinterConnectionFlag(const QString& id) const;
    void setPrinterConnectionFlag(bool flag, const QString& id);
    int32_t PrinterListState(const QString& id) const;
    // Follows the list-state rules: 3 is final until the next load; 3 and 5
    // turn the unit off and drop the calibration list.
    void setPrinterListState(int32_t state, const QString& id);
    int32_t PrinterLoadedMediaTypeEx(const QString& id) const;
    void setPrinterLoadedMediaTypeEx(int32_t type, const QString& id);
    QVariantMap PrinterBasicInformation(const QString& id) const;
    // Stores the basic information and checks model and serial against the
    // entry (list state 3 on a mismatch).
    void setPrinterBasicInformation(const QVariantMap& basic, const QString& id);
    bool PrinterHasSpectroPhotoMeter(const QString& id) const;
    QVariantMap PrinterStatusCodeDict(const QString& id) const;
    void setPrinterStatusCodeDict(const QVariantMap& status, const QString& id);
    bool PrinterAllCalibrationInfoGetted(const QString& id) const;
    void setPrinterAllCalibrationInfoGetted(bool getted, const QString& id);
    QVariantList PrinterCalibrationInformations(const QString& id) const;
    // An array sets "calibInfoGettedAll" and refreshes the loaded-media
    // marks; nullopt removes the list and clears the flag.
    void setPrinterCalibrationInformations(const std::optional<QVariantList>& list,
                                           const QString& id);
    QVariant PrinterCommonCalibInfomation(const QString& id) const;
    void setPrinterCommonCalibInfomation(const QVariant& info, const QString& id);
    QVariantMap PrinterCalibrationSchedule(const QString& id) const;
    void setPrinterCalibrationSchedule(const QVariantMap& schedule, const QString& id);
    QVariantMap PrinterDeltaeInformation(const QString& id) const;
    void setPrinterDeltaeInformation(const QVariantMap& info, const QString& id);
    QVariantMap PrinterSensorInformation(const QString& id) const;
    void setPrinterSensorInformation(const QVariantMap& info, const QString& id);
    QString PrinterIPAddress(const QString& id) const;
    void setPrinterIPAddress(const QString& address, const QString& id);
    void unitAvailableToOff(const QString& id);

    // ---- list management (main thread)
    void loadPrinters(RegistryDelegate* delegate);
    void unloadPrinters();
    void importPrinters(const QString& path, RegistryDelegate* delegate);
    int32_t updateDataBase(const QStringList& printerIds, const QList<QVariantMap>* newPrinters,
                           bool isDelete, const QString* extarnalPath);
    void setChangePrinterList(const QList<QVariantMap>* rows);
    void appendSelectPrinter(bool removeSystemInstalled);
    void deleteSelectPrinter();
    void joinImportPrinterAndSelectPrinter();
    void setSynchronize(bool synchronize);
    // Whom the registry tells about selections and results from now on.
    void setDelegate(RegistryDelegate* delegate) { delegate_ = delegate; }
    // The window side that shows the registry's alerts (not owned).
    void setHost(RegistryHost* host) { services_.host = host; }
    bool synchronize() const { return synchronize_; }
    bool isLoadProc() const { return isLoadProc_; }
    bool didLoadError() const { return didLoadError_; }
    // The file's records past the maximum at the last load, as read: not
    // managed, but written back with the managed list so they are not lost.
    const QList<QVariantMap>& notLoadedRecords() const { return notLoadedRecords_; }
    uint32_t maxCount() const { return printer_max_; }
    int count() const;
    int searchCount() const;
    int importPrintersCount() const;
    QStringList printerIds() const;
    QList<QVariantMap> sortedPrinters() const;
    QStringList sortedPrinterIds() const;
    // A fresh "%08X" id no entry has.
    QString searchPrinterID();
    // Makes an entry from a file or search record; its id.
    QString appendManagementPrinter(const QVariantMap& record);
    // File-layer code to registry code.
    static int32_t cmpXMLErrorCode(int32_t fileCode);
    // The alert of a registry code; `kept` names the unreadable files that
    // were moved aside, so the user can find them.
    void showDBErrorMessage(int32_t registryCode, const std::vector<std::string>& kept = {});

    // ---- search
    void setSearchRange(int32_t range) { search_range_ = range; }
    void setSearchAddress(const std::optional<QString>& address) { searchAddress_ = address; }
    // Runs the search with the gate held (refused, empty, while a device
    // thread holds it); never fails, an unreadable result is an empty list.
    QList<QVariantMap> executeSearchPrinters();
    // What one search gave: the printers found, and whether its USB part
    // was left out because a USB printer is in use.
    struct SearchOutcome {
        QList<QVariantMap> found;
        bool skippedUSB = false;
    };
    // The search itself, for a caller that holds the gate. It shows and
    // asks nothing, so it may run on a worker thread: a search takes as
    // long as its printers take to answer.
    SearchOutcome searchWithGateHeld();
    // Tells the user what the search left out (main thread).
    void reportSearchOutcome(const SearchOutcome& outcome);
    bool canUSBSearch() const;
    int32_t searchRange() const { return search_range_; }
    std::optional<QString> searchAddress() const { return searchAddress_; }
    // Hands the printers a search found to the delegate as add rows.
    void showSearchResult(const QList<QVariantMap>& found) {
        showSelectionPanelOfPrinterForAdd(found);
    }

    // ---- rows of the printer selection panel
    // One add row per found printer, compared with the managed printers:
    // already managed ones first (checked and fixed), then the others, each
    // group by display name.
    QList<QVariantMap> addRows(const QList<QVariantMap>& found) const;
    // One row per given entry (system-installed printers kept beside an
    // import), unchecked and changeable.
    QList<QVariantMap> importRows(const QList<QVariantMap>& entries) const;
    // The managed printers as rows: for the delete panel (unchecked, with
    // printers registered twice marked) or as the add rows' comparison rows.
    QList<QVariantMap> allPrinters(bool forDelete) const;

    // ---- groups and outline items (Part of the same class)
    int32_t groupIndex(const QString& id) const;
    QByteArray loadMediaGUID(const QString& id) const;
    std::optional<QVariantMap> PrinterCalibrationInformationWithMediaType(int32_t type,
                                                                          const QString& id) const;
    std::optional<QVariantMap> calibrationInformationOfTargetData(const QByteArray& guid,
                                                                  const QString& id) const;
    std::optional<QString> calibrationMediaNameWithTypeEx(int32_t type, const QString& id) const;
    std::optional<QByteArray> mediaGuidDataWithTypeEx(int32_t type, const QString& id) const;
    void setPrinterCalibrationInformation(const std::optional<QVariantMap>& info, int32_t type,
                                          const QString& id);
    void updateLoadedMediaFlag(const QString& id);
    void makeFilterdCalibrationInformations(const QString& id, int32_t filter);
    std::optional<QVariantList> FilteredCalibrationInformations(const QString& id) const;
    int32_t paperStatusWithGUID(const QByteArray& guid, const QString& id) const;
    static bool isUserMedia(int32_t mediaType);
    QList<QVariantMap> startupPrinters() const;
    QList<QVariantMap> groupPrinters() const;

private:
    // The file's records (found printers) with friendly names of every
    // non-queue printer blanked, so they get fresh ids.
    static void deletePrinterQueueNameFromLoadedSearchPrinters(QList<QVariantMap>* records);
    QList<QVariantMap> printerSearch(int32_t connect, bool* skippedUSB);
    // Through the host; none shown without one.
    void alert(const QString& text, int32_t type) const;
    void showMessageDialog(const char* key, int32_t type) const;
    void removeSystemInstalledEntries();
    void removeEntry(const QString& id);
    void showSelectionPanelOfPrinterForAdd(const QList<QVariantMap>& found);
    void showSelectionPanelOfPrinterForImport(const QList<QVariantMap>& queues);
    void finishLoadPrinter(bool show);
    // Tells the user which of the file's printers were left out at load.
    void showNotLoadedPrinters() const;
    // The alerts of an import's write; on success the console reloads.
    void finishImportWrite(int32_t registryCode);
    // Calibration questions on a copy of one entry.
    static std::optional<QVariantMap> calibrationOfType(const QVariantMap& entry, int32_t type);
    // The name of media type `type` as a calibration names it: its own
    // dictionary's, else the printer's common calibration's when that is of
    // this type (the common medium need not be in the printer's media list).
    static std::optional<QString> calibrationMediaName(const QVariantMap& entry, int32_t type);
    static std::optional<QVariantMap> calibrationOfGUID(const QVariantMap& entry,
                                                        const QByteArray& guid);
    static int32_t paperStatus(const QVariantMap& entry, const QByteArray& guid);
    static int32_t groupIndexOf(const QVariantMap& entry,
                                const app::ExternalParamManager& settings);
    static QVariantMap leafPrinter(const QVariantMap& entry, bool standAlone);
    static void checkCalibrationTarget(QList<QVariantMap>* items);
    static void setDisplayIconName(QList<QVariantMap>* items,
                                   const QMap<QString, QVariantMap>& entries);
    static void refreshLoadedMediaFlags(QVariantMap* entry);
    QList<QVariantMap> sortedSnapshot() const;

    RegistryServices services_;
    mutable std::mutex lock_;
    QMap<QString, QVariantMap> printers_;
    uint32_t printer_max_ = 20;
    bool synchronize_ = true;
    int32_t search_range_ = -1;
    std::optional<QString> searchAddress_;
    std::optional<QList<QVariantMap>> changePrinterList_;
    std::optional<QList<QVariantMap>> importPrinters_;
    RegistryDelegate* delegate_ = nullptr;
    void* procObject_ = nullptr;
    bool nowUpdateing_ = false; // the device busy gate, under lock_
    bool isLoadProc_ = false;
    bool didLoadError_ = false;
    QList<QVariantMap> notLoadedRecords_;
    bool seeded_ = false;
    std::mt19937 idGenerator_;
};

// The text of localisation key `key` with %1, %2 ... replaced by `args`; a
// text without such places (a test's identity table) gets them appended.
QString formatLocalized(const char* key, const QStringList& args);

} // namespace orv::consolva
