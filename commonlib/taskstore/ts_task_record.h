// One task record: the 77 typed parameters that describe a chart-measurement
// task and its run, each bound by one fixed table row to a value type and to
// a slash path below the task file's root element "task_log". All text
// conversion and all comparison of records go through that table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace orv::taskstore {

enum class ParamType { Text, Boolean, U16, U64, Date, Double };

// One row of the parameter table.
struct s_parameter_converter {
    ParamType type;
    bool inTaskDefinition; // false for the 14 members that belong to one run
    const char* path;      // below "/task_log/"; a last element "@x" is an attribute
};

inline constexpr size_t kParamCount = 77;

// Row indexes (0-based) of the parameters, in table order.
enum Param : size_t {
    kTaskId,
    kFriendlyName,
    kModelName,
    kSerialNumber,
    kTaskStartDate,
    kTaskEndDate,
    kTaskName,
    kComment,
    kPreviewImage,
    kExecutionMode,
    kChartPath,
    kRollWidth,
    kRollWidthStr,
    kPaperSavingMode,
    kPaperTypeId,
    kPaperTypeId2,
    kPaperTypeStr,
    kPrintTypeId,
    kPrintTypeStr,
    kQualityId,
    kResolutionId,
    kQualityStr,
    kApplyHighest,
    kApplyVgm,
    kPaperTrayId,
    kApplyLabel,
    kPaperCut,
    kApplyCms,
    kIccAll,
    kIntent,
    kCmm,
    kSrcProfile,
    kDstProfile,
    kPrintImage,
    kImageFilePath,
    kPrintAreaWidth,
    kPrintAreaHeight,
    kPrintSizeStr,
    kStretch,
    kOrientation,
    kRotate,
    kImageApplyCms,
    kImageSrcProfile,
    kUseEmbededProfile,
    kImagePos,
    kEnvMode,
    kMeasurementResult,
    kInternalResult,
    kUseDryFan,
    kFanDuty,
    kDryPos,
    kApplyFanMaxTime,
    kFanMaxTime,
    kFanTime,
    kNaturalTime,
    kLight,
    kDegree,
    kUvCut,
    kApplyLab,
    kApplyXyz,
    kApplySpectro,
    kPatchLong,
    kExtention,
    kDryPerChart,
    kRunColorCheck,
    kResultCompareTo,
    kExpression,
    kCertificationMaxDeltaE,
    kCertificationAveDeltaE,
    kTestResult,
    kMaxDeltaE,
    kAveDeltaE,
    kResultMaxDeltaE,
    kResultAveDeltaE,
    kTemperature,
    kHumidity,
    // Why a failed run failed: its run error code, 0 for every other run.
    // Last, so that a file written before it simply lacks it and reads as 0.
    kErrorCode,
};

// The parameter table, in the order the task file is written and read.
const std::array<s_parameter_converter, kParamCount>& parameterTable();

class c_measure_task {
public:
    c_measure_task();
    // Copies the 77 values; the task file path stays the target's own.
    c_measure_task(const c_measure_task& other);
    c_measure_task& operator=(const c_measure_task& other);
    virtual ~c_measure_task();

    // Every member back to its default.
    virtual void init_params();
    // All 77 members equal.
    virtual bool is_equal_task_params(const c_measure_task& other) const;
    // The 63 task-definition members equal (run members ignored).
    virtual bool is_duplicate_task_params(const c_measure_task& other) const;

    // Sets row `row` from its text form.
    void string_to_value(std::string_view text, size_t row);
    // The text form of row `row`: numbers always with ".", dates as local
    // time "%Y/%m/%d %H:%M:%S". Texts are kept whole (never cut).
    std::string value_to_string(size_t row) const;
    // Same value in row `row` of both records.
    bool is_equal_value(const c_measure_task& other, size_t row) const;

    // Typed access by row.
    const std::string& text(size_t row) const { return values_[row].text; }
    void setText(size_t row, std::string v) { values_[row].text = std::move(v); }
    bool boolean(size_t row) const { return values_[row].number != 0; }
    void setBoolean(size_t row, bool v) { values_[row].number = v ? 1 : 0; }
    uint16_t u16(size_t row) const { return uint16_t(values_[row].number); }
    void setU16(size_t row, uint16_t v) { values_[row].number = v; }
    uint64_t u64(size_t row) const { return values_[row].number; }
    void setU64(size_t row, uint64_t v) { values_[row].number = v; }
    int64_t date(size_t row) const { return values_[row].date; }
    void setDate(size_t row, int64_t v) { values_[row].date = v; }
    double real(size_t row) const { return values_[row].real; }
    void setReal(size_t row, double v) { values_[row].real = v; }

    // Absolute path of the record's task file; empty until set.
    const std::string& taskFilePath() const { return taskFilePath_; }
    void setTaskFilePath(std::string p) { taskFilePath_ = std::move(p); }

private:
    struct Value {
        std::string text;
        uint64_t number = 0; // boolean, u16, u64
        int64_t date = 0;    // seconds since 1970 UTC
        double real = 0;
    };
    std::array<Value, kParamCount> values_;
    std::string taskFilePath_;
};

// Date text helpers.
// Breaks `text` (trimmed) into calendar fields read from fixed positions;
// false when it is shorter than 17 characters.
bool str_to_time(struct tm* fields, std::string_view text);
// "%Y/%m/%d %H:%M:%S" of `fields`.
std::string time_to_str(const struct tm& fields);
// `text` without leading and trailing white space.
std::string_view str_trim(std::string_view text);
// Equal after lowering ASCII letters.
bool is_equal_ignorecase(std::string_view a, std::string_view b);

} // namespace orv::taskstore
