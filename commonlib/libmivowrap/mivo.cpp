// The wrapper's entry class.

#include "mivo.h"

#include "mivo_trace.h"

#include <new>

namespace orv::mivo {

// Builds the family object for a printer model and passes queries to it, turning exceptions into
// returned codes. init() has to come first: it finds the family and file name in the property
// lists, creates the matching class and lets it load its data. Each query then wraps one family
// call in a lambda and hands it to query(), which holds the shared check for a family and the
// shared error handling. Results travel back through the caller's reference parameters, so the
// return value carries only the code.
c_mivo::~c_mivo() = default;

// Dropping the old family first means that a failed lookup leaves no family, and later queries
// return kMivoErrNotInitialised instead of answering for the previous model.
int c_mivo::init(const std::string& model, mivo_lang lang, mivo_type* type,
                 const std::vector<uint16_t>& printerMediaIds) {
    MIVO_TRACE_SCOPE("init");
    try {
        family_.reset();
        c_mivo_env env;
        // Raises kMivoErrNoFamily for an unlisted model, before type_ or *type is written. A model
        // with "FALSE" under "MIVO F3" and a file name under "MIVO F32" gives 2, so c_mivo_f32 is
        // built below.
        type_ = env.model2type(model);
        // Written before the family is built, so the caller learns the type even when a later step
        // fails. Null means the caller does not want it.
        if (type) {
            *type = type_;
        }
        // Looked up with the model name as given, while the family receives the short name without
        // the maker prefix. An empty file name raises nothing here.
        std::string file = env.model2file(model);
        std::string shortModel = env.modelf2c(model);
        switch (type_) {
        case kFamilyF3:
            family_ = std::make_unique<c_mivo_f3>(shortModel, file, lang, printerMediaIds);
            break;
        case kFamilyF32:
            family_ = std::make_unique<c_mivo_f32>(shortModel, file, lang, printerMediaIds);
            break;
        // Stands for kFamilyF3S2: model2type returns 1, 2 or 3 or throws, so only 3 arrives here.
        // A fourth family would need its own case, or it would be built as this one.
        default:
            family_ = std::make_unique<c_mivo_f3S2>(shortModel, file, lang, printerMediaIds);
            break;
        }
        // Loading is a second step after construction; its exceptions end in the handlers below.
        family_->init();
        return kMivoOk;
    } catch (const std::bad_alloc&) {
        MIVO_TRACE(kTraceError, "init memory error");
        return kMivoErrMemory;
    } catch (const c_mivo_exception& e) {
        MIVO_TRACE(kTraceError, "init error");
        return e.get_err_code();
    }
}

// Runs f on the family and maps the outcome to a code: 0 on return, kMivoErrMemory for bad_alloc,
// the carried code for c_mivo_exception. Family code that wants to report a specific code must
// therefore throw c_mivo_exception.
template <class F>
int c_mivo::query([[maybe_unused]] const char* name, F&& f) {
    MIVO_TRACE_SCOPE(name);
    // Checked before f runs, so the caller's output parameters stay untouched in this case.
    if (!family_) {
        return kMivoErrNotInitialised;
    }
    try {
        f(*family_);
        return kMivoOk;
    } catch (const std::bad_alloc&) {
        MIVO_TRACE(kTraceError, "%s error", name);
        return kMivoErrMemory;
    } catch (const c_mivo_exception& e) {
        MIVO_TRACE(kTraceError, "%s error", name);
        return e.get_err_code();
    }
}

// The family appends to the vectors, so pass them empty. After a nonzero code they may be partly
// filled and of unequal length.
int c_mivo::enum_media(std::vector<std::string>& names, std::vector<uint16_t>& ids,
                       std::vector<uint16_t>& hrmpIds, std::vector<uint16_t>& hrmpExIds,
                       std::vector<bool>* libraryNames) {
    return query("enum_media", [&](c_mivo_abstract& f) {
        f.enum_media(names, ids, hrmpIds, hrmpExIds, libraryNames);
    });
}

int c_mivo::enum_media_by_tray(uint16_t trayMask, std::vector<std::string>& names,
                               std::vector<uint16_t>& ids, std::vector<uint16_t>& hrmpIds,
                               std::vector<uint16_t>& hrmpExIds, std::vector<bool>* libraryNames) {
    return query("enum_media_by_tray", [&](c_mivo_abstract& f) {
        f.enum_media_by_tray(trayMask, names, ids, hrmpIds, hrmpExIds, libraryNames);
    });
}

int c_mivo::enmu_media_optimize_mode(uint16_t id, std::vector<std::string>& names,
                                     std::vector<uint16_t>& modes, uint16_t& defaultMode) {
    return query("enmu_media_optimize_mode", [&](c_mivo_abstract& f) {
        f.enmu_media_optimize_mode(id, names, modes, defaultMode);
    });
}

int c_mivo::enmu_media_resolution(uint16_t id, uint16_t mode, std::vector<uint16_t>& methods,
                                  bool& qstr, std::vector<std::string>& names,
                                  std::vector<uint16_t>& resolutions, uint16_t& defaultMethod) {
    return query("enmu_media_resolution", [&](c_mivo_abstract& f) {
        f.enmu_media_resolution(id, mode, methods, qstr, names, resolutions, defaultMethod);
    });
}

int c_mivo::enmu_media_resolution_with_databit(uint16_t id, uint16_t mode,
                                               std::vector<uint16_t>& methods, bool& qstr,
                                               std::vector<std::string>& names,
                                               std::vector<uint16_t>& resolutions,
                                               uint16_t& defaultMethod,
                                               std::vector<uint16_t>& databits) {
    return query("enmu_media_resolution_with_databit", [&](c_mivo_abstract& f) {
        f.enmu_media_resolution_with_databit(id, mode, methods, qstr, names, resolutions,
                                             defaultMethod, databits);
    });
}

int c_mivo::get_media_support_highest(uint16_t id, uint16_t mode, uint16_t method, bool& yes) {
    return query("get_media_support_highest",
                 [&](c_mivo_abstract& f) { f.get_media_support_highest(id, mode, method, yes); });
}

int c_mivo::get_media_support_maxpass(uint16_t id, uint16_t mode, uint16_t method, bool& yes) {
    return query("get_media_support_maxpass",
                 [&](c_mivo_abstract& f) { f.get_media_support_maxpass(id, mode, method, yes); });
}

int c_mivo::get_media_support_icc(uint16_t id, uint16_t mode, uint16_t method, bool maxpass,
                                  bool& yes, std::string& name) {
    // The family also delivers two numbers, result and info; they end in these locals and are not
    // passed on.
    return query("get_media_support_icc", [&](c_mivo_abstract& f) {
        uint32_t result = 0, info = 0;
        f.get_media_support_icc(id, mode, method, maxpass, yes, result, info, name);
    });
}

int c_mivo::enum_tray(uint16_t id, std::vector<std::string>& names, std::vector<uint16_t>& trays,
                      uint16_t& defaultTray) {
    return query("enum_tray",
                 [&](c_mivo_abstract& f) { f.enum_tray(id, names, trays, defaultTray); });
}

int c_mivo::enum_roll_width(std::vector<std::string>& names, std::vector<int>& values,
                            std::vector<int>& hrmpIds) {
    return query("enum_roll_width",
                 [&](c_mivo_abstract& f) { f.enum_roll_width(names, values, hrmpIds); });
}

int c_mivo::enum_paper_size(std::vector<std::string>& names, std::vector<int>& widths,
                            std::vector<int>& heights) {
    return query("enum_paper_size",
                 [&](c_mivo_abstract& f) { f.enum_paper_size(names, widths, heights); });
}

int c_mivo::get_offset(uint32_t& x, uint32_t& y) {
    return query("get_offset", [&](c_mivo_abstract& f) { f.get_offset(x, y); });
}

int c_mivo::get_min_length(uint32_t& length) {
    return query("get_min_length", [&](c_mivo_abstract& f) { f.get_min_length(length); });
}

int c_mivo::get_media_support_proof(uint16_t id, bool& yes) {
    return query("get_media_support_proof",
                 [&](c_mivo_abstract& f) { f.get_media_support_proof(id, yes); });
}

} // namespace orv::mivo
