// Writing the held records as a CGATS file or as delimited text. A file is
// built in memory and replaces the old one in a single rename, so a full
// disk or an error half-way never leaves a truncated file behind.

#include "c_cgats.h"
#include "c_cgats_utility.h"
#include "fsutil/fs_file.h"
#include "tracelog.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace cdl {
namespace {

time_t (*g_clock)() = nullptr;

time_t now() {
    return g_clock ? g_clock() : std::time(nullptr);
}

constexpr mode_t kFileMode = 0644;

} // namespace

void set_cgats_clock(time_t (*clock)()) {
    g_clock = clock;
}

} // namespace cdl

namespace {

// Fixed-point text of a value with a point as separator, whatever the
// process locale (`double_to_string`); -0.004 keeps its sign as "-0.00".
void appendNumber(std::string& out, double v, int decimals) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        throw std::runtime_error("number too long");
    }
    out.append(buf, end);
}

// Number of samples all non-empty groups share; 0 when none is held or two
// groups differ (`get_datacount`).
size_t get_datacount(const c_cgats& c) {
    const size_t counts[] = {c.rgb_.size(), c.cmyk_.size(),     c.lab_.size(),
                             c.xyz_.size(), c.spectral_.size(), c.pc_.size()};
    size_t common = 0;
    for (size_t n : counts) {
        if (n == 0) {
            continue;
        }
        if (common != 0 && n != common) {
            return 0;
        }
        common = n;
    }
    return common;
}

// Spectral value count written per sample: that of the first record's grid.
uint16_t spectralWidth(const c_cgats& c) {
    if (c.spectral_.empty()) {
        return 0;
    }
    const auto& s = c.spectral_[0];
    return cdl::spectrcount_per_line(s.start, s.end, s.step);
}

// The field names in writing order (`get_field`).
std::vector<std::string> get_field(const c_cgats& c) {
    std::vector<std::string> f{"SAMPLE_ID"};
    if (!c.rgb_.empty()) {
        f.insert(f.end(), {"RGB_R", "RGB_G", "RGB_B"});
    }
    if (!c.cmyk_.empty()) {
        f.insert(f.end(), {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"});
    }
    if (!c.pc_.empty() && c.pc_channels_ != 0) {
        for (uint64_t k = 1; k <= c.pc_channels_; ++k) {
            f.push_back("PC" + std::to_string(c.pc_channels_) + "_" + std::to_string(k));
        }
    }
    if (!c.lab_.empty()) {
        f.insert(f.end(), {"LAB_L", "LAB_A", "LAB_B"});
    }
    if (!c.xyz_.empty()) {
        f.insert(f.end(), {"XYZ_X", "XYZ_Y", "XYZ_Z"});
    }
    if (!c.spectral_.empty()) {
        const auto& s = c.spectral_[0];
        uint16_t m = spectralWidth(c);
        for (uint16_t i = 0; i < m; ++i) {
            f.push_back(cdl::spectstr + std::to_string(uint16_t(s.start + i * s.step)));
        }
    }
    return f;
}

// Appends the value texts of sample i, each preceded by `sep`.
void appendSample(std::string& out, const c_cgats& c, size_t i, char sep, bool leadingSep) {
    bool first = !leadingSep;
    auto put = [&](double v, int decimals) {
        if (!first) {
            out.push_back(sep);
        }
        first = false;
        appendNumber(out, v, decimals);
    };
    if (!c.rgb_.empty()) {
        const cdlRGB& r = c.rgb_[i];
        put(r.R, 2), put(r.G, 2), put(r.B, 2);
    }
    if (!c.cmyk_.empty()) {
        const cdlCMYK& r = c.cmyk_[i];
        put(r.C, 2), put(r.M, 2), put(r.Y, 2), put(r.K, 2);
    }
    if (!c.pc_.empty() && c.pc_channels_ != 0) {
        for (double v : c.pc_[i]) {
            put(v, 2);
        }
    }
    if (!c.lab_.empty()) {
        const cdlCIELab& r = c.lab_[i];
        put(r.L, 2), put(r.a, 2), put(r.b, 2);
    }
    if (!c.xyz_.empty()) {
        const cdlCIEXYZ& r = c.xyz_[i];
        put(r.X, 2), put(r.Y, 2), put(r.Z, 2);
    }
    if (!c.spectral_.empty()) {
        const auto& values = c.spectral_[i].values;
        uint16_t m = spectralWidth(c);
        for (uint16_t j = 0; j < m; ++j) {
            put(values.at(j), 4);
        }
    }
}

// Replaces the file at `path` with `text`: 104 when it cannot be created,
// 101 when writing it fails (the old file then stays as it was).
LMXCDL_RESULT replaceFile(const char* path, const std::string& text) {
    struct stat st {};
    if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        return LMXCDL_CGATS_OPEN_FAILED;
    }
    std::string error;
    if (orv::fsutil::writeFileAtomic(path, text.data(), text.size(), cdl::kFileMode, &error)) {
        return LMXCDL_OK;
    }
    // The temporary file beside the target is named "<path>.XXXXXX"; an
    // error naming it means the file could not be created at all.
    std::string tmpPrefix = std::string(path) + ".";
    return error.compare(0, tmpPrefix.size(), tmpPrefix) == 0 ? LMXCDL_CGATS_OPEN_FAILED
                                                              : LMXCDL_CGATS_EXCEPTION;
}

} // namespace

