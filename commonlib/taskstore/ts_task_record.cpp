/*
 * Turns the values of a task record to and from text and compares records, driven by one constant
 * table with a row per value. A row number selects both the table row and the slot in a record's
 * value array, and the row's type decides which member of that slot is used. Reading goes through
 * tolerant number and date parsers that yield a value even for malformed text, while writing uses
 * fixed formats those parsers can read back. Neither the number parsers nor the date layout
 * depends on the locale, though dates do pass through the local time zone.
 */
#include "ts_task_record.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>

namespace orv::taskstore {
namespace {

using T = ParamType;
// These fill the inTaskDefinition column below: N marks values that belong to one run and are
// skipped when looking for duplicates. The table has no row numbers of its own, so its order must
// match the Param enum exactly; a row moved in only one of them binds a value to the wrong path.
// Too few rows would still compile and leave null paths at the end.
constexpr bool Y = true;
constexpr bool N = false;

// clang-format off
constexpr std::array<s_parameter_converter, kParamCount> kTable{{
    {T::Text,    N, "task_id"},
    {T::Text,    Y, "friendly_name"},
    {T::Text,    Y, "model_name"},
    {T::Text,    Y, "serial_number"},
    {T::Date,    N, "execution_date/task_start_date"},
    {T::Date,    N, "execution_date/task_end_date"},
    {T::Text,    Y, "task_name"},
    {T::Text,    Y, "comment"},
    {T::Text,    N, "preview_image"},
    {T::U16,     Y, "execution_mode"},
    {T::Text,    Y, "print_setting/chart_path"},
    {T::U64,     Y, "print_setting/roll_width"},
    {T::Text,    Y, "print_setting/roll_width_str"},
    {T::Boolean, Y, "print_setting/paper_saving_mode"},
    {T::U16,     Y, "print_setting/paper_type_id"},
    {T::U16,     Y, "print_setting/paper_type_id2"},
    {T::Text,    Y, "print_setting/paper_type_str"},
    {T::U16,     Y, "print_setting/print_type_id"},
    {T::Text,    Y, "print_setting/print_type_str"},
    {T::U16,     Y, "print_setting/print_quality/quality_id"},
    {T::U16,     Y, "print_setting/print_quality/resolution_id"},
    {T::Text,    Y, "print_setting/print_quality/quality_str"},
    {T::Boolean, Y, "print_setting/apply_highest"},
    {T::Boolean, Y, "print_setting/apply_vgm"},
    {T::U16,     Y, "print_setting/paper_tray_id"},
    {T::Boolean, Y, "print_setting/apply_label"},
    {T::U16,     Y, "print_setting/paper_cut"},
    {T::Boolean, Y, "print_setting/cms_setting/apply_cms"},
    {T::Boolean, Y, "print_setting/cms_setting/icc_all"},
    {T::U64,     Y, "print_setting/cms_setting/intent"},
    {T::U64,     Y, "print_setting/cms_setting/cmm"},
    {T::Text,    Y, "print_setting/cms_setting/src_profile"},
    {T::Text,    Y, "print_setting/cms_setting/dst_profile"},
    {T::Boolean, Y, "user_image_setting/print_image"},
    {T::Text,    Y, "user_image_setting/image_file_path"},
    {T::U64,     Y, "user_image_setting/print_layout/print_area_width"},
    {T::U64,     Y, "user_image_setting/print_layout/print_area_height"},
    {T::Text,    Y, "user_image_setting/print_layout/print_size_str"},
    {T::Boolean, Y, "user_image_setting/print_layout/stretch"},
    {T::U16,     Y, "user_image_setting/print_layout/orientation"},
    {T::U16,     Y, "user_image_setting/print_layout/rotate"},
    {T::Boolean, Y, "user_image_setting/cms_setting/apply_cms"},
    {T::Text,    Y, "user_image_setting/cms_setting/src_profile"},
    {T::Boolean, Y, "user_image_setting/cms_setting/src_profile/@use_embeded_profile"},
    {T::U16,     Y, "user_image_setting/image_pos"},
    {T::U16,     Y, "measurement_setting/env_mode"},
    {T::Text,    N, "measurement_setting/measurement_result"},
    {T::Text,    N, "measurement_setting/internal_result"},
    {T::Boolean, Y, "measurement_setting/use_dry_fan"},
    {T::U16,     Y, "measurement_setting/fan_duty"},
    {T::U16,     Y, "measurement_setting/dry_pos"},
    {T::Boolean, Y, "measurement_setting/apply_fan_max_time"},
    {T::U64,     Y, "measurement_setting/fan_max_time"},
    {T::U64,     Y, "measurement_setting/fan_time"},
    {T::U64,     Y, "measurement_setting/natural_time"},
    {T::U16,     Y, "measurement_setting/light"},
    {T::U16,     Y, "measurement_setting/degree"},
    {T::Boolean, Y, "measurement_setting/uv_cut"},
    {T::Boolean, Y, "measurement_setting/result_apply/apply_lab"},
    {T::Boolean, Y, "measurement_setting/result_apply/apply_xyz"},
    {T::Boolean, Y, "measurement_setting/result_apply/apply_spectro"},
    {T::Boolean, Y, "measurement_setting/patch_long"},
    {T::U16,     Y, "measurement_setting/extention"},
    {T::Boolean, Y, "measurement_setting/dry_per_chart"},
    {T::Boolean, Y, "color_check_setting/run_color_check"},
    {T::Text,    Y, "color_check_setting/result_compare_to"},
    {T::U16,     Y, "color_check_setting/expression"},
    {T::Double,  Y, "color_check_setting/certification_max_delta_e"},
    {T::Double,  Y, "color_check_setting/certification_ave_delta_e"},
    {T::U16,     N, "execution_result/test_result"},
    {T::Double,  N, "execution_result/max_delta_e"},
    {T::Double,  N, "execution_result/ave_delta_e"},
    {T::Boolean, N, "execution_result/result_max_delta_e"},
    {T::Boolean, N, "execution_result/result_ave_delta_e"},
    {T::U16,     N, "execution_result/temperature"},
    {T::U16,     N, "execution_result/humidity"},
    {T::U16,     N, "execution_result/error_code"},
}};
// clang-format on

bool isSpace(char c) {
    // Spelled out instead of calling std::isspace, whose answer follows the locale and which must
    // not be given a negative char.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal number of `s` as the C library's atol reads it
// (leading white space and a sign allowed, stops at the first non-digit),
// saturating instead of overflowing.
int64_t leadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    uint64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // The bound leaves room for one more digit up to 9: at 922337203685477579 the result still
        // fits, above it v becomes INT64_MAX and stays there for all further digits.
        v = v > (uint64_t(INT64_MAX) - 9) / 10 ? uint64_t(INT64_MAX)
                                               : v * 10 + uint64_t(s[i] - '0');
    }
    // v never exceeds INT64_MAX, so negating it cannot overflow; the lowest result is -INT64_MAX.
    return negative ? -int64_t(v) : int64_t(v);
}

// The leading floating-point number of `s`, always with "." (atof rules
// without the locale).
double leadingReal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) {
        ++i;
    }
    // from_chars accepts a minus sign but not a plus sign, so the plus is skipped here.
    if (i < s.size() && s[i] == '+') {
        ++i;
    }
    double v = 0;
    // The result code can be ignored: when no number is found or it is out of range, from_chars
    // leaves v at 0. Trailing text is ignored, so "1.5x" gives 1.5.
    std::from_chars(s.data() + i, s.data() + s.size(), v);
    return v;
}

} // namespace

