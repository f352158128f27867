// Printer families and their media queries.

#include "mivo_family.h"

#include "mivo_trace.h"

#include <new>

namespace orv::mivo {

// Loads and answers for the data of one printer model, held in four owned parts: media, roll
// widths, paper sizes and other data. The constructor only stores its arguments; init() then
// creates and fills the parts, and has to run before the queries. Media queries turn a media id
// into an index and ask the media part by that index, while the rest read their own part. Failures
// leave as c_mivo_exception or bad_alloc, which c_mivo turns into codes. A query whose part is
// absent raises kMivoErrNotInitialised.
c_mivo_abstract::c_mivo_abstract(std::string model, std::string file, mivo_lang lang,
                                 std::vector<uint16_t> printerMediaIds)
    : model_(std::move(model)), file_(std::move(file)), lang_(lang),
      printerMediaIds_(std::move(printerMediaIds)) {}

c_mivo_abstract::~c_mivo_abstract() = default;

// Stops at the first part that throws. If init_media() fails on a new object, the other three
// parts stay null and their queries raise kMivoErrNotInitialised.
void c_mivo_abstract::init() {
    MIVO_TRACE_SCOPE("init");
    init_media();
    init_roll_width();
    init_paper_size();
    init_other_data();
}

void c_mivo_abstract::init_media() {
    MIVO_TRACE_SCOPE("init_media");
    // Frees the old media before the new is made, so the two never exist together and a failed
    // creation leaves none.
    media_.reset();
    // get_mivo_path() ends in "/", so the file name is appended directly. With an empty file_ the
    // path is the folder itself.
    std::string path = c_mivo_env().get_mivo_path() + file_;
    try {
        media_ = make_media(path);
    } catch (const std::bad_alloc& e) {
        trace_media_memory_error(e.what());
        throw c_mivo_exception(kMivoErrMemory);
    }
    // Outside the try on purpose of scope: a bad_alloc from here is not traced as a creation
    // failure, but c_mivo::init() still returns kMivoErrMemory for it.
    media_->init_media_list();
}

namespace {

// Makes one owned part of the family, raising 4 when memory runs out.
template <class T>
std::unique_ptr<T> makePart(const char* memoryError, const std::string& model,
                            const std::string& file, mivo_lang lang) {
    // Covers construction only. The callers fill the part afterwards through its own init method,
    // after storing it in the member.
    try {
        return std::make_unique<T>(model, file, lang);
    } catch (const std::bad_alloc&) {
        // The message goes through "%s", so a percent sign in it would not be read as a format.
        MIVO_TRACE(kTraceError, "%s", memoryError);
        throw c_mivo_exception(kMivoErrMemory);
    }
}

} // namespace

void c_mivo_abstract::init_roll_width() {
    MIVO_TRACE_SCOPE("init_roll_width");
    // As with the media, the old table goes first, so a failed creation leaves a null pointer that
    // enum_roll_width() detects.
    rollWidth_.reset();
    rollWidth_ = makePart<c_table_roll_width>("init_roll_width:memory error", model_, file_, lang_);
    rollWidth_->init_roll_width_list();
}

void c_mivo_abstract::init_paper_size() {
    MIVO_TRACE_SCOPE("init_paper_size");
    paperSize_.reset();
    paperSize_ = makePart<c_table_paper_size>("init_paper_size:memory error", model_, file_, lang_);
    paperSize_->init_paper_size_list();
}

void c_mivo_abstract::init_other_data() {
    MIVO_TRACE_SCOPE("init_other_data");
    otherData_.reset();
    otherData_ = makePart<c_other_data>("init_other_data:memory error", model_, file_, lang_);
    otherData_->init_other_data();
}

void c_mivo_abstract::trace_media_memory_error(const char*) const {
    MIVO_TRACE(kTraceError, "init_media:memory error");
}

// Adds the exception's text to the trace line, which the c_mivo_abstract version leaves out.
void c_mivo_f3S2::trace_media_memory_error([[maybe_unused]] const char* what) const {
    MIVO_TRACE(kTraceError, "init_media:memory error:%s", what);
}

// Single access point to the media part for the queries: it turns a null pointer into an error
// code instead of a crash.
c_mivo_media& c_mivo_abstract::media() {
    if (!media_) {
        throw c_mivo_exception(kMivoErrNotInitialised);
    }
    return *media_;
}

// Adds one medium to each vector so that equal positions keep describing the same medium. The
// getters run between the pushes: if get_media_id() threw for the third medium, names would hold
// three entries and ids two, so callers must discard the vectors after a failure.
void c_mivo_abstract::append_media(int index, std::vector<std::string>& names,
                                   std::vector<uint16_t>& ids, std::vector<uint16_t>& hrmpIds,
                                   std::vector<uint16_t>& hrmpExIds,
                                   std::vector<bool>* libraryNames) {
    c_mivo_media& m = media();
    names.push_back(m.get_media_name(index));
    ids.push_back(m.get_media_id(index));
    hrmpIds.push_back(m.get_media_hrmp_id(index));
    hrmpExIds.push_back(m.get_media_hrmp_ex_id(index));
    // Null means the caller does not ask where the names come from.
    if (libraryNames) {
        libraryNames->push_back(m.is_media_name_from_library(index));
    }
}

void c_mivo_abstract::enum_media(std::vector<std::string>& names, std::vector<uint16_t>& ids,
                                 std::vector<uint16_t>& hrmpIds, std::vector<uint16_t>& hrmpExIds,
                                 std::vector<bool>* libraryNames) {
    MIVO_TRACE_SCOPE("enum_media");
    // media() is called even for the first test of the count, so a missing media part raises an
    // error and does not look like an empty list.
    for (int i = 0; i < media().get_media_count(); ++i) {
        append_media(i, names, ids, hrmpIds, hrmpExIds, libraryNames);
    }
}

// A medium may have several trays, and one match is enough. The flag is gathered over all of them
// before appending, so a medium is listed once however many trays match.
void c_mivo_abstract::enum_media_by_tray(uint16_t trayMask, std::vector<std::string>& names,
                                         std::vector<uint16_t>& ids, std::vector<uint16_t>& hrmpIds,
                                         std::vector<uint16_t>& hrmpExIds,
                                         std::vector<bool>* libraryNames) {
    MIVO_TRACE_SCOPE("enum_media_by_tray");
    c_mivo_media& m = media();
    for (int i = 0; i < m.get_media_count(); ++i) {
        bool match = false;
        for (uint16_t tray : m.get_tray_id(i)) {
            // Tray ids are compared as bits: mask 0x0003 matches a tray 0x0001, since the AND
            // gives 1, but not 0x0004, where it gives 0.
            match = match || (tray & trayMask) != 0;
        }
        if (match) {
            append_media(i, names, ids, hrmpIds, hrmpExIds, libraryNames);
        }
    }
}

// Assigns the vectors, so earlier contents are replaced, unlike enum_media(), which appends.
void c_mivo_abstract::enum_tray(uint16_t id, std::vector<std::string>& names,
                                std::vector<uint16_t>& trays, uint16_t& defaultTray) {
    MIVO_TRACE_SCOPE("enum_tray");
    c_mivo_media& m = media();
    int index = m.get_media_index(id);
    names = m.get_tray_name(index);
    trays = m.get_tray_id(index);
    defaultTray = m.get_tray_def_id(index);
}

void c_mivo_abstract::enmu_media_optimize_mode(uint16_t id, std::vector<std::string>& names,
                                               std::vector<uint16_t>& modes,
                                               uint16_t& defaultMode) {
    MIVO_TRACE_SCOPE("enmu_media_optimize_mode");
    c_mivo_media& m = media();
    int index = m.get_media_index(id);
    names = m.get_media_optimize_mode_name(index);
    modes = m.get_media_optimize_mode_id(index);
    defaultMode = m.get_media_def_optimize_mode_id(index);
}

// The id is translated to an index, but mode is passed on as the caller gave it. All five answers
// use the same index and mode, so they describe one medium in one optimize mode.
void c_mivo_abstract::enmu_media_resolution(uint16_t id, uint16_t mode,
                                            std::vector<uint16_t>& methods, bool& qstr,
                                            std::vector<std::string>& names,
                                            std::vector<uint16_t>& resolutions,
                                            uint16_t& defaultMethod) {
    MIVO_TRACE_SCOPE("enmu_media_resolution");
    c_mivo_media& m = media();
    int index = m.get_media_index(id);
    methods = m.get_media_method_id(index, mode);
    // One flag for the whole mode, not one per method.
    qstr = m.is_media_qstr(index, mode);
    names = m.get_media_resolution_name(index, mode);
    resolutions = m.get_media_resolution_id(index, mode);
    defaultMethod = m.get_media_def_method_id(index, mode);
}

void c_mivo_abstract::enmu_media_resolution_with_databit(uint16_t id, uint16_t mode,
                                                         std::vector<uint16_t>& methods, bool& qstr,
                                                         std::vector<std::string>& names,
                                                         std::vector<uint16_t>& resolutions,
                                                         uint16_t& defaultMethod,
                                                         std::vector<uint16_t>& databits) {
    MIVO_TRACE_SCOPE("enmu_media_resolution_with_databit");
    // Reuses the plain query so both list the same methods and resolutions. If the data bits below
    // throw, these outputs are already filled.
    enmu_media_resolution(id, mode, methods, qstr, names, resolutions, defaultMethod);
    databits = media().get_media_databit(media().get_media_index(id), mode);
}

void c_mivo_abstract::get_media_support_maxpass(uint16_t id, uint16_t mode, uint16_t method,
                                                bool& yes) {
    MIVO_TRACE_SCOPE("get_media_support_maxpass");
    c_mivo_media& m = media();
    yes = m.is_media_maxpass(m.get_media_index(id), mode, method);
}

// Defined for c_mivo_f3S2, whereas the other queries here belong to c_mivo_abstract and are shared
// by the families.
void c_mivo_f3S2::get_media_support_highest(uint16_t id, uint16_t mode, uint16_t method,
                                            bool& yes) {
    MIVO_TRACE_SCOPE("get_media_support_highest");
    c_mivo_media& m = media();
    yes = m.is_media_highest(m.get_media_index(id), mode, method);
}

void c_mivo_abstract::get_media_support_icc(uint16_t id, uint16_t mode, uint16_t method,
                                            bool maxpass, bool& yes, uint32_t& result,
                                            uint32_t& info, std::string& name) {
    MIVO_TRACE_SCOPE("get_media_support_icc");
    c_mivo_media& m = media();
    // The answer is in yes; result, info and name are filled through pointers by the media part,
    // and name is of use only together with the answer.
    yes = m.is_media_icc(m.get_media_index(id), mode, method, maxpass, &result, &info, &name);
}

void c_mivo_abstract::get_media_support_proof(uint16_t id, bool& yes) {
    MIVO_TRACE_SCOPE("get_media_support_proof");
    c_mivo_media& m = media();
    yes = m.is_media_proof(m.get_media_index(id));
}

void c_mivo_abstract::enum_roll_width(std::vector<std::string>& names, std::vector<int>& values,
                                      std::vector<int>& hrmpIds) {
    MIVO_TRACE_SCOPE("enum_roll_width");
    if (!rollWidth_) {
        throw c_mivo_exception(kMivoErrNotInitialised);
    }
    // Appends in step, so position i is one roll width in all three vectors. A count of 0 adds
    // nothing and still counts as success, unlike a missing table.
    for (int i = 0; i < rollWidth_->get_roll_width_count(); ++i) {
        names.push_back(rollWidth_->get_roll_width_name(i));
        values.push_back(rollWidth_->get_roll_width_value(i));
        hrmpIds.push_back(rollWidth_->get_roll_width_hrmp(i));
    }
}

void c_mivo_abstract::enum_paper_size(std::vector<std::string>& names, std::vector<int>& widths,
                                      std::vector<int>& heights) {
    MIVO_TRACE_SCOPE("enum_paper_size");
    if (!paperSize_) {
        throw c_mivo_exception(kMivoErrNotInitialised);
    }
    // Width and height come from the table's x and y for the same index, so the three vectors must
    // be read by one position.
    for (int i = 0; i < paperSize_->get_paper_size_count(); ++i) {
        names.push_back(paperSize_->get_paper_size_name(i));
        widths.push_back(paperSize_->get_paper_size_x(i));
        heights.push_back(paperSize_->get_paper_size_y(i));
    }
}

void c_mivo_abstract::get_offset(uint32_t& x, uint32_t& y) {
    MIVO_TRACE_SCOPE("get_offset");
    // Checked before either value is written, so x and y keep their contents when the part is
    // missing.
    if (!otherData_) {
        throw c_mivo_exception(kMivoErrNotInitialised);
    }
    x = otherData_->get_offset_x();
    y = otherData_->get_offset_y();
}

void c_mivo_abstract::get_min_length(uint32_t& length) {
    MIVO_TRACE_SCOPE("get_min_length");
    // The same part serves the offsets and the minimum length, so both become available together,
    // once init_other_data() has created it.
    if (!otherData_) {
        throw c_mivo_exception(kMivoErrNotInitialised);
    }
    length = otherData_->get_min_length();
}

} // namespace orv::mivo
