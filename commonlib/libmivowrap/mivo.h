// The wrapper's entry class: picks and builds the model's family and turns
// every failure inside into a returned error code.
#pragma once

#include "mivo_family.h"

#include <memory>

namespace orv::mivo {

// Front door to the media data of one printer model, reporting by return code where the family
// classes throw. Call init() before the queries; until a family exists they return 2. The queries
// share one private template, which runs the call on family_ and translates exceptions. Outputs
// are reference parameters and count only when the code is 0. A further init() replaces the
// family, so answers then belong to the new model.
class c_mivo {
public:
    c_mivo() = default;
    ~c_mivo();
    // Declaring these also suppresses the implicit moves, so an object stays where it was created;
    // libmivowrap_m holds it through a unique_ptr.
    c_mivo(const c_mivo&) = delete;
    c_mivo& operator=(const c_mivo&) = delete;

    // Builds the model's family object; 0 or the failure's code.
    int init(const std::string& model, mivo_lang lang, mivo_type* type,
             const std::vector<uint16_t>& printerMediaIds);

    // The vectors run in parallel: position i describes the same medium in each. libraryNames may
    // be null when the caller does not need it.
    int enum_media(std::vector<std::string>& names, std::vector<uint16_t>& ids,
                   std::vector<uint16_t>& hrmpIds, std::vector<uint16_t>& hrmpExIds,
                   std::vector<bool>* libraryNames = nullptr);
    // Lists a medium when one of its tray ids shares a bit with trayMask; a mask of 0 lists
    // nothing.
    int enum_media_by_tray(uint16_t trayMask, std::vector<std::string>& names,
                           std::vector<uint16_t>& ids, std::vector<uint16_t>& hrmpIds,
                           std::vector<uint16_t>& hrmpExIds,
                           std::vector<bool>* libraryNames = nullptr);
    int enmu_media_optimize_mode(uint16_t id, std::vector<std::string>& names,
                                 std::vector<uint16_t>& modes, uint16_t& defaultMode);
    int enmu_media_resolution(uint16_t id, uint16_t mode, std::vector<uint16_t>& methods,
                              bool& qstr, std::vector<std::string>& names,
                              std::vector<uint16_t>& resolutions, uint16_t& defaultMethod);
    int enmu_media_resolution_with_databit(uint16_t id, uint16_t mode,
                                           std::vector<uint16_t>& methods, bool& qstr,
                                           std::vector<std::string>& names,
                                           std::vector<uint16_t>& resolutions,
                                           uint16_t& defaultMethod,
                                           std::vector<uint16_t>& databits);
    int get_media_support_highest(uint16_t id, uint16_t mode, uint16_t method, bool& yes);
    int get_media_support_maxpass(uint16_t id, uint16_t mode, uint16_t method, bool& yes);
    int get_media_support_icc(uint16_t id, uint16_t mode, uint16_t method, bool maxpass, bool& yes,
                              std::string& name);
    int enum_tray(uint16_t id, std::vector<std::string>& names, std::vector<uint16_t>& trays,
                  uint16_t& defaultTray);
    int enum_roll_width(std::vector<std::string>& names, std::vector<int>& values,
                        std::vector<int>& hrmpIds);
    int enum_paper_size(std::vector<std::string>& names, std::vector<int>& widths,
                        std::vector<int>& heights);
    int get_offset(uint32_t& x, uint32_t& y);
    int get_min_length(uint32_t& length);
    int get_media_support_proof(uint16_t id, bool& yes);

private:
    // Runs one family query; 2 without a family object, else 0 or its code.
    template <class F>
    int query(const char* name, F&& f);

    // Null until init() has created a family, and again after an init() whose model lookup failed.
    std::unique_ptr<c_mivo_abstract> family_;
    // Set by init() once the family is known; a failed lookup leaves the earlier value.
    mivo_type type_ = 0;
};

} // namespace orv::mivo
