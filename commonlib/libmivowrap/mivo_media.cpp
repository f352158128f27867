// Media enumeration. Every library call depends on the medium set and the
// optimize mode selected by the calls before it, so each step below selects
// what it needs itself, in a fixed order.

#include "mivo_media.h"

#include "mivo_trace.h"
#include "mivoapi2.h"

#include <cstdio>
#include <new>

namespace orv::mivo {

// Tray ids are single bits of the library's 16-bit source mask, kept in the order in which trays
// are listed. Bits 0x0020 and 0x0040 are absent, so get_tray_id drops them even if the library
// reports them.
const uint16_t kTrayBits[12] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0080,
                                0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000};

namespace {

// The order here is the order of the lists built from it. Where several modes carry the default
// flag, the lowest bit wins, because the default lookup stops at the first match.
constexpr uint16_t kModeBits[] = {1, 2, 4};
constexpr uint16_t kMethodBits[] = {1, 2, 4};

// Being noreturn lets functions with a return value end on a call to it, as
// get_optimize_mode_from_index and method_of do. Callers trace first, since nothing after the
// throw runs.
[[noreturn]] void fail(int code) {
    throw c_mivo_exception(code);
}

// Builds the four-digit upper-case key used for string lookups: 26 gives "001A" and tray 0x0080
// gives "0080". The mask keeps the result to four digits plus the terminator, which fits the
// buffer.
std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFFu);
    return buf;
}

} // namespace

// Only stores its arguments. Until init_media_list has run the media list is empty, so each index
// check fails with the range error.
c_mivo_media::c_mivo_media(std::string model, std::string file, std::string path, mivo_lang lang,
                           std::vector<uint16_t> printerMediaIds)
    : model_(std::move(model)), file_(std::move(file)), path_(std::move(path)), lang_(lang),
      printerMediaIds_(std::move(printerMediaIds)) {}

// Loads the library's data block in two calls: the first passes a null buffer to learn the size,
// the second fills a buffer of that size. The other library calls work on this block, so it must
// be loaded before any of them.
void c_mivo_media::get_data() {
    MIVO_TRACE_SCOPE("get_data");
    data_.clear();
    // Asks for the old block to be released before the new one is allocated, so that a reload need
    // not hold both at once.
    data_.shrink_to_fit();
    int size = mivo3GetMediaData(path_.c_str(), nullptr);
    if (size <= 0) {
        MIVO_TRACE(kTraceError, "get_data:mivo3GetMediaData");
        fail(kMivoErrGetMediaData);
    }
    // The size comes from the library, so it is capped before it drives an allocation. The cast is
    // sound because zero and negative sizes have already been refused.
    if (size_t(size) > kMaxMediaData) {
        MIVO_TRACE(kTraceError, "get_data:memory error");
        fail(kMivoErrMemory);
    }
    try {
        data_.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        MIVO_TRACE(kTraceError, "get_data:memory error");
        fail(kMivoErrMemory);
    }
    mivo3GetMediaData(path_.c_str(), data_.data());
}

// Does more than count: the filter call also selects the set of listed media that get_id then
// indexes. An empty set is treated as an error, so a normal return is at least 1.
int c_mivo_media::get_count() {
    MIVO_TRACE_SCOPE("get_count");
    int count = mivo3FilterMediumHint(data(), MIVO_HINT_LISTED, 1);
    if (count <= 0) {
        MIVO_TRACE(kTraceError, "get_count:mivo3FilterMediumHint");
        fail(kMivoErrFilterMediumHint);
    }
    return count;
}

// The position n starts at 1 and refers to whichever medium set was filtered last: the listed
// media after get_count, the proof media inside is_proof. The same n can therefore give different
// ids.
uint16_t c_mivo_media::get_id(int n) {
    MIVO_TRACE_SCOPE("get_id");
    uint16_t id = 0;
    if (!mivo3MediumID(data(), n, &id)) {
        MIVO_TRACE(kTraceError, "get_id:mivo3MediumID");
        fail(kMivoErrMediumID);
    }
    return id;
}

uint32_t c_mivo_media::get_hrmpid(uint16_t id) {
    MIVO_TRACE_SCOPE("get_hrmpid");
    uint32_t hrmp = 0;
    if (!mivo3HrmpID(data(), id, &hrmp)) {
        MIVO_TRACE(kTraceError, "get_hrmpid:mivo3HrmpID");
        fail(kMivoErrHrmpID);
    }
    return hrmp;
}

