/*
 * Holds the table that ties each run error code to its name, alert key and dialog type, and
 * converts between codes, names and exceptions. The table is indexed by code, so its rows must
 * stay in code order without gaps. A failure starts in raiseRunError, travels as a RunError whose
 * what() is the table's name, and becomes a code again in runErrorCodeOf, which looks that name
 * up. Codes that cannot be raised and foreign exceptions both end as kCvfPrinterErr, so a caught
 * exception never reads as success.
 */
#include "run_verify_codes.h"

#include "ac_dialog_types.h"
#include "ts_run_outcome.h"

#include <array>
#include <cstring>

namespace orv::wizmora {

// These texts are matched whole and exactly, so their spelling matters. Each must also be
// distinct: of two equal names, only the code earlier in kConversionOrder could be returned.
const char* const Success_StringKey = "cvf_success";
const char* const ConnectErr_StringKey = "cvf_connect_err";
const char* const PrinterErr_StringKey = "cvf_prnter_err";
const char* const TrayErr_StringKey = "cvf_tray_err";
const char* const InkErr_StringKey = "cvf_ink_err";
const char* const InkLingerErr_StringKey = "cvf_inklinger_err";
const char* const InkWarnErr_StringKey = "cvf_inkwarn_err";
const char* const UnitErr_StringKey = "cvf_unit_err";
const char* const PrnStatusErr_StringKey = "cvf_prnStatus_err";
const char* const ModeErr_StringKey = "cvf_mode_err";
const char* const IdleErr_StringKey = "cvf_idle_err";
const char* const ChangeModeErr_StringKey = "cvf_changemode_err";
const char* const ChangeModeUserErr_StringKey = "cvf_changemodeuse_err";
const char* const TranslateColorErr_StringKey = "cvg_transColor_err";
const char* const CreateJobErr_StringKey = "cvf_createjob_err";
const char* const WaitCreateJobErr_StringKey = "cvf_wait_createjob_err";
const char* const GetCVFDataErr_StringKey = "cvf_get_cvfdata_err";
const char* const CalcCVFDataErr_StringKey = "cvf_calc_cvfdata_err";
const char* const RetryOver_StringKey = "cvf_retry_over_err";
const char* const MediaMismachErr_StringKey = "cvf_mediamismach_err";
const char* const CompleateJobErr_StringKey = "cvf_compleate_job_err";
const char* const JobCount_StringKey = "cvf_jobcount_err";
const char* const JobReasonErr_StringKey = "cvf_job_reason_err";
const char* const ModeEndErr_StringKey = "mode_end_err";
const char* const SpectoroReadErrStringKey = "cvf_spectroReadErr";
const char* const Abort_StringKey = "cvf_abort";

namespace {

constexpr int32_t kInformational = app::kDialogInformational;
constexpr int32_t kWarning = app::kDialogWarning;
constexpr int32_t kCritical = app::kDialogCritical;

// A code's row. Its alert is the text the history later gives as the reason
// a run failed with it, so both read it from the one place.
constexpr RunErrorInfo row(int32_t code, const char* name, int32_t alertType) {
    return {code, name, taskstore::runFailureReasonKey(code), alertType};
}

// clang-format off
const std::array<RunErrorInfo, kRunErrorCodeCount> kTable = {{
    row(kCvfSuccess, Success_StringKey, kInformational),
    row(kCvfConnectErr, ConnectErr_StringKey, kCritical),
    row(kCvfPrinterErr, PrinterErr_StringKey, kCritical),
    row(kCvfTrayErr, TrayErr_StringKey, kCritical),
    row(kCvfInkErr, InkErr_StringKey, kCritical),
    row(kCvfInkLingerErr, InkLingerErr_StringKey, kCritical),
    row(kCvfInkWarnErr, InkWarnErr_StringKey, kInformational),
    row(kCvfUnitErr, UnitErr_StringKey, kCritical),
    row(kCvfPrnStatusErr, PrnStatusErr_StringKey, kCritical),
    row(kCvfModeErr, ModeErr_StringKey, kCritical),
    row(kCvfIdleErr, IdleErr_StringKey, kCritical),
    row(kCvfChangeModeErr, ChangeModeErr_StringKey, kCritical),
    row(kCvfChangeModeUseErr, ChangeModeUserErr_StringKey, kCritical),
    row(kCvfTransColorErr, TranslateColorErr_StringKey, kCritical),
    row(kCvfCreateJobErr, CreateJobErr_StringKey, kCritical),
    row(kCvfWaitCreateJobErr, WaitCreateJobErr_StringKey, kCritical),
    row(kCvfGetDataErr, GetCVFDataErr_StringKey, kCritical),
    row(kCvfCalcDataErr, CalcCVFDataErr_StringKey, kCritical),
    row(kCvfRetryOverErr, RetryOver_StringKey, kCritical),
    row(kCvfMediaMismatchNotice, MediaMismachErr_StringKey, kWarning),
    row(kCvfPanelNotice, nullptr, kWarning),
    row(kCvfCompleteJobErr, CompleateJobErr_StringKey, kCritical),
    row(kCvfJobCountErr, JobCount_StringKey, kCritical),
    row(kCvfJobReasonErr, JobReasonErr_StringKey, kCritical),
    row(kCvfModeEndErr, ModeEndErr_StringKey, kCritical),
    row(kCvfSpectroReadErr, SpectoroReadErrStringKey, kCritical),
    row(kCvfAbort, Abort_StringKey, kInformational),
}};
// clang-format on

// The order in which a name is compared with the table's names.
constexpr std::array<int32_t, 26> kConversionOrder = {
    0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 8, 11, 12, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 26, 13, 25};

} // namespace

const RunErrorInfo* runErrorInfo(int32_t code) {
    // The negative check must come before the cast to size_t, which would turn -1 into a huge
    // index. Codes -1 and 27 both give null.
    if (code < 0 || code >= kRunErrorCodeCount) {
        return nullptr;
    }
    return &kTable[size_t(code)];
}

// An unknown name and the success name both give 0, so a caller that must tell them apart has to
// treat 0 itself, as runErrorCodeOf does.
int32_t exceptionStringtoCVFErrCode(std::string_view name) {
    for (int32_t code : kConversionOrder) {
        const char* candidate = kTable[size_t(code)].name;
        // The null test comes first because building a string_view from a null pointer is
        // undefined. Code 20, the one row without a name, is also left out of the order.
        if (candidate && name == candidate) {
            return code;
        }
    }
    return kCvfSuccess;
}

namespace {

// Maps a code to one that has a name and means failure: 7 stays 7, while 0, 20 and 99 become 2.
// RunError relies on this, since it indexes the table unchecked and runtime_error must not be
// given a null text.
int32_t raisableCode(int32_t code) {
    const RunErrorInfo* info = runErrorInfo(code);
    return (info && info->name && code != kCvfSuccess) ? code : kCvfPrinterErr;
}

} // namespace

// The base is initialised before code_, so the mapping is done once for each; both calls give the
// same row, which keeps name and code in step.
RunError::RunError(int32_t code)
    : std::runtime_error(kTable[size_t(raisableCode(code))].name), code_(raisableCode(code)) {}

void raiseRunError(int32_t code) {
    throw RunError(code);
}

int32_t runErrorCodeOf(std::exception_ptr error) {
    // A null pointer means that no exception was captured, the one way to get success here.
    if (!error) {
        return kCvfSuccess;
    }
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it lets the handlers below
        // sort it by type.
        std::rethrow_exception(error);
    } catch (const RunError& e) {
        // The name goes through the conversion the way every raised name
        // does; a RunError's name is always in the table.
        const int32_t code = exceptionStringtoCVFErrCode(e.name());
        // For example, code 12 travels as "cvf_changemodeuse_err" and comes back as 12.
        return code == kCvfSuccess ? kCvfPrinterErr : code;
    } catch (...) {
        // This also takes thrown values not derived from std::exception.
        return kCvfPrinterErr;
    }
}

} // namespace orv::wizmora
