// A CGATS instance: the colour store of one set of measurements or chart
// patches, with its reading state and its own lock.
#pragma once

#include "c_lock.h"
#include "lmxcdl.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The opaque handle type of the CGATS family is the instance itself.
struct cdlCGATSInstance {};

namespace cdl {

// Number of values of a spectral record: (end - start) / step + 1 as u16,
// 0 when the step is 0.
uint16_t spectrcount_per_line(uint16_t start, uint16_t end, uint16_t step);

} // namespace cdl

class c_cgats : public cdlCGATSInstance {
public:
    // A spectral record held by the instance, with its own copy of the values.
    struct spectrum {
        uint16_t start = 0;
        uint16_t end = 0;
        uint16_t step = 0;
        std::vector<double> values;
    };

    c_cgats() = default;
    c_cgats(const c_cgats&) = delete;
    c_cgats& operator=(const c_cgats&) = delete;

    static c_cgats* from(LMXCDL_CGATS handle) { return static_cast<c_cgats*>(handle); }
    LMXCDL_CGATS handle() { return this; }

    // Appends records after checking every one of them (all or nothing).
    LMXCDL_RESULT set_rgb(const cdlRGB* records, size_t count);
    LMXCDL_RESULT set_cmyk(const cdlCMYK* records, size_t count);
    LMXCDL_RESULT set_lab(const cdlCIELab* records, size_t count);
    LMXCDL_RESULT set_xyz(const cdlCIEXYZ* records, size_t count);
    LMXCDL_RESULT set_spectroref(const cdlSPECTRO_REF* records, size_t count);
    LMXCDL_RESULT set_cmyk_alpha(const double* values, uint16_t channels, size_t rows);
    LMXCDL_RESULT set_sensorinfo(const cdlSensorInfo& info);

    // Count queries (out NULL) or copies bounded by the caller's capacity.
    LMXCDL_RESULT get_rgb(cdlRGB* out, size_t* count);
    LMXCDL_RESULT get_cmyk(cdlCMYK* out, size_t* count);
    LMXCDL_RESULT get_lab(cdlCIELab* out, size_t* count);
    LMXCDL_RESULT get_xyz(cdlCIEXYZ* out, size_t* count);
    LMXCDL_RESULT get_spectroref(cdlSPECTRO_REF* out, size_t* count, uint16_t* valuesPerRecord);
    LMXCDL_RESULT get_cmyk_alpha(double* out, uint16_t* channels, size_t* rows);

    // Reads one CGATS file into the instance (cgats_reader.cpp).
    LMXCDL_RESULT read_cgats(const char* path, uint8_t flags);
    // Writes the held records as CGATS or delimited text (cgats_writer.cpp).
    LMXCDL_RESULT write_cgats(const char* path);
    LMXCDL_RESULT write_text(const char* path, LMXCDL_FileType type);

    // Releases every colour group (the sensor record stays).
    void release_colors();

    c_lock lock_;

    // Colour store.
    std::vector<cdlRGB> rgb_;
    std::vector<cdlCMYK> cmyk_;
    std::vector<cdlCIELab> lab_;
    std::vector<cdlCIEXYZ> xyz_;
    std::vector<spectrum> spectral_;
    std::vector<std::vector<double>> pc_;
    uint64_t pc_channels_ = 0;
    std::optional<cdlSensorInfo> sensor_;

    // Reading state.
    uint8_t read_done_ = 0;

private:
    template <class Rec, class Check>
    LMXCDL_RESULT append_checked(std::vector<Rec>& group, const Rec* records, size_t count,
                                 Check inRange);
    template <class Rec>
    LMXCDL_RESULT copy_out(const std::vector<Rec>& group, Rec* out, size_t* count);
};

namespace cdl {

// The clock the writer stamps files with; tests replace it to get golden
// files. nullptr restores the system clock.
void set_cgats_clock(time_t (*clock)());

} // namespace cdl