const std::array<s_parameter_converter, kParamCount>& parameterTable() {
    return kTable;
}

// A virtual call from a constructor runs this class's own init_params, not an override in a
// derived class.
c_measure_task::c_measure_task() {
    init_params();
}

// taskFilePath_ is left out on purpose, so a copy starts with an empty path and does not point at
// the source's task file. A defaulted copy would carry the path along.
c_measure_task::c_measure_task(const c_measure_task& other) : values_(other.values_) {}

c_measure_task& c_measure_task::operator=(const c_measure_task& other) {
    values_ = other.values_;
    return *this;
}

c_measure_task::~c_measure_task() = default;

// Everything becomes empty or zero except three flags that start as true. The task file path is
// not touched.
void c_measure_task::init_params() {
    values_ = {};
    values_[kApplyLabel].number = 1;
    values_[kUseDryFan].number = 1;
    values_[kRunColorCheck].number = 1;
}

// `row` is not checked and must be below kParamCount. Only the slot member matching the row's type
// is written, so the typed accessor used later has to fit that type.
void c_measure_task::string_to_value(std::string_view text, size_t row) {
    Value& v = values_[row];
    switch (kTable[row].type) {
    case T::Text:
        v.text = std::string(text);
        break;
    case T::Boolean:
        // Only "true" in any letter case counts; "1", "yes" or " true " with spaces all read as
        // false.
        v.number = is_equal_ignorecase(text, "true") ? 1 : 0;
        break;
    case T::U16:
        // Only the low 16 bits are kept: "70000" gives 4464 and "-1" gives 65535.
        v.number = uint16_t(int32_t(leadingNumber(text)));
        break;
    case T::U64:
        v.number = uint64_t(leadingNumber(text));
        break;
    case T::Double:
        v.real = leadingReal(text);
        break;
    case T::Date: {
        struct tm fields {};
        if (!str_to_time(&fields, text)) {
            v.date = 0; // too short to hold a date
            break;
        }
        // A negative value makes mktime work out itself whether daylight saving time applied at
        // that local time; the 0 left by parsing would claim it did not and could shift the result
        // by an hour.
        fields.tm_isdst = -1;
        v.date = int64_t(mktime(&fields));
        break;
    }
    }
}

