// The media data of one printer model, loaded through the media-information
// library: the media the printer supports, each with its optimize modes and,
// per mode, its print methods.
#pragma once

#include "mivo_env.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::mivo {

struct s_mivo_resolution {
    uint16_t method = 0;     // print-method bit 1, 2 or 4
    uint16_t resolution = 0; // resolution value 1, 2, 4 or 8
    uint16_t halftone = 0;
    uint16_t databit = 0; // word 1 of the resolution parameters
    bool is_default = false;
    bool maxpass = false;
    bool highest = false;
};

struct s_mivo_optimize_mode {
    uint16_t mode = 0; // optimize-mode bit 1, 2 or 4
    std::vector<s_mivo_resolution> resolutions;
    bool is_default = false;
    bool qstr = false; // method names come from "PRINTMETHOD_QSTR"
};

struct s_mivo_media {
    char name[64] = {}; // as the library gives it, in the family's encoding
    uint16_t id = 0;
    uint16_t hrmp_id = 0;    // low half of the protocol media id
    uint16_t hrmp_ex_id = 0; // high half: the media type the printer reports
    std::vector<s_mivo_optimize_mode> optimize_modes;
    bool proof = false;
};

// Tray bits, in the order they are listed.
extern const uint16_t kTrayBits[12];

class c_mivo_media {
public:
    c_mivo_media(std::string model, std::string file, std::string path, mivo_lang lang,
                 std::vector<uint16_t> printerMediaIds);
    virtual ~c_mivo_media() = default;
    c_mivo_media(const c_mivo_media&) = delete;
    c_mivo_media& operator=(const c_mivo_media&) = delete;

    // Whether a method of a mode qualifies for the max-pass option.
    virtual bool is_maxpass(uint16_t id, uint16_t method, uint16_t resolution, uint16_t mode) = 0;
    // Whether a method qualifies for the highest-quality option.
    virtual bool is_high_quality(uint16_t id, uint16_t method, uint16_t resolution) = 0;

    // Loads the media data and builds the media list.
    void init_media_list();

    int get_media_count() const { return int(media_.size()); }
    // Index of the first entry with `id`, -1 when none.
    int get_media_index(uint16_t id) const;
    // Raises 3 for an index outside the list.
    void check_media_count(int index) const;

    std::string get_media_name(int index) const;
    // Whether the entry's name is the library's (not a fallback from the lists).
    bool is_media_name_from_library(int index) const;
    uint16_t get_media_id(int index) const;
    uint16_t get_media_hrmp_id(int index) const;
    uint16_t get_media_hrmp_ex_id(int index) const;

    std::vector<std::string> get_media_optimize_mode_name(int index) const;
    std::vector<uint16_t> get_media_optimize_mode_id(int index) const;
    uint16_t get_media_def_optimize_mode_id(int index) const;
    s_mivo_optimize_mode get_optimize_mode_from_index(int index, uint16_t mode) const;

    std::vector<uint16_t> get_media_method_id(int index, uint16_t mode) const;
    std::vector<uint16_t> get_media_resolution_id(int index, uint16_t mode) const;
    std::vector<uint16_t> get_media_databit(int index, uint16_t mode) const;
    std::vector<std::string> get_media_resolution_name(int index, uint16_t mode) const;
    uint16_t get_media_def_method_id(int index, uint16_t mode) const;
    bool is_media_qstr(int index, uint16_t mode) const;
    bool is_media_maxpass(int index, uint16_t mode, uint16_t method) const;
    bool is_media_highest(int index, uint16_t mode, uint16_t method) const;
    bool is_media_icc(int index, uint16_t mode, uint16_t method, bool maxpass, uint32_t* result,
                      uint32_t* info, std::string* name);

    std::vector<uint16_t> get_tray_id(int index);
    std::vector<std::string> get_tray_name(int index);
    uint16_t get_tray_def_id(int index);
    bool is_media_proof(int index) const;

    // The most media data this wrapper will allocate; a larger size from the
    // library is treated as running out of memory.
    static constexpr size_t kMaxMediaData = 64u * 1024u * 1024u;

protected:
    void* data() { return data_.data(); }
    // Selects `mode` again as the mode being enumerated; raises 15 on failure.
    void reselect_mode(uint16_t id, uint16_t mode, const char* where);
    // The max-pass test shared by the families, with the family's mode M.
    bool maxpass_with_mode(uint16_t id, uint16_t method, uint16_t resolution, uint16_t mode,
                           uint16_t maxpassMode);

private:
    void get_data();
    int get_count();
    uint16_t get_id(int n);
    uint32_t get_hrmpid(uint16_t id);
    void get_name(uint16_t id, char* buffer);
    std::vector<s_mivo_optimize_mode> get_optimixe_mode(uint16_t id);
    bool is_opt_mask(uint16_t id, uint16_t mode);
    bool is_qstr(uint16_t id, uint16_t mode);
    uint32_t mode_hint(uint16_t id, uint16_t mode, const char* who);
    std::vector<s_mivo_resolution> get_resolution(uint16_t id, uint16_t mode);
    bool is_proof(uint16_t id);
    const s_mivo_resolution& method_of(int index, uint16_t mode, uint16_t method,
                                       const char* error) const;

    std::string model_;
    std::string file_;
    std::string path_;
    mivo_lang lang_;
    std::vector<uint8_t> data_;
    std::vector<s_mivo_media> media_;
    std::vector<uint16_t> printerMediaIds_;
};

// Family 1: max-pass selects mode 2; no highest-quality option.
class c_mivo_media_f3 : public c_mivo_media {
public:
    using c_mivo_media::c_mivo_media;
    bool is_maxpass(uint16_t id, uint16_t method, uint16_t resolution, uint16_t mode) override;
    bool is_high_quality(uint16_t, uint16_t, uint16_t) override { return false; }
};

// Family 2: max-pass selects mode 1; no highest-quality option.
class c_mivo_media_f32 : public c_mivo_media {
public:
    using c_mivo_media::c_mivo_media;
    bool is_maxpass(uint16_t id, uint16_t method, uint16_t resolution, uint16_t mode) override;
    bool is_high_quality(uint16_t, uint16_t, uint16_t) override { return false; }
};

// Family 3: max-pass selects mode 1; highest quality from the resolution hint.
class c_mivo_media_f3S2 : public c_mivo_media {
public:
    using c_mivo_media::c_mivo_media;
    bool is_maxpass(uint16_t id, uint16_t method, uint16_t resolution, uint16_t mode) override;
    bool is_high_quality(uint16_t id, uint16_t method, uint16_t resolution) override;
};

} // namespace orv::mivo