// The caller's buffer must hold MIVO_NAME_SIZE bytes, as the last of them is written here
// regardless of the name's length. A result of zero or less from the library is an error rather
// than an empty name.
void c_mivo_media::get_name(uint16_t id, char* buffer) {
    MIVO_TRACE_SCOPE("get_name");
    c_mivo_env env;
    if (mivo3MediumString(data(), id, env.langid2str(lang_).c_str(), buffer) <= 0) {
        MIVO_TRACE(kTraceError, "get_name:mivo3MediumString");
        fail(kMivoErrMediumString);
    }
    // The library promises a terminated name; do not rely on it.
    buffer[MIVO_NAME_SIZE - 1] = '\0';
}

// Rebuilds the list from scratch, so indexes and references taken from an earlier list no longer
// hold. A failure in any step throws out of the loop and leaves just the entries added so far.
void c_mivo_media::init_media_list() {
    MIVO_TRACE_SCOPE("init_media_list");
    media_.clear();
    get_data();
    // The proof test changes the library's medium set, so the count call
    // before each entry selects the whole set again.
    for (int n = 1; n <= get_count(); ++n) {
        s_mivo_media m;
        // The id must be read straight after the count call, while the listed set is still
        // selected. The later steps take this id instead of the position, so they don't depend on
        // that set.
        m.id = get_id(n);
        uint32_t hrmp = get_hrmpid(m.id);
        get_name(m.id, m.name);
        m.optimize_modes = get_optimixe_mode(m.id);
        m.proof = is_proof(m.id);
        // One 32-bit value carries two ids: 0x00120034 splits into hrmp_id 0x0034 and hrmp_ex_id
        // 0x0012.
        m.hrmp_id = uint16_t(hrmp & 0xFFFFu);
        m.hrmp_ex_id = uint16_t(hrmp >> 16);
        // Keeps a medium only if the printer's own list contains its upper id, so an empty printer
        // list yields no media. List indexes thus differ from the library's positions, which also
        // count the media dropped here.
        for (uint16_t printerId : printerMediaIds_) {
            if (printerId == m.hrmp_ex_id) {
                media_.push_back(std::move(m));
                // Leaving at the first match matters: m has been moved from, and a repeated id in
                // the printer list would otherwise add a second, emptied entry.
                break;
            }
        }
    }
}

// Reads the mask of supported modes, then keeps those that are not hidden. With mask 5 and mode 4
// hidden, just mode 1 is returned. The result may be empty, which is not an error here.
std::vector<s_mivo_optimize_mode> c_mivo_media::get_optimixe_mode(uint16_t id) {
    MIVO_TRACE_SCOPE("get_optimixe_mode");
    uint32_t mask = 0;
    if (!mivo3OptimizeMode(data(), id, 1, &mask)) {
        MIVO_TRACE(kTraceError, "get_optimixe_mode:mivo3OptimizeMode");
        fail(kMivoErrOptimizeMode);
    }
    uint32_t defaults = 0;
    // A failed query for the defaults is tolerated, unlike the one above. No mode is then flagged,
    // and get_media_def_optimize_mode_id answers 0.
    if (!mivo3OptimizeMode(data(), id, 0, &defaults)) {
        defaults = 0;
    }
    std::vector<s_mivo_optimize_mode> modes;
    for (uint16_t bit : kModeBits) {
        // The mask is tested first so that an unsupported mode is never passed to the filter call,
        // whose failure would abort the whole enumeration.
        if (!(mask & bit) || is_opt_mask(id, bit)) {
            continue;
        }
        s_mivo_optimize_mode mo;
        mo.mode = bit;
        mo.is_default = (defaults & bit) != 0;
        mo.qstr = is_qstr(id, bit);
        mo.resolutions = get_resolution(id, bit);
        modes.push_back(std::move(mo));
    }
    return modes;
}

// The hint call takes no mode argument and answers for the mode in force, so the mode is selected
// first. It stays selected on return. The name in who only labels the trace.
uint32_t c_mivo_media::mode_hint(uint16_t id, uint16_t mode, const char* who) {
    if (!mivo3FilterOptimizeMode(data(), id, mode)) {
        MIVO_TRACE(kTraceError, "%s:mivo3FilterOptimizeMode", who);
        fail(kMivoErrFilterOptimizeMode);
    }
    uint32_t hint = 0;
    if (!mivo3OptimizeModeHint(data(), id, &hint)) {
        MIVO_TRACE(kTraceError, "%s:mivo3OptimizeModeHint", who);
        fail(kMivoErrOptimizeModeHint);
    }
    return hint;
}

