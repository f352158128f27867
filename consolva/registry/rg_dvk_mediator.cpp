/*
 * Reads and sets a printer's data through op_ and keeps the results in the registry under
 * printerId_. A device method fills a plug-in struct, converts it to a dictionary and stores that;
 * its return value only tells success, lost connection or printer error. check throws on a failed
 * status and guarded turns the throw into that code, so the steps after a failure are skipped.
 * changeCalibrationHistory feeds the registry from the runner's record instead, through the same
 * conversions. calibrationInfoToDictionary itself reads the common calibration from the registry,
 * so that one must be stored before the media that may borrow from it.
 */
#include "rg_dvk_mediator.h"

#include "ac_calib_record.h"
#include "ac_dvk_operator.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_string_utils.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace orv::consolva {

namespace {

// A failed device call on its way to the public method's boundary.
struct DeviceError {
    // Already one of the mediator's own codes, not the plug-in's status: check has translated it.
    int32_t code;
};

// Runs one public method's steps and turns what they raised into its code.
// Anything else thrown is a failure too, never a success.
template <typename Steps>
int32_t guarded(Steps&& steps) {
    // Registry writes made before a throw are not undone, so steps that belong together should
    // finish their device calls before the first write.
    try {
        steps();
        return kMediatorOk;
    } catch (const DeviceError& e) {
        return e.code;
    } catch (...) {
        return kMediatorPrinterError;
    }
}

constexpr int32_t kCalibrationModeOwn = 1;
constexpr int32_t kCalibrationModeCommon = 2;

// The panel name a printer gives a media-table entry that holds no medium.
bool isPlaceholderPanelName(const char (&lcdName)[20]) {
    // One asterisk and 15 spaces, 16 characters in all, compared exactly: an asterisk followed by
    // 14 spaces is a medium's name. strnlen keeps the read inside the 20 bytes even when the field
    // has no terminator.
    static const QByteArray placeholder = QByteArray("*") + QByteArray(15, ' ');
    return QByteArray(lcdName, qsizetype(strnlen(lcdName, sizeof lcdName))) == placeholder;
}

// A sensor text read as an integer: 0 when absent or not a number.
int32_t intOfText(const char* text) {
    if (!text) {
        return 0;
    }
    bool ok = false;
    // The whole text must be an integer: " 23 " gives 23, but "23.5" gives 0.
    const int32_t v = QString::fromUtf8(text).trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString textOrEmpty(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

QString temperatureUnit() {
    return app::localizedString(QStringLiteral("WID643"));
}

// Copies the bytes out because an offset in the array need not be aligned for T. There is no
// bounds check: the caller must know that offset plus the size of T lies within the data.
template <typename T>
T readAt(const QByteArray& data, size_t offset) {
    T v{};
    std::memcpy(&v, data.constData() + offset, sizeof v);
    return v;
}

} // namespace

// The device methods use op_ without testing it, so they need a non-null operator.
// changeCalibrationHistory and the conversions do not touch it.
DVKMediator::DVKMediator(app::DVKOperator* op, QString printerId, QVCAPrinterManager& registry)
    : op_(op), printerId_(std::move(printerId)), registry_(registry) {}

// Throws DeviceError, so it belongs inside guarded or in a helper called from there. Code that
// must go on after a failed call, such as the loop in calibrationHistory, compares the raw status
// instead.
void DVKMediator::check(int32_t status) {
    if (status == kPrinterResultSuccess) {
        return;
    }
    throw DeviceError{status == kPrinterResultNoConnection ? kMediatorConnectError
                                                           : kMediatorPrinterError};
}

// ---- device methods

int32_t DVKMediator::openAdminPort() {
    return guarded([&] { check(op_->executeAdminOpen()); });
}

int32_t DVKMediator::closeAdminPort() {
    return guarded([&] { check(op_->executeAdminClose()); });
}

int32_t DVKMediator::printerBasicInfo(bool openflag) {
    return guarded([&] {
        s_prnBasicInfo info{};
        check(op_->basicInformation(&info, openflag));
        registry_.setPrinterBasicInformation(printerBasicInfoToDictionary(info), printerId_);
    });
}

int32_t DVKMediator::printerStatus(bool openflag) {
    return guarded([&] {
        int32_t detail = 0, state = 0, reason = 0;
        check(op_->ComponentInfo(&detail, &state, &reason, openflag));
        int32_t* list = nullptr;
        int32_t count = 0;
        // Both reads must succeed before anything is stored. If this one fails, the registry keeps
        // its former status and the detail just read is dropped.
        check(op_->PrinterDetailCodeList(&list, &count, openflag));
        bool extWarn = false;
        // One matching code anywhere in the list is enough. A null list counts as no extended
        // warning, whatever the count says.
        for (int32_t i = 0; list && i < count; ++i) {
            extWarn = extWarn || list[i] == kExtendedWarningDetailCode;
        }
        op_->DeletePrinterDetailCode();
        registry_.setPrinterStatusCodeDict(
            {{kPM_StatusDetailKey, detail}, {kPM_StatusonExtWarnKey, extWarn}}, printerId_);
    });
}

int32_t DVKMediator::loadedMediaType(bool openflag) {
    // The code is kept rather than returned at once, because a failure has one more step to do
    // after guarded.
    const int32_t r = guarded([&] {
        s_media media{};
        const int32_t status = op_->loadedMediaInfo(&media, openflag);
        // An empty printer counts as a failure here, which leads to the reset to 0 below.
        if (status == kPrinterResultNoMedia) {
            throw DeviceError{kMediatorPrinterError};
        }
        check(status);
        // A medium that sits in neither the roll nor the manual tray is treated as not loaded,
        // even though the read itself succeeded.
        if (!app::DVKOperator::isLoadedRollTray(media) &&
            !app::DVKOperator::isLoadedManualTray(media)) {
            throw DeviceError{kMediatorPrinterError};
        }
        registry_.setPrinterLoadedMediaTypeEx(media.mediumCode, printerId_);
    });
    if (r != kMediatorOk) {
        // After any failure, a lost connection included, the registry holds 0 instead of the
        // medium from an earlier read.
        registry_.setPrinterLoadedMediaTypeEx(0, printerId_);
    }
    return r;
}

int32_t DVKMediator::calibrationHistory(bool openflag) {
    return guarded([&] {
        s_mit_media_info* table = nullptr;
        int32_t count = 0;
        check(op_->mitMediaInfo(&table, &count, openflag));
        // The table is the plug-in's; keep a copy across the further reads.
        std::vector<s_mit_media_info> entries;
        if (table && count > 0) {
            entries.assign(table, table + count);
        }
        op_->disposeMitMediaInfo();

        const int32_t lang = app::DVKOperator::langCode();
        QVariantList list;
        // The status of the latest read within one pass. A lost connection ends the loop with this
        // value kept for the test after it; any other failure is reset at the end of the pass. A
        // failed common read in the first pass also skips that entry's own read.
        int32_t last = kPrinterResultSuccess;
        for (size_t i = 0; i < entries.size(); ++i) {
            const s_mit_media_info& entry = entries[i];
            // The common calibration is read once, by way of the first entry's media type, even if
            // that entry is a placeholder. It has to be in the registry before any own calibration
            // is converted, since the conversion compares with it and may borrow its values.
            if (i == 0) {
                s_calibration common{};
                last = op_->calibrationInfo(entry.mediaType, lang, kCalibrationModeCommon, openflag,
                                            &common);
                if (last == kPrinterResultSuccess) {
                    registry_.setPrinterCommonCalibInfomation(
                        calibrationInfoToDictionary(common, {}, true), printerId_);
                }
            }
            if (last == kPrinterResultSuccess && !isPlaceholderPanelName(entry.lcdName)) {
                s_calibration own{};
                last = op_->calibrationInfo(entry.mediaType, lang, kCalibrationModeOwn, openflag,
                                            &own);
                if (last == kPrinterResultSuccess) {
                    list.append(calibrationInfoToDictionary(own, entryDataOf(entry), false));
                }
            }
            if (last == kPrinterResultNoConnection) {
                break; // the printer is gone: no further entry can be read
            }
            last = kPrinterResultSuccess; // a failed entry only skips itself
        }
        // Stored even when the loop broke off. With three entries and the connection lost at the
        // third, the first two are stored, the list is marked as not complete and the method
        // returns kMediatorConnectError.
        registry_.setPrinterCalibrationInformations(list, printerId_);
        if (last == kPrinterResultNoConnection) {
            // What was read stays shown, but the list is not complete: it is
            // read again next time.
            registry_.setPrinterAllCalibrationInfoGetted(false, printerId_);
            throw DeviceError{kMediatorConnectError};
        }
    });
}

// Has no guarded of its own: a failure is thrown on to the caller, which must run it inside one.
void DVKMediator::updateCommonCalibrationInfoFromPrinter(int32_t mediaType, bool openflag) {
    s_calibration common{};
    check(op_->calibrationInfo(mediaType, app::DVKOperator::langCode(), kCalibrationModeCommon,
                               openflag, &common));
    registry_.setPrinterCommonCalibInfomation(calibrationInfoToDictionary(common, {}, true),
                                              printerId_);
}

int32_t DVKMediator::calibrationHistoryWithMedia(int32_t mediaType, bool openflag) {
    return guarded([&] {
        // Comes first because the conversion of the media's own calibration below looks the common
        // one up in the registry.
        updateCommonCalibrationInfoFromPrinter(mediaType, openflag);
        s_calibration own{};
        check(op_->calibrationInfo(mediaType, app::DVKOperator::langCode(), kCalibrationModeOwn,
                                   openflag, &own));
        CalibrationEntryData entry;
        const auto held =
            registry_.PrinterCalibrationInformationWithMediaType(mediaType, printerId_);
        // The GUID, the target date and the flags come from the media table, not from
        // calibrationInfo. The GUID key is written only for an entry that had them, so its
        // presence shows that they can be reused without reading the table again.
        if (held && held->contains(kPM_CiMediaGUIDKey)) {
            entry.guid = held->value(kPM_CiMediaGUIDKey).toByteArray();
            entry.showPanel = held->value(kPM_CiIsShowPanelKey).toBool();
            entry.supportSPCalib = held->value(kPM_CiCanSPCalibKey).toBool();
            entry.supportMSCalib = held->value(kPM_CiCanMSCalibKey).toBool();
            // The date is optional on its own: without the key it stays unset, and the new
            // dictionary has no date key either.
            if (held->contains(kPM_CiTargetCreateDateKey)) {
                entry.targetDate = held->value(kPM_CiTargetCreateDateKey).toDateTime();
            }
        } else {
            s_mit_media_info* table = nullptr;
            int32_t count = 0;
            check(op_->mitMediaInfo(&table, &count, openflag));
            // If the table has no such media type, entry keeps its defaults and the calibration is
            // stored without a GUID key.
            for (int32_t i = 0; table && i < count; ++i) {
                if (table[i].mediaType == mediaType) {
                    entry = entryDataOf(table[i]);
                    break;
                }
            }
            op_->disposeMitMediaInfo();
        }
        registry_.setPrinterCalibrationInformation(calibrationInfoToDictionary(own, entry, false),
                                                   mediaType, printerId_);
    });
}

int32_t DVKMediator::colorCheckSchedule(bool openflag) {
    return guarded([&] {
        s_cchk_schedule schedule{};
        check(op_->calibrationSchedule(&schedule, openflag));
        // A weekly schedule with a weekday outside 1 to 7 gives no dictionary. The registry then
        // keeps the schedule it has, and the method still returns kMediatorOk.
        if (auto dict = scheduleInfoToDictionary(schedule)) {
            registry_.setPrinterCalibrationSchedule(*dict, printerId_);
        }
    });
}

int32_t DVKMediator::setcolorCheckSchedule(const QVariantMap& schedule, bool openflag) {
    return guarded([&] {
        check(
            op_->setCalibrationSchedule(scheduleInfoDictionaryToCChkSchedule(schedule), openflag));
        // Reached only once the printer has accepted the schedule. The caller's dictionary is
        // stored as given, its kPM_CcshTimingStringKey text included, which is not worked out anew
        // here.
        registry_.setPrinterCalibrationSchedule(schedule, printerId_);
    });
}

int32_t DVKMediator::deltaESetting(bool openflag) {
    return guarded([&] {
        s_cchk_deltae deltae{};
        check(op_->deltaESetting(&deltae, openflag));
        registry_.setPrinterDeltaeInformation(deltaeInfoToDictionary(deltae), printerId_);
    });
}

int32_t DVKMediator::setdeltaESetting(const QVariantMap& deltae, bool openflag) {
    return guarded([&] {
        // As with the schedule, a refusal by the printer throws here and leaves the registry's
        // values as they were.
        check(op_->setDeltaESetting(deltaeInfoDictionaryToCChkDeltae(deltae), openflag));
        registry_.setPrinterDeltaeInformation(deltae, printerId_);
    });
}

int32_t DVKMediator::sensorInfo(bool openflag) {
    return guarded([&] {
        s_sensorInfo sensor{};
        check(op_->sensorInfomation(&sensor, openflag));
        // The texts are the plug-in's: make the dictionary before freeing them.
        const QVariantMap dict = sensorInfoToDictionary(sensor);
        op_->deleteSensorInfomation();
        registry_.setPrinterSensorInformation(dict, printerId_);
    });
}

// ---- the runner's record

bool DVKMediator::changeCalibrationHistory(const std::optional<QByteArray>& data) {
    namespace rec = app::calib_record;
    // No record means that the printer is not connected: the loaded medium and the list state are
    // reset, while the calibrations already held stay. The result is true because false is kept
    // for a refused record.
    if (!data) {
        registry_.setPrinterLoadedMediaTypeEx(0, printerId_);
        registry_.setPrinterListState(kListStateNotConnected, printerId_);
        return true;
    }
    // The record arrives from another process: anything but the runner's
    // exact record is refused whole rather than half applied.
    if (data->size() != app::kCalibInfoDataSize) {
        return false;
    }
    const int32_t listState = readAt<int32_t>(*data, rec::kListState);
    // Tested before the first registry write, so a refused record changes nothing.
    if (listState < kListStateRead || listState > kListStateNotIPv6Address) {
        return false;
    }
    registry_.setPrinterListState(listState, printerId_);
    registry_.setPrinterLoadedMediaTypeEx(readAt<int32_t>(*data, rec::kLoadedMediaType),
                                          printerId_);
    const int32_t mediaType = readAt<int32_t>(*data, rec::kRecordMediaType);
    // Media type 0 marks a record without a calibration. The list state and the loaded medium have
    // been taken over by now, so this is a success.
    if (mediaType == 0) {
        return true;
    }
    s_calibration calibration{};
    // Each field is read at its fixed byte offset; readAt does not check bounds, so these reads
    // rely on the exact size test above. The flags at 4 and 320 are single bytes, and the gaps up
    // to 8 and 324 are not looked at.
    calibration.commonCalibrationMedia = readAt<int32_t>(*data, 0);
    calibration.dotCountNotification = readAt<uint8_t>(*data, 4);
    calibration.mode = readAt<int32_t>(*data, 8);
    std::memcpy(calibration.mediaLcdName, data->constData() + 12, sizeof calibration.mediaLcdName);
    // The name comes from another process and may fill the whole array; ending it here costs at
    // most its last byte.
    calibration.mediaLcdName[sizeof calibration.mediaLcdName - 1] = '\0';
    // Taken from the record's separate media type field, the same value the calibration is stored
    // under below.
    calibration.mediaTypeEx = mediaType;
    calibration.calibrationType = readAt<int32_t>(*data, 272);
    calibration.calibrationDate = readAt<int32_t>(*data, 276);
    calibration.calibrationTime = readAt<int32_t>(*data, 280);
    calibration.calibrationTemperature = readAt<int32_t>(*data, 284);
    calibration.calibrationHumidity = readAt<int32_t>(*data, 288);
    calibration.calibrationBacking = readAt<int32_t>(*data, 292);
    calibration.colorCheckType = readAt<int32_t>(*data, 296);
    calibration.colorCheckDate = readAt<int32_t>(*data, 300);
    calibration.colorCheckTime = readAt<int32_t>(*data, 304);
    calibration.colorCheckTemperature = readAt<int32_t>(*data, 308);
    calibration.colorCheckHumidity = readAt<int32_t>(*data, 312);
    calibration.colorCheckBacking = readAt<int32_t>(*data, 316);
    calibration.colorCheckExecGuidance = readAt<uint8_t>(*data, 320);
    calibration.colorCheckResult = readAt<int32_t>(*data, 324);
    calibration.deltaEType = readAt<int32_t>(*data, 328);
    calibration.deltaEValue = readAt<int32_t>(*data, 332);
    calibration.deltaEThreshold = readAt<int32_t>(*data, 336);
    calibration.dotCountState = readAt<int32_t>(*data, 340);

    // Fills the same members as entryDataOf does from a media table entry, so the stored
    // dictionary has the same keys by either route.
    CalibrationEntryData entry;
    entry.guid = data->mid(rec::kGuid, 16);
    entry.targetDate = mediaTargetCreateDate(data->constData() + rec::kTargetDate);
    entry.showPanel = readAt<uint8_t>(*data, rec::kFlagPanel) != 0;
    entry.supportSPCalib = readAt<uint8_t>(*data, rec::kFlagSpectro) != 0;
    entry.supportMSCalib = readAt<uint8_t>(*data, rec::kFlagCommon) != 0 ||
                           readAt<uint8_t>(*data, rec::kFlagUnique) != 0;
    // The common calibration is not updated from the record. If this media was not calibrated by
    // itself, the conversion shows the common one the registry already holds.
    registry_.setPrinterCalibrationInformation(
        calibrationInfoToDictionary(calibration, entry, false), mediaType, printerId_);
    return true;
}

// ---- conversions

QString DVKMediator::stringWithHRMPFirmVersion(int32_t firmVersion) {
    // Only the upper two bytes count, each as two hexadecimal digits: 0x01230000 gives "01.23" and
    // 0x0A100000 gives "0a.10". The unsigned copy keeps a set top bit from being spread by the
    // shift.
    const auto word = static_cast<uint32_t>(firmVersion);
    return QString::asprintf("%02x.%02x", (word >> 24) & 0xFF, (word >> 16) & 0xFF);
}

QVariantMap DVKMediator::printerBasicInfoToDictionary(const s_prnBasicInfo& info) {
    // Bounded by the field's size, because a field filled to its end may have no terminator.
    const auto text = [](const char* field, size_t size) {
        return QString::fromUtf8(field, qsizetype(strnlen(field, size)));
    };
    return {
        {kPM_PbLocationkey, text(info.location, sizeof info.location)},
        {kPM_PbModelKey, text(info.model, sizeof info.model)},
        {kPM_PbSerialKey, text(info.serial, sizeof info.serial)},
        {kPM_PbUnitKey, info.unitAvailable != 0},
        {kPM_PbFirmStringKey, stringWithHRMPFirmVersion(info.firmVersion)},
    };
}

// The text of a schedule. Timing 4 with week 1 at 7:05 gives the text of "WID102" and " 07:05";
// timing 5 on day 3 at 9:00 gives the text of "WID109" and " 03 - 09:00". Timing 6 and unlisted
// timings show no time.
std::optional<QString> DVKMediator::colorCheckTimingString(int32_t timing, int32_t week,
                                                           int32_t day, int32_t hour,
                                                           int32_t minute) {
    const auto at = [&](const char* key) {
        return QStringLiteral("%1 %2:%3")
            .arg(app::localizedString(QString::fromLatin1(key)))
            .arg(hour, 2, 10, QLatin1Char('0'))
            .arg(minute, 2, 10, QLatin1Char('0'));
    };
    static const char* const weekdays[] = {"WID102", "WID103", "WID104", "WID105",
                                           "WID106", "WID107", "WID108"};
    switch (timing) {
    case 2:
        return at("WID100");
    case 3:
        return at("WID408");
    case 4:
        // Weekdays count from 1, so this also guards the index into the seven names. It is the
        // only case without a text; hour, minute and day are not checked.
        if (week < 1 || week > 7) {
            return std::nullopt;
        }
        return at(weekdays[week - 1]);
    case 5:
        return QStringLiteral("%1 %2 - %3:%4")
            .arg(app::localizedString(QStringLiteral("WID109")))
            .arg(day, 2, 10, QLatin1Char('0'))
            .arg(hour, 2, 10, QLatin1Char('0'))
            .arg(minute, 2, 10, QLatin1Char('0'));
    case 6:
        return app::localizedString(QStringLiteral("WID099"));
    default:
        return app::localizedString(QStringLiteral("WID098"));
    }
}

std::optional<QVariantMap> DVKMediator::scheduleInfoToDictionary(const s_cchk_schedule& schedule) {
    const app::HrmpDate date = app::decodeHrmpDateWord(schedule.date);
    const app::HrmpTime time = app::decodeHrmpTimeWord(schedule.time);
    const auto text =
        colorCheckTimingString(schedule.execTiming, date.weekday, date.day, time.hour, time.minute);
    if (!text) {
        return std::nullopt;
    }
    return QVariantMap{
        {kPM_CcshTimingKey, schedule.execTiming},
        {kPM_CcshDayKey, date.day},
        {kPM_CcshWeekKey, date.weekday},
        {kPM_CcshHourKey, time.hour},
        {kPM_CcshMinuteKey, time.minute},
        {kPM_CcshModeKey, schedule.execMode},
        {kPM_CcshAutoKey, schedule.autoCalibration != 0},
        {kPM_CcshTimingStringKey, *text},
    };
}

s_cchk_schedule DVKMediator::scheduleInfoDictionaryToCChkSchedule(const QVariantMap& schedule) {
    s_cchk_schedule out{};
    out.execTiming = schedule.value(kPM_CcshTimingKey).toInt();
    // Only the day and the weekday are set, the other parts of the date keep their defaults. A key
    // absent from the dictionary reads as 0, and the timing text is not sent to the printer.
    app::HrmpDate date;
    date.day = schedule.value(kPM_CcshDayKey).toInt();
    date.weekday = schedule.value(kPM_CcshWeekKey).toInt();
    out.date = app::encodeHrmpDateWord(date);
    out.time = app::encodeHrmpTimeWord(
        {schedule.value(kPM_CcshHourKey).toInt(), schedule.value(kPM_CcshMinuteKey).toInt()});
    out.execMode = schedule.value(kPM_CcshModeKey).toInt();
    out.autoCalibration = schedule.value(kPM_CcshAutoKey).toBool() ? 1 : 0;
    return out;
}

QVariantMap DVKMediator::deltaeInfoToDictionary(const s_cchk_deltae& deltae) {
    // The dictionary keeps the threshold as text, and deltaeInfoDictionaryToCChkDeltae parses it
    // back, so the two string conversions have to stay a matching pair.
    return {{kPM_DeltaeTypeKey, deltae.deltaEType},
            {kPM_DeltaeThresoldKey, app::stringWithHRMPDeltaEValue(deltae.threshold)}};
}

s_cchk_deltae DVKMediator::deltaeInfoDictionaryToCChkDeltae(const QVariantMap& deltae) {
    s_cchk_deltae out{};
    out.deltaEType = deltae.value(kPM_DeltaeTypeKey).toInt();
    out.threshold =
        app::HRMPDeltaEThresholdWithString(deltae.value(kPM_DeltaeThresoldKey).toString());
    return out;
}

QString DVKMediator::backingString(int32_t backing, bool returnErrStr) {
    switch (backing) {
    case 2:
        return app::localizedString(QStringLiteral("WID051"));
    case 1:
        return app::localizedString(QStringLiteral("WID052"));
    default:
        // An unlisted backing is worded for the sensor display, while the calibration dictionaries
        // ask for an empty text.
        return returnErrStr ? app::localizedString(QStringLiteral("WID343")) : QString();
    }
}

QVariantMap DVKMediator::sensorInfoToDictionary(const s_sensorInfo& sensor) {
    // An absent backing text gives an empty field, but one that is present and not a number is
    // read as 0 and shows "WID343". Absent temperature and humidity texts are formatted as 0.
    return {
        {kPM_SenTempKey,
         app::temperatureString(intOfText(sensor.temperatureStr), temperatureUnit())},
        {kPM_SenHumidKey, app::himidityString(intOfText(sensor.humidityStr))},
        {kPM_SenSerialKey, textOrEmpty(sensor.sensorSerialStr)},
        {kPM_SenWtileKey, textOrEmpty(sensor.whiteTileSerialStr)},
        {kPM_SenFirmStringKey, textOrEmpty(sensor.sensorFirmStr)},
        {kPM_SenLampngKey, textOrEmpty(sensor.lampInfoStr)},
        {kPM_SenBackingKey,
         sensor.backingInfoStr ? backingString(intOfText(sensor.backingInfoStr), true) : QString()},
    };
}

// Reduces the printer's result to the 0 to 5 that calibrationStatus takes. The type is tested
// before the guidance: result 1 with type 0 is 4 even if guidance is set, with another type it is
// 5 with guidance and 0 without. Results other than 1, 20 and 21 become 3.
int32_t DVKMediator::colorCheckResultValue(const s_calibration& c) {
    switch (c.colorCheckResult) {
    case 20:
        return 1;
    case 21:
        return 2;
    case 1:
        if (c.colorCheckType == 0) {
            return 4;
        }
        return c.colorCheckExecGuidance ? 5 : 0;
    default:
        return 3;
    }
}

// Turns a count that rises into one that runs down: 0 gives 100, 30 gives 70, and 100 or more
// gives 0.
int32_t DVKMediator::convertPrinterDotCountToAppDotCoutValue(int32_t dotCountState) {
    if (dotCountState >= 100) {
        return 0;
    }
    // A state below zero comes only from a damaged record; its value stays
    // above 100 (out of range) without overflowing.
    return int32_t(std::min<int64_t>(int64_t(100) - dotCountState, INT32_MAX));
}

// With notification off only the check result r counts. With it on the dot count decides, except
// that 5 gives 3 either way. For r 1 and a dot count of 70 the status is 0 with notification and 1
// without; at a dot count of 0, or above 100, it is 3 with notification.
int32_t DVKMediator::calibrationStatus(int32_t r, bool notify, int32_t dotCount) {
    if (!notify) {
        switch (r) {
        case 0:
            return 0;
        case 4:
            return 2;
        case 5:
            return 3;
        default:
            return 1;
        }
    }
    if (r == 5) {
        return 3;
    }
    return dotCount >= 1 && dotCount <= 100 ? 0 : 3;
}

QDateTime DVKMediator::mediaTargetCreateDate(const char* twelveBytes) {
    // Year, month, day, hour and minute as 16-bit numbers in the machine's byte order; the sixth
    // is not used. Numbers that form no date give an invalid QDateTime, not an error.
    int16_t v[6];
    std::memcpy(v, twelveBytes, sizeof v);
    return QDateTime(QDate(v[0], v[1], v[2]), QTime(v[3], v[4]), Qt::LocalTime);
}

CalibrationEntryData DVKMediator::entryDataOf(const s_mit_media_info& entry) {
    CalibrationEntryData d;
    // The length is given because a GUID may contain zero bytes, at which a plain string copy
    // would stop.
    d.guid = QByteArray(entry.guid, 16);
    d.targetDate = mediaTargetCreateDate(entry.targetDate);
    d.showPanel = entry.flag5 != 0;
    d.supportSPCalib = entry.flag3 != 0;
    d.supportMSCalib = entry.flag1 != 0 || entry.flag2 != 0;
    return d;
}

bool DVKMediator::isCalibratedThisMedia(const s_calibration& c) const {
    switch (c.calibrationType) {
    case 1:
    case 2:
    case 4:
        return true;
    // Type 3 needs a comparison with the common calibration. If that was made on media 10, then
    // media 20 with the same date and time only shares it and is not calibrated itself. Media 10,
    // or media 20 with another time, counts as calibrated, and so does any media while no common
    // calibration is held.
    case 3: {
        const QVariant held = registry_.PrinterCommonCalibInfomation(printerId_);
        if (!held.isValid()) {
            return true;
        }
        const QVariantMap common = held.toMap();
        const bool otherMedia = common.value(kPM_CiMediaTypeKey).toInt() != c.mediaTypeEx;
        const bool sameDate = common.value(kPM_CiCalibDateKey).toDateTime() ==
                              app::dateWithHrmpDate(c.calibrationDate, c.calibrationTime);
        return !(otherMedia && sameDate);
    }
    default:
        return false;
    }
}

QVariantMap DVKMediator::calibrationInfoToDictionary(const s_calibration& c,
                                                     const CalibrationEntryData& entry,
                                                     bool isCommon) const {
    QVariantMap d;
    // The key is left out when there is no GUID, which calibrationHistoryWithMedia relies on to
    // tell whether the table's data is known.
    if (entry.guid) {
        d.insert(kPM_CiMediaGUIDKey, *entry.guid);
    }
    if (entry.targetDate) {
        d.insert(kPM_CiTargetCreateDateKey, *entry.targetDate);
    }
    // For the common calibration this is the media it was made on, which isCalibratedThisMedia
    // later compares with the media in question.
    d.insert(kPM_CiMediaTypeKey, isCommon ? c.commonCalibrationMedia : c.mediaTypeEx);
    d.insert(kPM_CiPaperKindKey,
             QString::fromUtf8(c.mediaLcdName,
                               qsizetype(strnlen(c.mediaLcdName, sizeof c.mediaLcdName))));
    d.insert(kPM_CiCommonMediaTypeKey, c.commonCalibrationMedia);
    d.insert(kPM_CiCalibNotifyKey, c.dotCountNotification != 0);
    d.insert(kPM_CiIsShowPanelKey, entry.showPanel);
    d.insert(kPM_CiCanSPCalibKey, entry.supportSPCalib);
    d.insert(kPM_CiCanMSCalibKey, entry.supportMSCalib);
    d.insert(kPM_CiCchkTypeKey, c.colorCheckType);
    d.insert(kPM_CiCchkDateKey, app::dateWithHrmpDate(c.colorCheckDate, c.colorCheckTime));
    d.insert(kPM_CiCchkTempKey, app::temperatureString(c.colorCheckTemperature, temperatureUnit()));
    d.insert(kPM_CiCchkHumidKey, app::himidityString(c.colorCheckHumidity));
    d.insert(kPM_CiCchkBackingKey, backingString(c.colorCheckBacking, false));
    d.insert(kPM_CiCchkDeltaEThrKey, c.deltaEThreshold);
    d.insert(kPM_CiCchkDeltaEKey, c.deltaEValue);
    d.insert(kPM_CiCchkExecGuidKey, c.colorCheckExecGuidance != 0);
    const int32_t result = colorCheckResultValue(c);
    d.insert(kPM_CiCchkResultKey, result);

    // The calibration this media shows: its own, or the printer's common
    // one when the media was not calibrated by itself.
    const int32_t dotCount = convertPrinterDotCountToAppDotCoutValue(c.dotCountState);
    // Writes into d by reference; it is shared by the branches below that show the record's own
    // values.
    const auto fromRecord = [&] {
        d.insert(kPM_CiCalibTypeKey, c.calibrationType);
        d.insert(kPM_CiCalibDateKey, app::dateWithHrmpDate(c.calibrationDate, c.calibrationTime));
        d.insert(kPM_CiCalibTempKey,
                 app::temperatureString(c.calibrationTemperature, temperatureUnit()));
        d.insert(kPM_CiCalibHumidKey, app::himidityString(c.calibrationHumidity));
        d.insert(kPM_CiCalibBackingkey, backingString(c.calibrationBacking, false));
        d.insert(kPM_CiDotCountValueKey, dotCount);
    };
    // Stays false for the common calibration's own dictionary as well as for a media that borrows
    // from it.
    bool calibrated = false;
    if (isCommon) {
        fromRecord();
    } else if (isCalibratedThisMedia(c)) {
        fromRecord();
        calibrated = true;
    } else if (const QVariant held = registry_.PrinterCommonCalibInfomation(printerId_);
               held.isValid()) {
        const QVariantMap common = held.toMap();
        // These values, the dot count among them, replace the record's own, which are not shown
        // for a media that was not calibrated by itself.
        for (const char* key : {kPM_CiCalibTypeKey, kPM_CiCalibDateKey, kPM_CiCalibTempKey,
                                kPM_CiCalibHumidKey, kPM_CiDotCountValueKey}) {
            d.insert(key, common.value(key));
        }
        // The common calibration's backing is not taken over. The key is still written, with an
        // empty text, so it exists whichever branch ran.
        d.insert(kPM_CiCalibBackingkey, backingString(0, false));
    } else {
        // With no common calibration to borrow, the record's values are shown although the media
        // counts as not calibrated.
        fromRecord();
    }
    d.insert(kPM_CiIsCalibratedKey, calibrated);
    d.insert(kPM_CiCalibinfoStatusKey,
             calibrationStatus(result, c.dotCountNotification != 0, dotCount));
    return d;
}

} // namespace orv::consolva
