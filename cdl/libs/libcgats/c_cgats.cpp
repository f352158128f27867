#include "c_cgats.h"

#include "tracelog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cdl {

// Value count of a spectral grid, in the 16 bits the records carry.
uint16_t spectrcount_per_line(uint16_t start, uint16_t end, uint16_t step) {
    if (step == 0) {
        return 0;
    }
    return uint16_t((int(end) - int(start)) / int(step) + 1);
}

} // namespace cdl

namespace {

// Inclusive range test written so that NaN is outside every range.
bool within(double v, double lo, double hi) {
    return v >= lo && v <= hi;
}

// Header code limits of the sensor record (sizes of the keyword tables).
constexpr uint8_t kBackingCodes = 3;
constexpr uint8_t kIlluminationCodes = 12;
constexpr uint8_t kObserverCodes = 2;
constexpr uint8_t kFilterCodes = 2;

} // namespace

template <class Rec, class Check>
LMXCDL_RESULT c_cgats::append_checked(std::vector<Rec>& group, const Rec* records, size_t count,
                                      Check inRange) {
    c_lock_guard hold(lock_);
    if (!records || count == 0) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!inRange(records[i])) {
            TRACE_LINE(TRACE_ERROR, "%s", "value out of range");
            return LMXCDL_CGATS_OUT_OF_RANGE;
        }
    }
    group.insert(group.end(), records, records + count);
    return LMXCDL_OK;
}

// Appends RGB records, each channel 0 to 255.
LMXCDL_RESULT c_cgats::set_rgb(const cdlRGB* records, size_t count) {
    return append_checked(rgb_, records, count, [](const cdlRGB& r) {
        return within(r.R, 0, 255) && within(r.G, 0, 255) && within(r.B, 0, 255);
    });
}

// Appends CMYK records, each channel 0 to 100 percent.
LMXCDL_RESULT c_cgats::set_cmyk(const cdlCMYK* records, size_t count) {
    return append_checked(cmyk_, records, count, [](const cdlCMYK& r) {
        return within(r.C, 0, 100) && within(r.M, 0, 100) && within(r.Y, 0, 100) &&
               within(r.K, 0, 100);
    });
}

// Appends CIELAB records: L* 0 to 100, a* and b* -128 to 128.
LMXCDL_RESULT c_cgats::set_lab(const cdlCIELab* records, size_t count) {
    return append_checked(lab_, records, count, [](const cdlCIELab& r) {
        return within(r.L, 0, 100) && within(r.a, -128, 128) && within(r.b, -128, 128);
    });
}

// Appends XYZ records: no value below 0. Infinity is refused as well, since
// it could neither be written as a number nor read back.
LMXCDL_RESULT c_cgats::set_xyz(const cdlCIEXYZ* records, size_t count) {
    const double inf = HUGE_VAL;
    return append_checked(xyz_, records, count, [inf](const cdlCIEXYZ& r) {
        return within(r.X, 0, inf) && within(r.Y, 0, inf) && within(r.Z, 0, inf) && r.X != inf &&
               r.Y != inf && r.Z != inf;
    });
}

// Appends spectral records that share the instance's wavelength grid.
LMXCDL_RESULT c_cgats::set_spectroref(const cdlSPECTRO_REF* records, size_t count) {
    c_lock_guard hold(lock_);
    if (!records || count == 0) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    uint16_t refStart, refEnd, refStep;
    if (!spectral_.empty()) {
        refStart = spectral_[0].start;
        refEnd = spectral_[0].end;
        refStep = spectral_[0].step;
    } else {
        refStart = records[0].start;
        refEnd = records[0].end;
        refStep = records[0].step;
    }
    if (cdl::spectrcount_per_line(refStart, refEnd, refStep) == 0) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    for (size_t i = 0; i < count; ++i) {
        const cdlSPECTRO_REF& r = records[i];
        if (!(r.start < r.end) || r.start != refStart || r.end != refEnd || r.step != refStep) {
            return LMXCDL_CGATS_BAD_ARGUMENT;
        }
        if (!r.values) {
            return LMXCDL_CGATS_NO_MEMORY;
        }
        if (cdl::spectrcount_per_line(r.start, r.end, r.step) < 2) {
            return LMXCDL_CGATS_BAD_ARGUMENT;
        }
    }
    std::vector<spectrum> added;
    added.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const cdlSPECTRO_REF& r = records[i];
        uint16_t n = cdl::spectrcount_per_line(r.start, r.end, r.step);
        added.push_back({r.start, r.end, r.step, std::vector<double>(r.values, r.values + n)});
    }
    spectral_.insert(spectral_.end(), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
    return LMXCDL_OK;
}

// Appends n-colorant rows; the channel count must match the rows held.
LMXCDL_RESULT c_cgats::set_cmyk_alpha(const double* values, uint16_t channels, size_t rows) {
    c_lock_guard hold(lock_);
    if (!values || channels == 0 || rows == 0) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    if (!pc_.empty() && pc_channels_ != channels) {
        return LMXCDL_CGATS_CHANNEL_COUNT;
    }
    const size_t total = rows * size_t(channels);
    if (total / channels != rows) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    for (size_t i = 0; i < total; ++i) {
        if (!within(values[i], 0, 100)) {
            return LMXCDL_CGATS_OUT_OF_RANGE;
        }
    }
    std::vector<std::vector<double>> added;
    added.reserve(rows);
    for (size_t r = 0; r < rows; ++r) {
        added.emplace_back(values + r * channels, values + (r + 1) * channels);
    }
    pc_.insert(pc_.end(), std::make_move_iterator(added.begin()),
               std::make_move_iterator(added.end()));
    pc_channels_ = channels;
    return LMXCDL_OK;
}