bool c_mivo_media::is_opt_mask(uint16_t id, uint16_t mode) {
    MIVO_TRACE_SCOPE("is_opt_mask");
    return (mode_hint(id, mode, "is_opt_mask") & MIVO_MODEHINT_HIDDEN) != 0;
}

bool c_mivo_media::is_qstr(uint16_t id, uint16_t mode) {
    MIVO_TRACE_SCOPE("is_qstr");
    return (mode_hint(id, mode, "is_qstr") & MIVO_MODEHINT_QSTR) != 0;
}

// Builds one entry per supported print method for the given mode. Each query feeds the next: the
// method gives the resolution, both give the halftone, and a zero from any of them is an error,
// not a reason to skip the method.
std::vector<s_mivo_resolution> c_mivo_media::get_resolution(uint16_t id, uint16_t mode) {
    MIVO_TRACE_SCOPE("get_resolution");
    // Selected again here instead of relying on the hint calls made just before, so the method can
    // be called on its own.
    if (!mivo3FilterOptimizeMode(data(), id, mode)) {
        MIVO_TRACE(kTraceError, "get_resolution:mivo3FilterOptimizeMode");
        fail(kMivoErrFilterOptimizeMode);
    }
    uint16_t def[3] = {};
    if (!mivo3OptimizeModeDefParam(data(), id, mode, def)) {
        MIVO_TRACE(kTraceError, "get_resolution:mivo3OptimizeModeDefParam");
        fail(kMivoErrDefParam);
    }
    uint16_t methods = mivo3SupportedPrintMethod(data(), id);
    if (methods == 0) {
        MIVO_TRACE(kTraceError, "get_resolution:mivo3SupportedPrintMethod");
        fail(kMivoErrPrintMethod);
    }
    std::vector<s_mivo_resolution> list;
    for (uint16_t bit : kMethodBits) {
        if (!(methods & bit)) {
            continue;
        }
        s_mivo_resolution r;
        r.method = bit;
        r.resolution = mivo3SupportedResolution(data(), id, bit);
        if (r.resolution == 0) {
            MIVO_TRACE(kTraceError, "get_resolution:mivo3SupportedResolution");
            fail(kMivoErrResolution);
        }
        r.halftone = mivo3SupportedHalfTone(data(), id, bit, r.resolution);
        if (r.halftone == 0) {
            MIVO_TRACE(kTraceError, "get_resolution:mivo3SupportHalfTone");
            fail(kMivoErrHalfTone);
        }
        uint16_t param[4] = {};
        if (!mivo3SupportedResoParam(data(), id, bit, r.resolution, param)) {
            MIVO_TRACE(kTraceError, "get_resolution:mivo3SupportedResoParam");
            fail(kMivoErrResoParam);
        }
        r.databit = param[1];
        r.is_default = r.resolution == def[1];
        // This test may switch the library to another mode for a while. It restores the mode
        // passed as its last argument, which the next test and the next method in the loop rely
        // on.
        r.maxpass = is_maxpass(id, bit, r.resolution, mode);
        r.highest = is_high_quality(id, bit, r.resolution);
        list.push_back(r);
    }
    return list;
}

// Puts the library back on the mode being enumerated. A failure throws, because carrying on would
// record values that belong to a different mode.
void c_mivo_media::reselect_mode(uint16_t id, uint16_t mode, const char* where) {
    if (!mivo3FilterOptimizeMode(data(), id, mode)) {
        MIVO_TRACE(kTraceError, "%s:mivo3FilterOptimizeMode", where);
        fail(kMivoErrFilterOptimizeMode);
    }
}

