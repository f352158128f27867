// Stands between one printer's device operator and the registry: each
// reading method asks the printer one question, turns the answer into the
// dictionary the registry keeps for the printer and stores it through the
// registry's locked setters; the two writing methods send a schedule or a
// delta E setting from the registry's dictionary form to the printer.
//
// Every public device method answers a plain code (MediatorResult); the
// registry keeps what it held before the failing step. A mediator is used
// by one thread at a time: the device worker that made it while it holds the
// device busy gate, or the main thread for the record applier and the
// converters (no operator then).
#pragma once

#include "pontrel/PontrelTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace orv::app {
class DVKOperator;
}

namespace orv::consolva {

class QVCAPrinterManager;

enum MediatorResult : int32_t {
    kMediatorOk = 0,
    kMediatorConnectError = 1, // the printer could not be reached
    kMediatorPrinterError = 2, // the printer answered with a failure, or anything else went wrong
};

// The detail code whose presence in the printer's list is the extended warning.
inline constexpr int32_t kExtendedWarningDetailCode = 0x018A1001;

// What the calibration dictionary is made from besides the printer's record.
struct CalibrationEntryData {
    std::optional<QByteArray> guid;      // 16 bytes
    std::optional<QDateTime> targetDate; // the media entry's target date
    bool showPanel = false;
    bool supportSPCalib = false;
    bool supportMSCalib = false;
};

class DVKMediator {
public:
    // `op` may be null for a mediator that only applies runner records or
    // converts; it is not owned.
    DVKMediator(app::DVKOperator* op, QString printerId, QVCAPrinterManager& registry);
    // Virtual so that the device threads can be driven by a scripted printer.
    virtual ~DVKMediator() = default;
    DVKMediator(const DVKMediator&) = delete;
    DVKMediator& operator=(const DVKMediator&) = delete;

    virtual int32_t openAdminPort();
    virtual int32_t closeAdminPort();
    virtual int32_t printerBasicInfo(bool openflag);
    virtual int32_t printerStatus(bool openflag);
    // Stores loaded media type 0 on any failure.
    virtual int32_t loadedMediaType(bool openflag);
    // Common calibration and the calibration of every media of the printer's
    // table. A connection failure that ends the pass answers 1 and leaves the
    // stored (shorter) list marked incomplete, so it is read again; any other
    // failed entry is skipped silently.
    virtual int32_t calibrationHistory(bool openflag);
    virtual int32_t calibrationHistoryWithMedia(int32_t mediaType, bool openflag);
    // A schedule without a timing text is not stored (the answer stays 0).
    virtual int32_t colorCheckSchedule(bool openflag);
    virtual int32_t setcolorCheckSchedule(const QVariantMap& schedule, bool openflag);
    virtual int32_t deltaESetting(bool openflag);
    virtual int32_t setdeltaESetting(const QVariantMap& deltae, bool openflag);
    virtual int32_t sensorInfo(bool openflag);

    // Applies a calibration runner's finish record: no record sets list
    // state 1 and media 0; a record is applied only when it is exactly 388
    // bytes with a list state of 0 to 5. False when a record was refused.
    bool changeCalibrationHistory(const std::optional<QByteArray>& data);

    // ---- conversions (no device, no registry write)
    static QVariantMap printerBasicInfoToDictionary(const s_prnBasicInfo& info);
    // Nothing when the schedule has no timing text (timing 4 with week 0).
    static std::optional<QVariantMap> scheduleInfoToDictionary(const s_cchk_schedule& schedule);
    static s_cchk_schedule scheduleInfoDictionaryToCChkSchedule(const QVariantMap& schedule);
    static std::optional<QString> colorCheckTimingString(int32_t timing, int32_t week, int32_t day,
                                                         int32_t hour, int32_t minute);
    static QVariantMap deltaeInfoToDictionary(const s_cchk_deltae& deltae);
    static s_cchk_deltae deltaeInfoDictionaryToCChkDeltae(const QVariantMap& deltae);
    static QVariantMap sensorInfoToDictionary(const s_sensorInfo& sensor);
    static QString stringWithHRMPFirmVersion(int32_t firmVersion);
    static QString backingString(int32_t backing, bool returnErrStr);
    static int32_t colorCheckResultValue(const s_calibration& calibration);
    static int32_t convertPrinterDotCountToAppDotCoutValue(int32_t dotCountState);
    static int32_t calibrationStatus(int32_t resultValue, bool notify, int32_t dotCount);
    // The target date of a media entry: six 16-bit values in host order.
    static QDateTime mediaTargetCreateDate(const char* twelveBytes);
    static CalibrationEntryData entryDataOf(const s_mit_media_info& entry);

    // Whether the record counts as a calibration made with its own media,
    // against the printer's common calibration held in the registry.
    bool isCalibratedThisMedia(const s_calibration& calibration) const;
    QVariantMap calibrationInfoToDictionary(const s_calibration& calibration,
                                            const CalibrationEntryData& entry, bool isCommon) const;

private:
    // Raises by the plug-in's status: 8 a connection error, others a
    // printer error.
    static void check(int32_t status);
    // Reads and stores the common calibration of `mediaType` (raises).
    void updateCommonCalibrationInfoFromPrinter(int32_t mediaType, bool openflag);

    app::DVKOperator* op_;
    QString printerId_;
    QVCAPrinterManager& registry_;
};

} // namespace orv::consolva
