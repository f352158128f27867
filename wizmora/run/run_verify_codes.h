// The measurement run's vocabulary: the status codes it posts while it runs,
// the error codes its operations end with, the names of the errors raised
// inside them and the alert each code shows.
//
// Inside an operation a failure is raised as a RunError, which carries both
// the name and the code; the operation's outer step turns whatever left it
// into a code with runErrorCodeOf. Only names of the table can be raised, so
// no failure can turn into "success" on the way out.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv::wizmora {

// Phases posted as "cvfstatus".
enum RunStatus : int32_t {
    kRunStatusCheckingPrinter = 1,
    kRunStatusBuildingJobs = 2,
    kRunStatusPrintJobWaiting = 3,
    kRunStatusMeasureJobWaiting = 4,
    kRunStatusReadingColorimetry = 5,
    kRunStatusWritingResult = 6,
    kRunStatusMakingLabel = 7,
    kRunStatusLabelJobWaiting = 8,
    kRunStatusModeOff = 9,
    kRunStatusFinished = 10,
    kRunStatusCancelRequested = 11,
    kRunStatusAborted = 12,
    kRunStatusFailed = 13,
};

// Codes the run's operations end with.
enum RunErrorCode : int32_t {
    kCvfSuccess = 0,
    kCvfConnectErr = 1,
    kCvfPrinterErr = 2,
    kCvfTrayErr = 3,
    kCvfInkErr = 4,
    kCvfInkLingerErr = 5,
    kCvfInkWarnErr = 6,
    kCvfUnitErr = 7,
    kCvfPrnStatusErr = 8,
    kCvfModeErr = 9,
    kCvfIdleErr = 10,
    kCvfChangeModeErr = 11,
    kCvfChangeModeUseErr = 12,
    kCvfTransColorErr = 13,
    kCvfCreateJobErr = 14,
    kCvfWaitCreateJobErr = 15,
    kCvfGetDataErr = 16,
    kCvfCalcDataErr = 17,
    kCvfRetryOverErr = 18,
    kCvfMediaMismatchNotice = 19,
    kCvfPanelNotice = 20,
    kCvfCompleteJobErr = 21,
    kCvfJobCountErr = 22,
    kCvfJobReasonErr = 23,
    kCvfModeEndErr = 24,
    kCvfSpectroReadErr = 25,
    kCvfAbort = 26,
};
inline constexpr int32_t kRunErrorCodeCount = 27;

// The error names, as raised (code 13's prefix differs from the others').
extern const char* const Success_StringKey;
extern const char* const ConnectErr_StringKey;
extern const char* const PrinterErr_StringKey;
extern const char* const TrayErr_StringKey;
extern const char* const InkErr_StringKey;
extern const char* const InkLingerErr_StringKey;
extern const char* const InkWarnErr_StringKey;
extern const char* const UnitErr_StringKey;
extern const char* const PrnStatusErr_StringKey;
extern const char* const ModeErr_StringKey;
extern const char* const IdleErr_StringKey;
extern const char* const ChangeModeErr_StringKey;
extern const char* const ChangeModeUserErr_StringKey;
extern const char* const TranslateColorErr_StringKey;
extern const char* const CreateJobErr_StringKey;
extern const char* const WaitCreateJobErr_StringKey;
extern const char* const GetCVFDataErr_StringKey;
extern const char* const CalcCVFDataErr_StringKey;
extern const char* const RetryOver_StringKey;
extern const char* const MediaMismachErr_StringKey;
extern const char* const CompleateJobErr_StringKey;
extern const char* const JobCount_StringKey;
extern const char* const JobReasonErr_StringKey;
extern const char* const ModeEndErr_StringKey;
extern const char* const SpectoroReadErrStringKey;
extern const char* const Abort_StringKey;

// One row of the code table.
struct RunErrorInfo {
    int32_t code = 0;
    const char* name = nullptr;     // null for code 20, which has no name
    const char* alertKey = nullptr; // null: no alert
    int32_t alertType = 0;          // dialog type of the alert (2 critical, 1 warning)
};

// The row of `code`; null outside 0-26.
const RunErrorInfo* runErrorInfo(int32_t code);

// The code of an error name, comparing the names in the table's conversion
// order; 0 for a name not in the table. Only RunError's own names reach it
// from the run's operations.
int32_t exceptionStringtoCVFErrCode(std::string_view name);

// A failure raised inside a run operation: the name and code of one row.
class RunError : public std::runtime_error {
public:
    // The error of `code` (1-26 except 20); a code without a name is a
    // programming error and becomes 2.
    explicit RunError(int32_t code);
    int32_t code() const { return code_; }
    const char* name() const { return what(); }

private:
    int32_t code_;
};

// Raises the error of `code`.
[[noreturn]] void raiseRunError(int32_t code);

// The code an operation ends with for the exception `error`: a RunError's
// own code; any other failure (out of memory, a logic error, something
// unknown) ends it as a printer error (2), never as success.
int32_t runErrorCodeOf(std::exception_ptr error);

} // namespace orv::wizmora