// Answers yes when three things hold: the resolution carries the max-pass hint, maxpassMode
// supports print method 4 and no other, and that mode is hidden. A method mask of 6 fails the
// second test even though it includes 4.
bool c_mivo_media::maxpass_with_mode(uint16_t id, uint16_t method, uint16_t resolution,
                                     uint16_t mode, uint16_t maxpassMode) {
    MIVO_TRACE_SCOPE("is_maxpass");
    uint16_t hint = 0;
    if (!mivo3ResolutionHint(data(), id, method, resolution, &hint)) {
        MIVO_TRACE(kTraceError, "is_maxpass:mivo3ResolutionHint");
        fail(kMivoErrResolution);
    }
    if (!(hint & MIVO_RESHINT_MAXPASS)) {
        // No reselection is needed on this path, since the mode has not been changed yet.
        return false;
    }
    if (!mivo3FilterOptimizeMode(data(), id, maxpassMode)) {
        MIVO_TRACE(kTraceError, "is_maxpass:mivo3FilterOptimizeMode");
        fail(kMivoErrFilterOptimizeMode);
    }
    // From here the library answers for mode M; every way out selects the
    // enumerated mode again, or the methods after this one (and the family-3
    // highest-quality test) would be read for the wrong mode.
    bool yes = mivo3SupportedPrintMethod(data(), id) == 4;
    if (yes) {
        uint32_t modeHint = 0;
        if (!mivo3OptimizeModeHint(data(), id, &modeHint)) {
            MIVO_TRACE(kTraceError, "is_maxpass:mivo3OptimizeModeHint");
            fail(kMivoErrDefParam);
        }
        // A hidden mode is left out by get_optimixe_mode, so it is not offered as a mode of its
        // own and shows up through this flag instead.
        yes = (modeHint & MIVO_MODEHINT_HIDDEN) != 0;
    }
    reselect_mode(id, mode, "is_maxpass");
    return yes;
}

// The families differ in the mode that is probed: 2 here, 1 in the two classes below.
bool c_mivo_media_f3::is_maxpass(uint16_t id, uint16_t method, uint16_t resolution, uint16_t mode) {
    return maxpass_with_mode(id, method, resolution, mode, 2);
}

bool c_mivo_media_f32::is_maxpass(uint16_t id, uint16_t method, uint16_t resolution,
                                  uint16_t mode) {
    return maxpass_with_mode(id, method, resolution, mode, 1);
}

bool c_mivo_media_f3S2::is_maxpass(uint16_t id, uint16_t method, uint16_t resolution,
                                   uint16_t mode) {
    return maxpass_with_mode(id, method, resolution, mode, 1);
}

// Reads the same hint word as the max-pass test but another bit of it, so a resolution can have
// both flags, one or neither.
bool c_mivo_media_f3S2::is_high_quality(uint16_t id, uint16_t method, uint16_t resolution) {
    MIVO_TRACE_SCOPE("is_high_quality");
    uint16_t hint = 0;
    if (!mivo3ResolutionHint(data(), id, method, resolution, &hint)) {
        MIVO_TRACE(kTraceError, "is_high_quality:mivo3ResolutionHint");
        fail(kMivoErrResolution);
    }
    return (hint & MIVO_RESHINT_HIGHEST) != 0;
}

// Narrows the library to the proof media and looks for the id among them. That narrower set stays
// selected afterwards, so anything that indexes listed media must call get_count again. A count of
// zero or less simply means no.
bool c_mivo_media::is_proof(uint16_t id) {
    MIVO_TRACE_SCOPE("is_proof");
    int count = mivo3FilterMediumHint(data(), MIVO_HINT_PROOF, 2);
    for (int n = 1; n <= count; ++n) {
        if (get_id(n) == id) {
            return true;
        }
    }
    return false;
}

// Turns a medium id into the zero-based index the getters below expect. An unknown id gives -1
// without an error; passing that on is what raises the range error in check_media_count.
int c_mivo_media::get_media_index(uint16_t id) const {
    MIVO_TRACE_SCOPE("get_media_index");
    for (size_t i = 0; i < media_.size(); ++i) {
        if (media_[i].id == id) {
            return int(i);
        }
    }
    return -1;
}

// Guards the direct indexing in the getters. With three media, indexes 0 to 2 pass, while -1 and 3
// throw.
void c_mivo_media::check_media_count(int index) const {
    if (index < 0 || index >= int(media_.size())) {
        MIVO_TRACE(kTraceError, "check_media_count:index is size over");
        fail(kMivoErrRange);
    }
}

