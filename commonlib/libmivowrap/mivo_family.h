// Printer families: each owns a model's media data and its per-model tables
// and answers the facade's queries by medium id.
#pragma once

#include "mivo_media.h"
#include "mivo_tables.h"

#include <memory>

namespace orv::mivo {

class c_mivo_abstract {
public:
    c_mivo_abstract(std::string model, std::string file, mivo_lang lang,
                    std::vector<uint16_t> printerMediaIds);
    virtual ~c_mivo_abstract();
    c_mivo_abstract(const c_mivo_abstract&) = delete;
    c_mivo_abstract& operator=(const c_mivo_abstract&) = delete;

    // Builds the media data, then the roll-width, paper-size and other tables.
    void init();

    // `libraryNames`, when given, receives per entry whether its name is the
    // library's own (in the family's encoding) or a fallback from the lists.
    void enum_media(std::vector<std::string>& names, std::vector<uint16_t>& ids,
                    std::vector<uint16_t>& hrmpIds, std::vector<uint16_t>& hrmpExIds,
                    std::vector<bool>* libraryNames = nullptr);
    void enum_media_by_tray(uint16_t trayMask, std::vector<std::string>& names,
                            std::vector<uint16_t>& ids, std::vector<uint16_t>& hrmpIds,
                            std::vector<uint16_t>& hrmpExIds,
                            std::vector<bool>* libraryNames = nullptr);
    void enum_tray(uint16_t id, std::vector<std::string>& names, std::vector<uint16_t>& trays,
                   uint16_t& defaultTray);
    void enmu_media_optimize_mode(uint16_t id, std::vector<std::string>& names,
                                  std::vector<uint16_t>& modes, uint16_t& defaultMode);
    void enmu_media_resolution(uint16_t id, uint16_t mode, std::vector<uint16_t>& methods,
                               bool& qstr, std::vector<std::string>& names,
                               std::vector<uint16_t>& resolutions, uint16_t& defaultMethod);
    void enmu_media_resolution_with_databit(uint16_t id, uint16_t mode,
                                            std::vector<uint16_t>& methods, bool& qstr,
                                            std::vector<std::string>& names,
                                            std::vector<uint16_t>& resolutions,
                                            uint16_t& defaultMethod,
                                            std::vector<uint16_t>& databits);
    virtual void get_media_support_highest(uint16_t id, uint16_t mode, uint16_t method,
                                           bool& yes) = 0;
    virtual void get_media_support_maxpass(uint16_t id, uint16_t mode, uint16_t method, bool& yes);
    void get_media_support_icc(uint16_t id, uint16_t mode, uint16_t method, bool maxpass, bool& yes,
                               uint32_t& result, uint32_t& info, std::string& name);
    void get_media_support_proof(uint16_t id, bool& yes);
    void enum_roll_width(std::vector<std::string>& names, std::vector<int>& values,
                         std::vector<int>& hrmpIds);
    void enum_paper_size(std::vector<std::string>& names, std::vector<int>& widths,
                         std::vector<int>& heights);
    void get_offset(uint32_t& x, uint32_t& y);
    void get_min_length(uint32_t& length);

protected:
    // Makes the family's media class.
    virtual std::unique_ptr<c_mivo_media> make_media(const std::string& path) = 0;
    // Traces running out of memory while the media class is made.
    virtual void trace_media_memory_error(const char* what) const;
    c_mivo_media& media();

    std::string model_;
    std::string file_;
    mivo_lang lang_;
    std::unique_ptr<c_mivo_media> media_;
    std::unique_ptr<c_table_roll_width> rollWidth_;
    std::unique_ptr<c_table_paper_size> paperSize_;
    std::unique_ptr<c_other_data> otherData_;
    std::vector<uint16_t> printerMediaIds_;

private:
    // Appends the four values of media-list entry `index`.
    void append_media(int index, std::vector<std::string>& names, std::vector<uint16_t>& ids,
                      std::vector<uint16_t>& hrmpIds, std::vector<uint16_t>& hrmpExIds,
                      std::vector<bool>* libraryNames);
    void init_media();
    void init_roll_width();
    void init_paper_size();
    void init_other_data();
};

// A family whose media class is `Media`.
template <class Media>
class c_mivo_family : public c_mivo_abstract {
public:
    using c_mivo_abstract::c_mivo_abstract;

protected:
    std::unique_ptr<c_mivo_media> make_media(const std::string& path) override {
        return std::make_unique<Media>(model_, file_, path, lang_, printerMediaIds_);
    }
};

// Family 1: no highest-quality option, whatever the medium.
class c_mivo_f3 : public c_mivo_family<c_mivo_media_f3> {
public:
    using c_mivo_family::c_mivo_family;
    void get_media_support_highest(uint16_t, uint16_t, uint16_t, bool& yes) override {
        yes = false;
    }
};

// Family 2: as family 1, with its own max-pass mode.
class c_mivo_f32 : public c_mivo_f3 {
public:
    using c_mivo_f3::c_mivo_f3;

protected:
    std::unique_ptr<c_mivo_media> make_media(const std::string& path) override {
        return std::make_unique<c_mivo_media_f32>(model_, file_, path, lang_, printerMediaIds_);
    }
};

// Family 3: highest quality from the method's stored flag.
class c_mivo_f3S2 : public c_mivo_family<c_mivo_media_f3S2> {
public:
    using c_mivo_family::c_mivo_family;
    void get_media_support_highest(uint16_t id, uint16_t mode, uint16_t method, bool& yes) override;

protected:
    void trace_media_memory_error(const char* what) const override;
};

} // namespace orv::mivo
