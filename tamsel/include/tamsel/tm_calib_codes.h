// The runner's result codes: what a pre-check, a run or a stop ends with, the
// failure names the engine raises, and the alerts each code shows.
#pragma once

#include "ac_error_dialog.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace orv::tamsel {

enum CalibCode : int {
    kCalibSuccess = 0,
    kCalibConnectErr = 1,   // a printer call answered "connection error"
    kCalibAddressErr = 2,   // the printer address cannot be made (start-up only)
    kCalibPrinterErr = 3,   // any other printer failure, or not the printer named
    kCalibTrayErr = 4,      // nothing loaded (or a colour check on a manual tray)
    kCalibInkErr = 5,       // an ink level above 100
    kCalibInkLingerErr = 6, // an ink at 0
    kCalibPrnStatusErr = 7, // the printer reports an error-class status
    kCalibIdleErr = 8,      // the printer is not idle before the run
    kCalibUnsupportedMedia = 9,
    kCalibMediaChangeErr = 10,
    kCalibAdjustWarn = 11,     // the calibration adjustment value is not 0
    kCalibExecuteErr = 12,     // the start refused, or the run failed
    kCalibInteractionErr = 13, // the printer waits for the user
    kCalibSpectroReadErr = 14,
    kCalibPaperMismatch = 15, // the loaded medium is not the one asked for (start-up only)
    kCalibUnsupportedTray = 16,
    kCalibUnsupportedSize = 17,
    kCalibEjectCutTimeout = 18, // the run stayed at 100 % past the completion time-out
    kCalibAbort = 19,           // the user stopped the run
};

// The failure names the engine raises, by code; codes 2 and 15 have none.
inline constexpr const char* Success_StringKey = "calib_success";
inline constexpr const char* ConnectErr_StringKey = "calib_connect_err";
inline constexpr const char* PrinterErr_StringKey = "calib_prnter_err";
inline constexpr const char* TrayErr_StringKey = "calib_tray_err";
inline constexpr const char* InkErr_StringKey = "calib_ink_err";
inline constexpr const char* InkLingerErr_StringKey = "calib_inklinger_err";
inline constexpr const char* PrnStatusErr_StringKey = "cvf_prnStatus_err";
inline constexpr const char* IdleErr_StringKey = "calib_idle_err";
inline constexpr const char* UnsupportMediaErr_StringKey = "calib_unsupmed_err";
inline constexpr const char* MediaChangeErr_StringKey = "calib_mediachange_err";
inline constexpr const char* AdjustWarmErr_StringKey = "calib_adjustwarn_err";
inline constexpr const char* CalibrationErr_StringKey = "calib_execute_err";
inline constexpr const char* InteranctionErr_StringKey = "calib_interaction_err";
inline constexpr const char* SpectoroReadErrStringKey = "calib_spectroReadErr";
inline constexpr const char* UnSupportTrayErrStringKey = "calib_unsupportTrayErr";
inline constexpr const char* UnSupportSizeErrStringKey = "calib_unsupportSizeErr";
inline constexpr const char* EjectCutTimeOut_StringKey = "calib_ejectcuttimeout";
inline constexpr const char* Abort_StringKey = "calib_abort";

// The code of a failure name; 0 for a name it does not know.
int exceptionStringtoCalibErrCode(const std::string& name);
// The failure name of a code; empty for 2, 15 and codes out of range.
std::string calibErrName(int code);

// A named failure inside the engine, turned into its code at the engine's
// public operations.
class CalibFailure : public std::runtime_error {
public:
    explicit CalibFailure(const std::string& name) : std::runtime_error(name) {}
    int code() const { return exceptionStringtoCalibErrCode(what()); }
};

// Dialog types of the common alert the runner's alerts use.
using app::kDialogCritical;
using app::kDialogInformational;
using app::kDialogWarning;
// Stop the run? Yes or No.
inline constexpr int kDialogStopQuestion = app::kDialogQuestion;
// Try again? Continue or Cancel.
inline constexpr int kDialogRetryQuestion = app::kDialogContinueCritical;

// One alert: its text key and dialog type.
struct CalibAlert {
    QString key;
    int type = kDialogInformational;
    bool operator==(const CalibAlert&) const = default;
};

// The alert at the end of a run for `code` (18 shows as 13) and whether the
// completion sound goes with it; nothing for 19, and nothing for an
// unnamed failure of an execute type that is neither a calibration nor a
// colour check.
struct EndOfRunAlert {
    std::optional<CalibAlert> alert;
    bool sound = false;
};
EndOfRunAlert endOfRunAlert(int code, int executeTypeId);

// The alert of a pre-check code (`taskId` 3 colour check, otherwise a
// calibration; `hasUnit` chooses between the calibration tray texts);
// nothing for codes without one. The text of 9 is a format taking the
// medium's name.
std::optional<CalibAlert> preCheckAlert(int code, int taskId, bool hasUnit);

// Execute types the printer knows, by family.
inline constexpr int kExecMultiSensor = 143;
inline constexpr int kExecSpectroNormal = 145;
inline constexpr int kExecSpectroSafety = 146;
inline constexpr int kExecColorCheckNormal = 150;
inline constexpr int kExecColorCheckSafety = 151;
bool isCalibrationExecuteType(int executeTypeId);
bool isColorCheckExecuteType(int executeTypeId);

} // namespace orv::tamsel