// Prefers the name the library supplied and falls back to a string-file lookup under the
// hexadecimal id when it is empty. The two sources may differ in encoding, which is why callers
// can ask is_media_name_from_library.
std::string c_mivo_media::get_media_name(int index) const {
    MIVO_TRACE_SCOPE("get_media_name");
    check_media_count(index);
    const s_mivo_media& m = media_[size_t(index)];
    if (m.name[0] != '\0') {
        return m.name;
    }
    return c_mivo_env().get_string_from_file("MEDIANAME", hex4(m.id), lang_, model_);
}

bool c_mivo_media::is_media_name_from_library(int index) const {
    check_media_count(index);
    return media_[size_t(index)].name[0] != '\0';
}

uint16_t c_mivo_media::get_media_id(int index) const {
    check_media_count(index);
    return media_[size_t(index)].id;
}

uint16_t c_mivo_media::get_media_hrmp_id(int index) const {
    check_media_count(index);
    return media_[size_t(index)].hrmp_id;
}

uint16_t c_mivo_media::get_media_hrmp_ex_id(int index) const {
    check_media_count(index);
    return media_[size_t(index)].hrmp_ex_id;
}

// Names come out in the same order as the ids from get_media_optimize_mode_id, so callers can pair
// them by position.
std::vector<std::string> c_mivo_media::get_media_optimize_mode_name(int index) const {
    MIVO_TRACE_SCOPE("get_media_optimize_mode_name");
    check_media_count(index);
    const s_mivo_media& m = media_[size_t(index)];
    c_mivo_env env;
    std::vector<std::string> names;
    for (const auto& mo : m.optimize_modes) {
        const char* key = nullptr;
        switch (mo.mode) {
        case 1:
            key = "OFFICE";
            break;
        case 2:
            // Mode 2 is the one whose label depends on the medium: a proof medium shows the proof
            // string in place of the CAD one.
            key = m.proof ? "PROOF" : "CAD";
            break;
        case 4:
            key = "PHOTO";
            break;
        default:
            MIVO_TRACE(kTraceError, "get_media_optimize_mode_name:optimize_mode error");
            fail(kMivoErrRange);
        }
        names.push_back(env.get_string_from_file("OPTIMIZEMODE", key, lang_, model_));
    }
    return names;
}

std::vector<uint16_t> c_mivo_media::get_media_optimize_mode_id(int index) const {
    check_media_count(index);
    std::vector<uint16_t> ids;
    for (const auto& mo : media_[size_t(index)].optimize_modes) {
        ids.push_back(mo.mode);
    }
    return ids;
}

// Zero can stand for "no default" because modes are the single bits 1, 2 and 4.
uint16_t c_mivo_media::get_media_def_optimize_mode_id(int index) const {
    check_media_count(index);
    for (const auto& mo : media_[size_t(index)].optimize_modes) {
        if (mo.is_default) {
            return mo.mode;
        }
    }
    return 0;
}

// Returns a copy, including the resolution list, so the caller may keep it after the media list is
// rebuilt. A mode the medium does not offer, or one left out as hidden, throws just like a bad
// index.
s_mivo_optimize_mode c_mivo_media::get_optimize_mode_from_index(int index, uint16_t mode) const {
    // Callers check the index; still refuse one outside the list rather than
    // read past it.
    if (index >= 0 && index < int(media_.size())) {
        for (const auto& mo : media_[size_t(index)].optimize_modes) {
            if (mo.mode == mode) {
                return mo;
            }
        }
    }
    MIVO_TRACE(kTraceError, "get_optimize_mode_from_index:index error");
    fail(kMivoErrRange);
}

std::vector<uint16_t> c_mivo_media::get_media_method_id(int index, uint16_t mode) const {
    check_media_count(index);
    std::vector<uint16_t> v;
    // The range expression refers to a member of the returned temporary, which keeps the whole
    // temporary alive until the loop ends. Calling a function on it that returns a reference would
    // lose that guarantee.
    for (const auto& r : get_optimize_mode_from_index(index, mode).resolutions) {
        v.push_back(r.method);
    }
    return v;
}

std::vector<uint16_t> c_mivo_media::get_media_resolution_id(int index, uint16_t mode) const {
    check_media_count(index);
    std::vector<uint16_t> v;
    for (const auto& r : get_optimize_mode_from_index(index, mode).resolutions) {
        v.push_back(r.resolution);
    }
    return v;
}

