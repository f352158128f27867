/*
 * Translates between the engine's failure names and numeric codes, and picks the alert for a code
 * at the end of a run or after the pre-checks. One table, indexed by code, serves both directions
 * of the name lookup, so its order must match CalibCode. The alert functions keep no state: they
 * return text keys and dialog types, and showing them is left to the caller.
 */
#include "tamsel/tm_calib_codes.h"

#include <array>

namespace orv::tamsel {
namespace {

// Index = code; codes 2 and 15 are produced only at start-up and have no name.
constexpr std::array<const char*, 20> kNames = {
    Success_StringKey,
    ConnectErr_StringKey,
    nullptr,
    PrinterErr_StringKey,
    TrayErr_StringKey,
    InkErr_StringKey,
    InkLingerErr_StringKey,
    PrnStatusErr_StringKey,
    IdleErr_StringKey,
    UnsupportMediaErr_StringKey,
    MediaChangeErr_StringKey,
    AdjustWarmErr_StringKey,
    CalibrationErr_StringKey,
    InteranctionErr_StringKey,
    SpectoroReadErrStringKey,
    nullptr,
    UnSupportTrayErrStringKey,
    UnSupportSizeErrStringKey,
    EjectCutTimeOut_StringKey,
    Abort_StringKey,
};

} // namespace

int exceptionStringtoCalibErrCode(const std::string& name) {
    for (size_t code = 0; code < kNames.size(); ++code) {
        // The null test comes first because comparing a std::string with a null pointer is
        // undefined; the slots of 2 and 15 are null.
        if (kNames[code] && name == kNames[code]) {
            return int(code);
        }
    }
    // An unlisted name gives the same 0 as "calib_success", so a new failure name needs its slot
    // in kNames before CalibFailure::code() can report it.
    return kCalibSuccess;
}

std::string calibErrName(int code) {
    // Negative codes are rejected before the cast to size_t, and the range test guards the table
    // read after it.
    if (code < 0 || size_t(code) >= kNames.size() || !kNames[size_t(code)]) {
        return {};
    }
    return kNames[size_t(code)];
}

bool isCalibrationExecuteType(int t) {
    return t == kExecMultiSensor || t == kExecSpectroNormal || t == kExecSpectroSafety;
}

bool isColorCheckExecuteType(int t) {
    return t == kExecColorCheckNormal || t == kExecColorCheckSafety;
}

EndOfRunAlert endOfRunAlert(int code, int executeTypeId) {
    switch (code) {
    case kCalibInteractionErr:
    case kCalibEjectCutTimeout:
        return {CalibAlert{"WID640", kDialogWarning}, false};
    case kCalibSpectroReadErr:
        return {CalibAlert{"WID642", kDialogCritical}, true};
    case kCalibUnsupportedTray:
        return {CalibAlert{"WID353", kDialogCritical}, true};
    case kCalibUnsupportedSize:
        return {CalibAlert{"WID683", kDialogCritical}, true};
    case kCalibAbort:
        // An empty result means no alert and, by the member's default, no sound.
        return {};
    case kCalibConnectErr:
    case kCalibPrinterErr:
        return {CalibAlert{"WID233", kDialogCritical}, true};
    // Codes without a case are told apart by execute type: 12 with 145 gives WID388, 12 with 151
    // gives WID374.
    default:
        if (isCalibrationExecuteType(executeTypeId)) {
            return {CalibAlert{"WID388", kDialogCritical}, true};
        }
        if (isColorCheckExecuteType(executeTypeId)) {
            return {CalibAlert{"WID374", kDialogCritical}, true};
        }
        return {std::nullopt, true};
    }
}

std::optional<CalibAlert> preCheckAlert(int code, int taskId, bool hasUnit) {
    const bool colorCheck = taskId == 3;
    switch (code) {
    case kCalibConnectErr:
    case kCalibPrinterErr:
        return CalibAlert{"WID352", kDialogCritical};
    case kCalibAddressErr:
        return CalibAlert{"WID773", kDialogInformational};
    case kCalibTrayErr:
        if (colorCheck) {
            return CalibAlert{"WID353", kDialogCritical};
        }
        return CalibAlert{hasUnit ? "WID645" : "WID644", kDialogCritical};
    case kCalibInkErr:
        return CalibAlert{"WID632", kDialogCritical};
    case kCalibInkLingerErr:
        return CalibAlert{"WID633", kDialogCritical};
    case kCalibUnsupportedMedia:
        return CalibAlert{"WID368", kDialogCritical};
    case kCalibAdjustWarn:
        // The adjustment warning concerns calibrations only, so code 11 with task 3 yields no
        // alert.
        if (colorCheck) {
            return std::nullopt;
        }
        return CalibAlert{"WID379", kDialogWarning};
    case kCalibPaperMismatch:
        return CalibAlert{"WID680", kDialogInformational};
    default:
        return std::nullopt;
    }
}

} // namespace orv::tamsel
