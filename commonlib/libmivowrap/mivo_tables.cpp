// Per-model tables.

#include "mivo_tables.h"

#include "mivo_trace.h"

namespace orv::mivo {
namespace {

// Section names are cut at 255 characters.
std::string section(const std::string& file, const char* suffix) {
    return cut_utf8(file + suffix, 255);
}

// The table's count; a count beyond what four-character keys can number
// would only fail at the first unformable key, so it fails at once instead
// of reading thousands of rows first.
int tableCount(const c_mivo_env& env, const std::string& sec, const std::string& model,
               int maxEntries) {
    int count = env.get_int_from_file(sec, "COUNT", model);
    // Only the upper bound is tested: a zero or negative count passes, and the callers' loops then
    // make no round and add nothing. With a limit of 10000 the keys run from 0 to 9999, so a count
    // of 10000 passes and 10001 raises the error.
    if (count > maxEntries) {
        MIVO_TRACE(kTraceError, "get_int_from_file :GetPrivateProfileInt");
        throw c_mivo_exception(kMivoErrNoInteger);
    }
    return count;
}

} // namespace

// Construction only stores the arguments; the list is empty, and every index is refused, until
// init_roll_width_list has run.
c_table_roll_width::c_table_roll_width(std::string model, std::string file, mivo_lang lang)
    : model_(std::move(model)), file_(std::move(file)), lang_(lang) {}

// Rows are appended and nothing is cleared first, so call this once per object; a second run would
// list the rows twice.
void c_table_roll_width::init_roll_width_list() {
    MIVO_TRACE_SCOPE("init_roll_width_list");
    c_mivo_env env;
    std::string values = section(file_, "_ROLL_VALUE");
    std::string hrmps = section(file_, "_ROLL_HRMP");
    std::string names = section(file_, "_ROLL_STR");
    int count = tableCount(env, values, model_, kMaxEntries);
    for (int i = 0; i < count; ++i) {
        // The same index is the key in all three sections, so row 0 joins the value, the protocol
        // id and the name stored under "0".
        std::string key = std::to_string(i);
        s_table_roll_width e;
        e.value = env.get_int_from_file(values, key, model_);
        e.hrmp = env.get_int_from_file(hrmps, key, model_);
        e.name = env.get_string_from_file(names, key, lang_, model_);
        // The row joins the list only after its three reads have returned, so an exception on the
        // way leaves no half-filled row.
        entries_.push_back(std::move(e));
    }
}

void c_table_roll_width::check_roll_width_count(int index) const {
    if (index < 0 || index >= int(entries_.size())) {
        MIVO_TRACE(kTraceError, "check_roll_width_count:index error");
        throw c_mivo_exception(kMivoErrRange);
    }
}

std::string c_table_roll_width::get_roll_width_name(int index) const {
    // The check has to come before the cast, since -1 as size_t would become a huge index.
    check_roll_width_count(index);
    return entries_[size_t(index)].name;
}

int c_table_roll_width::get_roll_width_value(int index) const {
    check_roll_width_count(index);
    return entries_[size_t(index)].value;
}

int c_table_roll_width::get_roll_width_hrmp(int index) const {
    check_roll_width_count(index);
    return entries_[size_t(index)].hrmp;
}

c_table_paper_size::c_table_paper_size(std::string model, std::string file, mivo_lang lang)
    : model_(std::move(model)), file_(std::move(file)), lang_(lang) {}

void c_table_paper_size::init_paper_size_list() {
    MIVO_TRACE_SCOPE("init_paper_size_list");
    c_mivo_env env;
    std::string values = section(file_, "_SIZE_VALUE");
    std::string names = section(file_, "_SIZE_STR");
    // This limit is the class's own 1000, lower than for roll widths because the axis letter takes
    // one of the four key characters: the last possible row, 999, uses "999x" and "999y".
    int count = tableCount(env, values, model_, kMaxEntries);
    for (int i = 0; i < count; ++i) {
        std::string key = std::to_string(i);
        s_table_paper_size e;
        e.x = env.get_int_from_file(values, key + "x", model_);
        e.y = env.get_int_from_file(values, key + "y", model_);
        e.name = env.get_string_from_file(names, key, lang_, model_);
        entries_.push_back(std::move(e));
    }
}

void c_table_paper_size::check_paper_size_count(int index) const {
    if (index < 0 || index >= int(entries_.size())) {
        MIVO_TRACE(kTraceError, "check_paper_size_count:index error");
        throw c_mivo_exception(kMivoErrRange);
    }
}

std::string c_table_paper_size::get_paper_size_name(int index) const {
    check_paper_size_count(index);
    return entries_[size_t(index)].name;
}

int c_table_paper_size::get_paper_size_x(int index) const {
    check_paper_size_count(index);
    return entries_[size_t(index)].x;
}

int c_table_paper_size::get_paper_size_y(int index) const {
    check_paper_size_count(index);
    return entries_[size_t(index)].y;
}

c_other_data::c_other_data(std::string model, std::string file, mivo_lang lang)
    : model_(std::move(model)), file_(std::move(file)), lang_(lang) {}

// Reads single values under fixed keys, with no count or rows, so a second call overwrites rather
// than appends. The getters return 0 until it has run.
void c_other_data::init_other_data() {
    MIVO_TRACE_SCOPE("init_other_data");
    c_mivo_env env;
    std::string sec = section(file_, "_OTHER");
    offsetX_ = uint32_t(env.get_int_from_file(sec, "OFFSETX", model_));
    offsetY_ = uint32_t(env.get_int_from_file(sec, "OFFSETY", model_));
    minLength_ = uint32_t(env.get_int_from_file(sec, "MIN_LENGTH", model_));
}

} // namespace orv::mivo