std::vector<uint16_t> c_mivo_media::get_media_databit(int index, uint16_t mode) const {
    check_media_count(index);
    std::vector<uint16_t> v;
    for (const auto& r : get_optimize_mode_from_index(index, mode).resolutions) {
        v.push_back(r.databit);
    }
    return v;
}

// Joins a method string and a resolution string with a space. Method 2 at resolution 4 looks up
// METHOD2 and SFINE. The order matches the method, resolution and databit lists for the same mode.
std::vector<std::string> c_mivo_media::get_media_resolution_name(int index, uint16_t mode) const {
    MIVO_TRACE_SCOPE("get_media_resolution_name");
    check_media_count(index);
    s_mivo_optimize_mode mo = get_optimize_mode_from_index(index, mode);
    // The mode's qstr flag changes the section from which method names are read; the resolution
    // names come from one section either way.
    const char* section = mo.qstr ? "PRINTMETHOD_QSTR" : "PRINTMETHOD";
    c_mivo_env env;
    std::vector<std::string> names;
    for (const auto& r : mo.resolutions) {
        const char* method = nullptr;
        switch (r.method) {
        case 1:
            method = "METHOD1";
            break;
        case 2:
            method = "METHOD2";
            break;
        case 4:
            method = "METHOD3";
            break;
        default:
            MIVO_TRACE(kTraceError, "get_media_resolution_name:method error");
            fail(kMivoErrRange);
        }
        const char* res = nullptr;
        // The value must be exactly one of these bits. A combined mask such as 3 ends in the range
        // error.
        switch (r.resolution) {
        case 1:
            res = "QUICK";
            break;
        case 2:
            res = "FINE";
            break;
        case 4:
            res = "SFINE";
            break;
        case 8:
            res = "DRAFT";
            break;
        default:
            MIVO_TRACE(kTraceError, "get_media_resolution_name:resolution error");
            fail(kMivoErrRange);
        }
        names.push_back(env.get_string_from_file(section, method, lang_, model_) + " " +
                        env.get_string_from_file("RESORUTION", res, lang_, model_));
    }
    return names;
}

// Zero means that no entry is flagged as default, which cannot be confused with a method, as those
// are 1, 2 and 4.
uint16_t c_mivo_media::get_media_def_method_id(int index, uint16_t mode) const {
    check_media_count(index);
    for (const auto& r : get_optimize_mode_from_index(index, mode).resolutions) {
        if (r.is_default) {
            return r.method;
        }
    }
    return 0;
}

// Needs no index check of its own, because the lookup refuses a bad index itself.
bool c_mivo_media::is_media_qstr(int index, uint16_t mode) const {
    return get_optimize_mode_from_index(index, mode).qstr;
}

// Returns a reference into the media list, valid until that list is rebuilt. It walks the list
// directly because get_optimize_mode_from_index gives a copy, and a reference into that would
// dangle. The error text is what gets traced if the mode or method is not found.
const s_mivo_resolution& c_mivo_media::method_of(int index, uint16_t mode, uint16_t method,
                                                 const char* error) const {
    check_media_count(index);
    for (const auto& mo : media_[size_t(index)].optimize_modes) {
        if (mo.mode != mode) {
            continue;
        }
        for (const auto& r : mo.resolutions) {
            if (r.method == method) {
                return r;
            }
        }
        // Each mode occurs at most once per medium, so there is no point in searching further once
        // its methods are exhausted.
        break;
    }
    MIVO_TRACE(kTraceError, "%s", error);
    fail(kMivoErrRange);
}

bool c_mivo_media::is_media_maxpass(int index, uint16_t mode, uint16_t method) const {
    MIVO_TRACE_SCOPE("is_media_maxpass");
    return method_of(index, mode, method, "is_media_maxpass:optimize_mode_id error").maxpass;
}

bool c_mivo_media::is_media_highest(int index, uint16_t mode, uint16_t method) const {
    MIVO_TRACE_SCOPE("is_media_highest");
    return method_of(index, mode, method, "is_media_highest:optimize_mode_id error").highest;
}

