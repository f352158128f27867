/*
 * Takes one calibration or color check through its stages against the printer: it reads printer,
 * medium and ink state into the shared task data, starts the run, polls it to its end and stores
 * the result record. Checks report trouble by throwing through raise(), and guarded() turns that
 * into the result code the public steps return. checkPrinterStatus has to come before
 * checkExecuteType, because it sets openFlag_, opens the session and fills in the loaded medium. A
 * run goes through checkExecute and then execute, and finalizeCalibration closes the session. A
 * stop request arrives as isProceeding turned false and is noticed in checkAbort.
 */
#include "tamsel/tm_calibration.h"

#include "ac_calib_record.h"
#include "ac_dvk_operator.h"
#include "ac_param_manager.h"
#include "ac_string_utils.h"
#include "pontrel/PontrelTypes.h"
#include "tamsel/tm_calib_codes.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>
#include <optional>

namespace orv::tamsel {

using app::DVKOperator;

namespace {

// Calibration information is always asked for in mode 1.
constexpr int32_t kCalibrationInfoMode = 1;

// Calibration run statuses.
constexpr int32_t kRunFinished = 1;
constexpr int32_t kRunFailed = 2;
// The one status that keeps both polling loops going. waitCancelComplete takes any other value as
// the end, while waitCalibrationComplete accepts only the two above as an end and treats the rest
// as a printer error.
constexpr int32_t kRunRunning = 18;

// Detail status codes.
constexpr uint32_t kSpectroReadError = 0x038A0016;
// Both tolerated codes have top byte 3, so without being named here they would count as
// error-class statuses while a run is polled.
constexpr uint32_t kToleratedStatusA = 0x03031101;
constexpr uint32_t kToleratedStatusB = 0x03863000;

// The cast comes before the shift so that zeros are shifted in: 0x038A0016 gives 3, and a code
// with its sign bit set gives 128 or more rather than a negative number.
uint32_t topByte(int32_t code) {
    return uint32_t(code) >> 24;
}

// A text of the printer's, read no further than `limit` bytes; nothing when
// it is not UTF-8.
std::optional<QString> printerText(const char* text, size_t limit) {
    QStringDecoder decode(QStringDecoder::Utf8);
    // strnlen stops at the field's size, so a fixed-size field filled to its last byte, with no
    // terminator, is not read past its end.
    QString s = decode(QByteArrayView(text, qsizetype(strnlen(text, limit))));
    // The decoder puts replacement characters in place of bad bytes and goes on, so the error has
    // to be asked for after decoding.
    if (decode.hasError()) {
        return std::nullopt;
    }
    return s;
}

// The media-information table, handed back to the plug-in however the
// reader leaves.
class MediaTable {
public:
    explicit MediaTable(DVKOperator& dvk) : dvk_(dvk) {}
    ~MediaTable() { dvk_.disposeMitMediaInfo(); }
    int32_t read(bool openflag) { return dvk_.mitMediaInfo(&list_, &count_, openflag); }
    const s_mit_media_info* list() const { return list_; }
    // A null list counts as empty whatever count was written, so entry() cannot index through a
    // null pointer.
    int32_t count() const { return list_ ? count_ : 0; }
    std::optional<s_mit_media_info> entry(int32_t mediaType) const {
        for (int32_t i = 0; i < count(); ++i) {
            if (list_[i].mediaType == mediaType) {
                // The first match wins if a type is listed twice. The entry is copied out, so it
                // stays usable after the table has been handed back.
                return list_[i];
            }
        }
        return std::nullopt;
    }

private:
    DVKOperator& dvk_;
    s_mit_media_info* list_ = nullptr;
    int32_t count_ = 0;
};

} // namespace

// Reads the settings once into a plain value, so a run works with fixed figures even if the
// settings change meanwhile. Only the size minima depend on paramKey.
CalibrationSettings CalibrationSettings::fromSettings(const std::string& paramKey) {
    const app::ExternalParamManager p;
    CalibrationSettings s;
    s.completionTimeoutSeconds = p.calibrationCompletionTimeOut();
    s.minima = SizeMinima::fromSettings(paramKey);
    s.calibrationSound = p.isCompleateNotifyForCalibration(false);
    s.calibrationSoundPath = QString::fromStdString(p.wavFilePathForCalibration(false));
    s.colorCheckSound = p.isCompleateNotifyForColorCheck(false);
    s.colorCheckSoundPath = QString::fromStdString(p.wavFilePathForColorCheck(false));
    return s;
}

Calibration::Calibration(DVKOperator& dvk, TaskDataManager& task, CalibrationHost& host,
                         app::SleepClock& clock, CalibrationSettings settings)
    : dvk_(dvk), task_(task), host_(host), clock_(clock), settings_(std::move(settings)) {}

// Runs a body of throwing checks and gives back its outcome as a code. The body's own return value
// is dropped, so a step with a result of its own, such as checkExecuteType, passes it out through
// a captured variable.
template <class F>
int Calibration::guarded(F&& body) {
    try {
        body();
        return kCalibSuccess;
    } catch (const CalibFailure& failure) {
        return failure.code();
    } catch (...) {
        // Anything unnamed (memory, a library's own exception) is a printer
        // failure: success would hand the console a result never made.
        return kCalibPrinterErr;
    }
}

// Ends the current step by throwing, so callers need no return after it. The test on the name also
// keeps raise() and checkAbort() from calling each other without end, since checkAbort() raises
// the abort name itself.
void Calibration::raise(const char* name) {
    // Once the run phase has begun a user's stop wins over a failing check.
    if (execStarted_ && std::strcmp(name, Abort_StringKey) != 0) {
        checkAbort();
    }
    throw CalibFailure(name);
}

void Calibration::checkPrnErr(int32_t rc) {
    if (rc == kPrinterResultSuccess) {
        return;
    }
    // Only a lost connection drops the stored record; after any other failure the last record read
    // stays in the task data.
    if (rc == kPrinterResultNoConnection) {
        task_.setCalibInfoData(std::nullopt);
        raise(ConnectErr_StringKey);
    }
    raise(PrinterErr_StringKey);
}

// Holds the run thread while waitAbort_ is set, then either returns or ends the run, depending on
// isProceeding. It is called between printer calls, so that a stop takes effect after the current
// call or sleep and not at the end of the run.
void Calibration::checkAbort() {
    while (waitAbort_) {
        clock_.sleepFor(kAbortPollInterval);
    }
    if (task_.isProceeding) {
        return;
    }
    if (calibStarted_) {
        // Cleared before the abort is sent, so a second pass through here cannot send it again for
        // the same run.
        calibStarted_ = false;
        // Waiting makes sense only if the printer took the abort. Either way the abort is raised
        // below.
        if (abortCalibration()) {
            waitCancelComplete();
        }
    }
    raise(Abort_StringKey);
}

// Opens an admin session only when the connection is not USB. portOpened_ makes repeated calls do
// nothing and is set only after the open succeeded, so a failed open can be tried again.
void Calibration::openPort() {
    if (!openFlag_ && !portOpened_) {
        checkPrnErr(dvk_.executeAdminOpen());
        portOpened_ = true;
    }
}

void Calibration::closePort() {
    if (!openFlag_ && portOpened_) {
        // Cleared before the call, because checkPrnErr may throw; a failed close then still leaves
        // the port marked as closed.
        portOpened_ = false;
        checkPrnErr(dvk_.executeAdminClose());
    }
    portOpened_ = false;
}

// Answers no only when the call succeeded and reported 0. A failed query counts as available and
// does not end the pre-checks.
bool Calibration::checkUnitAvailable() {
    uint8_t available = 1;
    const int32_t rc = dvk_.CheckUnitAvailable(&available, openFlag_);
    return !(rc == kPrinterResultSuccess && available == 0);
}

void Calibration::checkTray() {
    s_media media{};
    const int32_t rc = dvk_.loadedMediaInfo(&media, openFlag_);
    // Tested ahead of checkPrnErr, which would report an empty tray as a general printer error.
    if (rc == kPrinterResultNoMedia) {
        raise(TrayErr_StringKey);
    }
    checkPrnErr(rc);
    if (DVKOperator::isLoadedRollTray(media)) {
        task_.IsManualTray = false;
    } else if (DVKOperator::isLoadedManualTray(media)) {
        task_.IsManualTray = true;
    } else {
        raise(TrayErr_StringKey);
    }
    task_.UseMediaType = media.mediumCode; // the loaded medium code, the media tables' type
    task_.UseMediaWidth = media.mediumWidth;
    task_.UseMediaHeight = media.mediumHeight;
    // Stores a record for the loaded medium this early so that a later failure, such as an ink
    // error, still leaves one to hand over. The panel name is left to checkExecuteType.
    calibrationInfoFromPrinter(task_.UseMediaType, task_.UseMediaType, false);
}

void Calibration::checkInk() {
    int32_t state = 0;
    checkPrnErr(dvk_.CheckInkLinger(&state, openFlag_));
    if (state == kPrinterInkEmpty) {
        raise(InkLingerErr_StringKey);
    }
    if (state == kPrinterInkOutOfRange) {
        raise(InkErr_StringKey);
    }
}

void Calibration::printerModelAndState() {
    s_prnBasicInfo info{};
    checkPrnErr(dvk_.basicInformation(&info, openFlag_));
    const auto model = printerText(info.model, sizeof info.model);
    const auto location = printerText(info.location, sizeof info.location);
    const auto serial = printerText(info.serial, sizeof info.serial);
    // One unreadable text refuses the whole answer before any task field is written.
    if (!model || !location || !serial) {
        raise(PrinterErr_StringKey);
    }
    // A system-installed printer is accepted as it is. For other connections both model and serial
    // must match, so a different device answering at the same address is refused.
    const bool target = task_.ConnectType == "System_Installed" ||
                        (*model == task_.ConnectModel && *serial == task_.ConnectSerial);
    if (!target) {
        raise(PrinterErr_StringKey);
    }
    task_.PrinterState = *location;
    task_.ModelName = *model;
}

// Combines the printer's calibration data for mediaType with the media table into one record and
// stores it in the task data. The record is stored before the name is decoded, so an unreadable
// name fails the step but leaves the new record in place.
void Calibration::calibrationInfoFromPrinter(int32_t mediaType, int32_t loadedMediaType,
                                             bool setName) {
    s_calibration calibration{};
    checkPrnErr(dvk_.calibrationInfo(mediaType, DVKOperator::langCode(), kCalibrationInfoMode,
                                     openFlag_, &calibration));
    MediaTable table(dvk_);
    checkPrnErr(table.read(openFlag_));
    task_.setCalibInfoData(
        app::calibInfoToData(calibration, table.list(), table.count(), loadedMediaType));
    if (setName) {
        const auto name = printerText(calibration.mediaLcdName, sizeof calibration.mediaLcdName);
        if (!name) {
            raise(PrinterErr_StringKey);
        }
        task_.MediaName = *name;
    }
}

// The order matters: openFlag_ decides whether openPort opens a session and is passed to the
// printer queries after it, and checkTray must have stored the medium before checkExecuteType can
// look it up.
int Calibration::checkPrinterStatus() {
    return guarded([&] {
        openFlag_ = dvk_.printerInterfaceType() == kInterfaceUSB;
        openPort();
        task_.HasUnit = checkUnitAvailable();
        checkTray();
        checkInk();
        printerModelAndState();
    });
}

int Calibration::checkExecuteType() {
    int code = kCalibSuccess;
    const int failure = guarded([&] {
        // The loaded medium's record (with its panel name) and its entry.
        calibrationInfoFromPrinter(task_.UseMediaType, task_.UseMediaType, true);
        // A fresh read is needed, since the table used inside calibrationInfoFromPrinter was
        // handed back when that method returned.
        MediaTable table(dvk_);
        checkPrnErr(table.read(openFlag_));
        const auto entry = table.entry(task_.UseMediaType);
        const ExecuteTypeChoice c =
            chooseExecuteType(task_.taskId, task_.HasUnit, task_.IsMaskSPCalibration,
                              entry ? &*entry : nullptr, task_.SupportUnique, task_.SupportCommon);
        // The choice may change the task id, for example from multi-sensor to spectro calibration,
        // and the confirmation window is later picked by that id.
        task_.taskId = c.taskId;
        task_.SupportUnique = c.supportUnique;
        task_.SupportCommon = c.supportCommon;
        code = c.code;
    });
    // If something threw, code still holds its initial success, so the failure has to be looked at
    // first.
    return failure != kCalibSuccess ? failure : code;
}

// A non-zero adjustment gives a warning code of its own, which showMainWindow lets through to the
// confirmation window, unlike the failures.
int Calibration::checkCalibrationAdjust() {
    uint8_t adjustIsZero = 0; // the operator answers YES for an adjustment value of 0
    const int failure =
        guarded([&] { checkPrnErr(dvk_.calibrationAdjust(&adjustIsZero, openFlag_)); });
    if (failure != kCalibSuccess) {
        return failure;
    }
    return adjustIsZero ? kCalibSuccess : kCalibAdjustWarn;
}

// With readOnly the detail code is returned unjudged, because waitCalibrationComplete has looser
// rules of its own: it tolerates two codes and one passing error.
int32_t Calibration::checkStatus(bool readOnly) {
    int32_t detail = 0;
    int32_t state = 0;
    int32_t reason = 0;
    checkPrnErr(dvk_.ComponentInfo(&detail, &state, &reason, openFlag_));
    if (!readOnly) {
        // Has to come before the class test: this code's top byte is 3, so it would otherwise be
        // reported as a general status error.
        if (uint32_t(detail) == kSpectroReadError) {
            raise(SpectoroReadErrStringKey);
        }
        if (topByte(detail) == 3 || topByte(detail) == 4) {
            raise(PrnStatusErr_StringKey);
        }
    }
    return detail;
}

void Calibration::checkIdle() {
    int32_t state = 0;
    checkPrnErr(dvk_.CheckPrinterIdleState(&state, openFlag_));
    if (state != kPrinterStateIdle && state != kPrinterStateIdleToo) {
        raise(IdleErr_StringKey);
    }
}

// Checks the printer again right before the run and repeats the whole round as long as the user
// chooses to retry. Tray and size are judged from the values checkTray stored during the
// pre-checks; they are not read again here.
int Calibration::checkExecute() {
    execStarted_ = true;
    for (;;) {
        const int code = guarded([&] {
            checkAbort();
            openFlag_ = dvk_.printerInterfaceType() == kInterfaceUSB;
            openPort();
            const int tray = checkSupportTrayAndSize(task_.ExecuteTypeId, task_.IsManualTray,
                                                     task_.UseMediaWidth, task_.UseMediaHeight,
                                                     settings_.minima);
            if (tray == kCalibUnsupportedTray) {
                raise(UnSupportTrayErrStringKey);
            }
            if (tray == kCalibUnsupportedSize) {
                raise(UnSupportSizeErrStringKey);
            }
            checkStatus(false);
            checkAbort();
            checkIdle();
            checkAbort();
        });
        switch (code) {
        case kCalibSuccess:
            return code;
        case kCalibUnsupportedTray:
        case kCalibUnsupportedSize:
            displayErrorMessage(code);
            return code;
        case kCalibConnectErr:
        case kCalibPrinterErr:
        case kCalibTrayErr:
        case kCalibPrnStatusErr:
        case kCalibIdleErr:
        case kCalibMediaChangeErr:
        case kCalibSpectroReadErr:
            if (host_.question("WID357", kDialogRetryQuestion) != 1000) {
                return code;
            }
            // A session that failed is not reused: the retry opens a new one.
            if (portOpened_ && !openFlag_) {
                // Called directly and with its result ignored: closePort() would throw on a
                // failure, and there is no guarded() around this part to catch it.
                dvk_.executeAdminClose();
            }
            portOpened_ = false;
            break;
        // An abort ends up here, so a user who stopped the run is not asked whether to retry.
        default:
            return code;
        }
    }
}

int Calibration::execute() {
    const int code = guarded([&] {
        if (dvk_.executeCalibration(task_.ExecuteTypeId, openFlag_) != kPrinterResultSuccess) {
            checkAbort();
            raise(CalibrationErr_StringKey);
        }
        // From here on a stop must also be sent to the printer; before this point checkAbort only
        // has to raise.
        calibStarted_ = true;
        checkAbort();
        waitCalibrationComplete();
        stopCompletionTimer();
        checkAbort();
        calibrationResultFromPrinter();
    });
    if (code != kCalibSuccess) {
        // A throw skips the stop inside the body, so the timer is stopped here as well. After a
        // normal stop this would do nothing.
        stopCompletionTimer();
        displayErrorMessage(code);
    }
    return code;
}

// Polls until the printer reports the run finished and leaves by raising in every other case. The
// detail code is read before the run status but judged after it, so a finished run returns
// whatever its last detail code was.
void Calibration::waitCalibrationComplete() {
    isCalibTimeOut_ = false;
    bool errorMark = false;
    for (;;) {
        checkAbort();
        int32_t idle = 0;
        checkPrnErr(dvk_.CheckPrinterIdleState(&idle, openFlag_));
        checkAbort();
        const int32_t detail = checkStatus(true);
        checkAbort();
        int32_t status = 0;
        int32_t progress = 0;
        checkPrnErr(dvk_.calibrationStatus(&status, &progress, openFlag_));
        checkAbort();

        if (status == kRunFinished) {
            return;
        }
        if (status == kRunFailed) {
            raise(CalibrationErr_StringKey);
        }
        if (status != kRunRunning) {
            raise(PrinterErr_StringKey);
        }
        if (progress <= 99) {
            host_.progress(std::max(0, progress));
        }
        // The bar is held at 99 until the finished status arrives. The first poll at 100 starts
        // the timer; on later polls timerStarted_ is true, so control falls to the branch below,
        // which checks whether the time has run out.
        if (progress >= 100 && !timerStarted_) {
            host_.progress(99);
            timerStarted_ = true;
            host_.setCompletionTimer(true, settings_.completionTimeoutSeconds);
        } else if (isCalibTimeOut_) {
            raise(EjectCutTimeOut_StringKey);
        }

        const uint32_t top = topByte(detail);
        // Class 4 always counts, class 3 only outside the two tolerated codes: 0x038A0016 is an
        // error here, 0x03031101 is not.
        const bool errorClass = top == 4 || (top == 3 && uint32_t(detail) != kToleratedStatusA &&
                                             uint32_t(detail) != kToleratedStatusB);
        if (errorClass) {
            if (errorMark) {
                raise(PrnStatusErr_StringKey);
            }
            // One error-class status may be passing; the second ends the run.
            clock_.sleepFor(kPollInterval);
            // The mark stays set for the rest of the wait, so the two error polls need not follow
            // each other directly.
            errorMark = true;
            continue;
        }
        // Waiting for the user is no failure: the alert is shown from inside the loop and polling
        // goes on.
        if (idle == kPrinterStateWaitingForUser) {
            const auto a = endOfRunAlert(kCalibInteractionErr, task_.ExecuteTypeId);
            host_.alert(a.alert->key, a.alert->type);
        }
        checkAbort();
        clock_.sleepFor(kPollInterval);
    }
}

// Also clears the time-out flag, so an expiry from this run is not carried into the next one.
void Calibration::stopCompletionTimer() {
    if (timerStarted_) {
        host_.setCompletionTimer(false, 0);
        timerStarted_ = false;
    }
    isCalibTimeOut_ = false;
}

// Shows its own alert and does not raise, because checkAbort raises the abort whether or not the
// printer accepted it.
bool Calibration::abortCalibration() {
    if (dvk_.abortCalibration(task_.ExecuteTypeId, openFlag_) == kPrinterResultSuccess) {
        return true;
    }
    displayErrorMessage(kCalibConnectErr);
    return false;
}

void Calibration::waitCancelComplete() {
    for (;;) {
        int32_t status = 0;
        int32_t progress = 0;
        // Tested by hand and not through checkPrnErr, so that a lost connection does not replace
        // the abort that checkAbort is about to raise.
        if (dvk_.calibrationStatus(&status, &progress, openFlag_) != kPrinterResultSuccess) {
            displayErrorMessage(kCalibConnectErr);
            return;
        }
        if (status != kRunRunning) {
            return;
        }
        clock_.sleepFor(kPollInterval);
    }
}

// Reads the outcome for UseMediaType, the medium the run was made for. The medium loaded now is
// only extra information: if it cannot be told, loaded stays 0 and the result is stored all the
// same.
void Calibration::calibrationResultFromPrinter() {
    s_media media{};
    const int32_t rc = dvk_.loadedMediaInfo(&media, openFlag_);
    int32_t loaded = 0;
    if ((rc == kPrinterResultSuccess || rc == kPrinterResultNoMedia) &&
        (DVKOperator::isLoadedRollTray(media) || DVKOperator::isLoadedManualTray(media))) {
        loaded = media.mediumCode;
    }
    s_calibration calibration{};
    checkPrnErr(dvk_.calibrationInfo(task_.UseMediaType, DVKOperator::langCode(),
                                     kCalibrationInfoMode, openFlag_, &calibration));
    MediaTable table(dvk_);
    checkPrnErr(table.read(openFlag_));
    task_.DeltaEValue = app::stringWithHRMPDeltaEValue(calibration.deltaEValue);
    task_.ColorCheckAns = calibration.colorCheckExecGuidance == 1;
    task_.setCalibInfoData(app::calibInfoToData(calibration, table.list(), table.count(), loaded));
}

int Calibration::finalizeCalibration() {
    return guarded([&] { closePort(); });
}

// An execute type from neither group leaves enabled false and stays silent, as does a configured
// path that is no longer a file.
void Calibration::playCompletionSound() {
    const int t = task_.ExecuteTypeId;
    bool enabled = false;
    QString path;
    if (isCalibrationExecuteType(t)) {
        enabled = settings_.calibrationSound;
        path = settings_.calibrationSoundPath;
    } else if (isColorCheckExecuteType(t)) {
        enabled = settings_.colorCheckSound;
        path = settings_.colorCheckSoundPath;
    }
    if (enabled && !path.isEmpty() && QFileInfo(path).isFile()) {
        host_.playSound(path);
    }
}

// Sound and alert are looked up per code and execute type and are independent of each other; a
// code may bring one, both or neither.
void Calibration::displayErrorMessage(int code) {
    const EndOfRunAlert a = endOfRunAlert(code, task_.ExecuteTypeId);
    if (a.sound) {
        playCompletionSound();
    }
    if (a.alert) {
        host_.alert(a.alert->key, a.alert->type);
    }
}

} // namespace orv::tamsel