std::string c_measure_task::value_to_string(size_t row) const {
    const Value& v = values_[row];
    char buf[64];
    switch (kTable[row].type) {
    case T::Text:
        return v.text;
    case T::Boolean:
        return v.number ? "true" : "false";
    case T::U16:
    case T::U64: {
        // The longest 64-bit number has 20 digits, so the buffer always suffices and the error
        // code needs no check.
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.number);
        return std::string(buf, p);
    }
    case T::Double: {
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.real, std::chars_format::fixed, 2);
        // Fixed notation writes out every digit, so a huge value such as 1e70 does not fit the
        // buffer and is written as "0.00". Others are rounded to two decimals, 1.239 becoming
        // "1.24".
        return ec == std::errc() ? std::string(buf, p) : std::string("0.00");
    }
    case T::Date: {
        time_t t = time_t(v.date);
        struct tm fields {};
        // Local time is the counterpart of mktime in string_to_value, so text written and read in
        // the same time zone keeps its meaning. localtime_r fills our own struct rather than a
        // shared static one.
        localtime_r(&t, &fields);
        return time_to_str(fields);
    }
    }
    return {};
}

bool c_measure_task::is_equal_value(const c_measure_task& other, size_t row) const {
    const Value& a = values_[row];
    const Value& b = other.values_[row];
    switch (kTable[row].type) {
    case T::Text:
        return a.text == b.text;
    case T::Boolean:
    case T::U16:
    case T::U64:
        return a.number == b.number;
    case T::Date:
        return a.date == b.date;
    case T::Double:
        // Exact comparison without tolerance: 1.239 in memory differs from the 1.24 read back from
        // its text.
        return a.real == b.real;
    }
    return false;
}

bool c_measure_task::is_equal_task_params(const c_measure_task& other) const {
    for (size_t row = 0; row < kParamCount; ++row) {
        if (!is_equal_value(other, row)) {
            return false;
        }
    }
    return true;
}

// Two runs of the same settings that differ only in, say, start date and measured delta E are
// duplicates here, yet not equal for is_equal_task_params.
bool c_measure_task::is_duplicate_task_params(const c_measure_task& other) const {
    for (size_t row = 0; row < kParamCount; ++row) {
        if (kTable[row].inTaskDefinition && !is_equal_value(other, row)) {
            return false;
        }
    }
    return true;
}

// The result is a view into the caller's characters, so it must not outlive them. Text of white
// space only gives an empty view.
std::string_view str_trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_equal_ignorecase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, so bytes above 127 need
        // the cast where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool str_to_time(struct tm* fields, std::string_view text) {
    // The fields sit at fixed positions, whatever separates them, so no
    // locale is involved in reading a date.
    text = str_trim(text);
    // 17 characters reach just past the minutes, as in "2024/03/05 14:07:"; the seconds are
    // optional and then read as 0. On failure `fields` stays unchanged.
    if (text.size() < 17) {
        return false;
    }
    auto field = [&](size_t pos, size_t len) {
        return int(leadingNumber(pos < text.size() ? text.substr(pos, len) : std::string_view()));
    };
    *fields = {};
    // struct tm counts years from 1900 and months from 0, so "2024/03/05" gives 124 and 2. Ranges
    // are not checked here; mktime later normalizes them, month 13 becoming January of the next
    // year.
    fields->tm_year = field(0, 4) - 1900;
    fields->tm_mon = field(5, 2) - 1;
    fields->tm_mday = field(8, 2);
    fields->tm_hour = field(11, 2);
    fields->tm_min = field(14, 2);
    fields->tm_sec = field(17, 2);
    return true;
}

std::string time_to_str(const struct tm& f) {
    char buf[64];
    // The zero padding keeps each field at the position str_to_time reads; without it "2024/3/5"
    // would shift all that follows the month.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", f.tm_year + 1900, f.tm_mon + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
    return buf;
}

} // namespace orv::taskstore