LMXCDL_RESULT c_cgats::write_cgats(const char* path) {
    c_lock_guard hold(lock_);
    if (!path) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    try {
        const size_t count = get_datacount(*this);
        if (count == 0) {
            return LMXCDL_CGATS_NOTHING_TO_WRITE;
        }
        std::vector<std::string> fields = get_field(*this);
        std::string out;
        out += "CGATS.17\n";

        time_t t = cdl::now();
        struct tm lt {};
        localtime_r(&t, &lt);
        char created[64];
        std::snprintf(created, sizeof created, "CREATED\t\"%02d/%02d/%04d\" # Time: %02d:%02d\n",
                      lt.tm_mon + 1, lt.tm_mday, lt.tm_year + 1900, lt.tm_hour, lt.tm_min);
        out += created;

        if (sensor_) {
            const cdlSensorInfo& s = *sensor_;
            out += "INSTRUMENTATION\t\"";
            out.append(s.instrument, strnlen(s.instrument, sizeof s.instrument));
            out += "\"\n";
            out += std::string("MEASUREMENT_SOURCE\t\"Filter=") + cdl::uvcutkey[s.filter] +
                   "\tIllumination=" + cdl::lightsrckey[s.illumination] +
                   "\tObserverAngle=" + cdl::observeraglkey[s.observer] + "\tWhiteBase=Abs\"\n";
            out += std::string("SAMPLE_BACKING\t\"") + cdl::backingkey[s.backing] + "\"\n";
            out += "INSIDE_TEMPERATURE\t" + std::to_string(unsigned(s.temperature)) + "\n";
            out += "INSIDE_HUMIDITY\t" + std::to_string(unsigned(s.humidity)) + "\n";
        }
        out += "NUMBER_OF_FIELDS\t" + std::to_string(fields.size()) + "\n";
        out += "BEGIN_DATA_FORMAT\n";
        for (size_t i = 0; i < fields.size(); ++i) {
            out += fields[i];
            out += i + 1 < fields.size() ? '\t' : '\n';
        }
        out += "END_DATA_FORMAT\n";
        out += "NUMBER_OF_SETS\t" + std::to_string(count) + "\n";
        out += "BEGIN_DATA\n";
        for (size_t i = 0; i < count; ++i) {
            out += std::to_string(i + 1);
            appendSample(out, *this, i, '\t', true);
            out += '\n';
        }
        out += "END_DATA\n";
        return replaceFile(path, out);
    } catch (...) {
        return LMXCDL_CGATS_EXCEPTION;
    }
}

LMXCDL_RESULT c_cgats::write_text(const char* path, LMXCDL_FileType type) {
    c_lock_guard hold(lock_);
    if (type != LMXCDL_FILETYPE_COMMA && type != LMXCDL_FILETYPE_TAB) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    if (!path) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    const char sep = type == LMXCDL_FILETYPE_COMMA ? ',' : '\t';
    try {
        const size_t count = get_datacount(*this);
        if (count == 0) {
            return LMXCDL_CGATS_NOTHING_TO_WRITE;
        }
        std::string out;
        for (size_t i = 0; i < count; ++i) {
            appendSample(out, *this, i, sep, false);
            out += '\n';
        }
        return replaceFile(path, out);
    } catch (...) {
        return LMXCDL_CGATS_EXCEPTION;
    }
}