// Asks the library for the profile that fits a method, or its max-pass variant. False is an
// ordinary answer, while a bad index, mode or method throws. The three output pointers may be
// null.
bool c_mivo_media::is_media_icc(int index, uint16_t mode, uint16_t method, bool maxpass,
                                uint32_t* result, uint32_t* info, std::string* name) {
    MIVO_TRACE_SCOPE("is_media_icc");
    check_media_count(index);
    // This local copy has to outlive entry, which points into its resolution list.
    s_mivo_optimize_mode mo = get_optimize_mode_from_index(index, mode);
    const s_mivo_resolution* entry = nullptr;
    for (const auto& r : mo.resolutions) {
        if (r.method == method) {
            entry = &r;
            break;
        }
    }
    if (!entry) {
        MIVO_TRACE(kTraceError, "is_media_icc:optimize_mode_id error");
        fail(kMivoErrRange);
    }
    uint16_t id = media_[size_t(index)].id;
    std::string section = cut_utf8(file_ + "_OTHER", 255);
    c_mivo_env env;
    // 1: high-speed variant, 2: normal variant, 0: the entry's own values.
    uint16_t variantMode = 0;
    if (maxpass) {
        // The high-speed setting wins when both are 1. With neither set, a max-pass request uses
        // the entry's stored method, resolution and halftone.
        if (env.get_int_from_file(section, "VGM_HSPEED", model_) == 1) {
            variantMode = 1;
        } else if (env.get_int_from_file(section, "VGM_NORMAL", model_) == 1) {
            variantMode = 2;
        }
    }
    uint16_t param[3] = {entry->method, entry->resolution, entry->halftone};
    // The library may still be on a mode left by an earlier call, so the wanted one is selected
    // before anything is queried. On failure the outputs are left untouched.
    if (!mivo3FilterOptimizeMode(data(), id, variantMode ? variantMode : mode)) {
        MIVO_TRACE(kTraceWarn, "get_resolution:mivo3FilterOptimizeMode warning");
        return false;
    }
    if (variantMode) {
        // Method 4 is the one the max-pass test demands of a variant mode. Its resolution is read
        // before its halftone, which depends on it, and both answers are for the variant mode
        // selected above.
        param[0] = 4;
        param[1] = mivo3SupportedResolution(data(), id, 4);
        param[2] = mivo3SupportedHalfTone(data(), id, 4, param[1]);
    }
    char buffer[MIVO_ICC_NAME_SIZE] = {};
    uint32_t infoValue = 0;
    uint32_t r = mivo3OutputICC(data(), id, param, &infoValue, buffer);
    // Stored before the zero test, so the caller sees the result and info values even when there
    // is no profile. The name is written on success only.
    if (result) {
        *result = r;
    }
    if (info) {
        *info = infoValue;
    }
    if (r == 0) {
        MIVO_TRACE(kTraceWarn, "is_media_icc:mivo3OutputICC warning");
        return false;
    }
    buffer[MIVO_ICC_NAME_SIZE - 1] = '\0';
    if (name) {
        *name = buffer;
    }
    return true;
}

// Asks the library each time instead of using the stored list. A mask of 0x0081 gives 0x0001 and
// 0x0080; a mask with no known bit gives an empty list.
std::vector<uint16_t> c_mivo_media::get_tray_id(int index) {
    MIVO_TRACE_SCOPE("get_tray_id");
    check_media_count(index);
    uint16_t mask = mivo3PaperSource(data(), media_[size_t(index)].id, 1);
    std::vector<uint16_t> trays;
    for (uint16_t bit : kTrayBits) {
        if (mask & bit) {
            trays.push_back(bit);
        }
    }
    return trays;
}

// Built from get_tray_id, so names and ids match by position and the index check happens there.
std::vector<std::string> c_mivo_media::get_tray_name(int index) {
    MIVO_TRACE_SCOPE("get_tray_name");
    c_mivo_env env;
    std::vector<std::string> names;
    for (uint16_t bit : get_tray_id(index)) {
        names.push_back(env.get_string_from_file("PAPERSOURCE", hex4(bit), lang_, model_));
    }
    return names;
}

// A last argument of 0 asks for the default source, where get_tray_id passes 1 for the supported
// ones. The value is returned as it comes, without being matched against kTrayBits.
uint16_t c_mivo_media::get_tray_def_id(int index) {
    MIVO_TRACE_SCOPE("get_tray_def_id");
    check_media_count(index);
    return mivo3PaperSource(data(), media_[size_t(index)].id, 0);
}

// Answers from the flag stored while the list was built, so the library's current medium set stays
// as it is.
bool c_mivo_media::is_media_proof(int index) const {
    check_media_count(index);
    return media_[size_t(index)].proof;
}

} // namespace orv::mivo