// Replaces the sensor record after checking its codes and name length.
LMXCDL_RESULT c_cgats::set_sensorinfo(const cdlSensorInfo& info) {
    c_lock_guard hold(lock_);
    if (info.backing >= kBackingCodes || info.illumination >= kIlluminationCodes ||
        info.observer >= kObserverCodes || info.filter >= kFilterCodes ||
        strnlen(info.instrument, sizeof info.instrument) >= sizeof info.instrument) {
        return LMXCDL_CGATS_OUT_OF_RANGE;
    }
    sensor_ = info;
    return LMXCDL_OK;
}

// Count query or copy. With a count pointer, its value is the capacity of
// `out`: a group larger than that is refused instead of overrunning the
// caller's array (the count may be stale when another thread appended).
template <class Rec>
LMXCDL_RESULT c_cgats::copy_out(const std::vector<Rec>& group, Rec* out, size_t* count) {
    c_lock_guard hold(lock_);
    if (!out && !count) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    if (!out) {
        *count = group.size();
        return LMXCDL_OK;
    }
    if (count && group.size() > *count) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    std::copy(group.begin(), group.end(), out);
    return LMXCDL_OK;
}

LMXCDL_RESULT c_cgats::get_rgb(cdlRGB* out, size_t* count) {
    return copy_out(rgb_, out, count);
}
LMXCDL_RESULT c_cgats::get_cmyk(cdlCMYK* out, size_t* count) {
    return copy_out(cmyk_, out, count);
}
LMXCDL_RESULT c_cgats::get_lab(cdlCIELab* out, size_t* count) {
    return copy_out(lab_, out, count);
}
LMXCDL_RESULT c_cgats::get_xyz(cdlCIEXYZ* out, size_t* count) {
    return copy_out(xyz_, out, count);
}

// Spectral count query, or copy into the caller's records and value arrays.
LMXCDL_RESULT c_cgats::get_spectroref(cdlSPECTRO_REF* out, size_t* count,
                                      uint16_t* valuesPerRecord) {
    c_lock_guard hold(lock_);
    if (!out && !count && !valuesPerRecord) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    uint16_t held = spectral_.empty() ? 0 : uint16_t(spectral_[0].values.size());
    if (!out) {
        if (!count || !valuesPerRecord) {
            return LMXCDL_CGATS_BAD_ARGUMENT;
        }
        *count = spectral_.size();
        *valuesPerRecord = held;
        return LMXCDL_OK;
    }
    if (spectral_.empty()) {
        return LMXCDL_OK;
    }
    // The passed counts, when given, bound the copy as capacities.
    if ((count && spectral_.size() > *count) || (valuesPerRecord && held > *valuesPerRecord)) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    for (size_t i = 0; i < spectral_.size(); ++i) {
        const spectrum& s = spectral_[i];
        out[i].start = s.start;
        out[i].end = s.end;
        out[i].step = s.step;
        if (!out[i].values) {
            return LMXCDL_CGATS_BAD_ARGUMENT;
        }
        std::copy(s.values.begin(), s.values.end(), out[i].values);
    }
    return LMXCDL_OK;
}

// n-colorant count query, or copy of every row bounded by the rows passed.
LMXCDL_RESULT c_cgats::get_cmyk_alpha(double* out, uint16_t* channels, size_t* rows) {
    c_lock_guard hold(lock_);
    if (!out) {
        if (!channels || !rows) {
            return LMXCDL_CGATS_BAD_ARGUMENT;
        }
        *channels = uint16_t(pc_channels_);
        *rows = pc_.size();
        return LMXCDL_OK;
    }
    if (!channels || !rows) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    if (*channels == 0) {
        return LMXCDL_CGATS_CHANNEL_COUNT;
    }
    if (*rows == 0) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    if (*channels != pc_channels_) {
        return LMXCDL_CGATS_CHANNEL_COUNT;
    }
    if (pc_.size() > *rows) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    for (size_t i = 0; i < pc_.size(); ++i) {
        std::copy(pc_[i].begin(), pc_[i].end(), out + i * pc_channels_);
    }
    return LMXCDL_OK;
}

// Empties every colour group, the PC channel count included (the reader
// takes the count from the next file only while it is 0); the sensor record
// stays.
void c_cgats::release_colors() {
    rgb_.clear();
    rgb_.shrink_to_fit();
    cmyk_.clear();
    cmyk_.shrink_to_fit();
    lab_.clear();
    lab_.shrink_to_fit();
    xyz_.clear();
    xyz_.shrink_to_fit();
    spectral_.clear();
    spectral_.shrink_to_fit();
    pc_.clear();
    pc_.shrink_to_fit();
    pc_channels_ = 0;
}
