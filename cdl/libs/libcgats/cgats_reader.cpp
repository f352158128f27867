// Reading a CGATS file into an instance: the narrow dialect of this library.
// Only the block keywords and the two counts are interpreted; every other
// header line is skipped.

#include "c_cgats.h"
#include "c_cgats_utility.h"
#include "tracelog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <numeric>
#include <unistd.h>

using cdl::c_cgats_utility;

namespace {

constexpr size_t kLineEndProbe = 2048;
constexpr size_t kChunk = 1 << 16;

enum section : uint8_t { OUTSIDE = 0, IN_FORMAT = 1, IN_DATA = 2 };

// A line error stops the read with 102.
struct line_error {};

// Read-only file opened for one read; closed on every path.
class input_file {
public:
    explicit input_file(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~input_file() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;
    bool ok() const { return fd_ >= 0; }

    // Reads up to `n` bytes; 0 at the end, -1 on error.
    ssize_t read(char* buf, size_t n) {
        for (;;) {
            ssize_t r = ::read(fd_, buf, n);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            return r;
        }
    }
    bool rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

private:
    int fd_;
};

// True when the first 2048 bytes hold a carriage return or a line feed
// before any NUL byte; files without one are not read at all.
bool hasLineEnd(input_file& in) {
    char buf[kLineEndProbe];
    size_t have = 0;
    while (have < sizeof buf) {
        ssize_t r = in.read(buf + have, sizeof buf - have);
        if (r <= 0) {
            break;
        }
        have += size_t(r);
    }
    for (size_t i = 0; i < have; ++i) {
        if (buf[i] == '\0') {
            return false;
        }
        if (buf[i] == '\r' || buf[i] == '\n') {
            return true;
        }
    }
    return false;
}

// The per-read state of one instance (column lists, keyword state).
struct reading_state {
    std::vector<uint8_t> groups;                        // requested flags, in request order
    std::vector<std::vector<size_t>> columns;           // `fld_key_array_`, per group
    std::vector<std::vector<uint16_t>> wavelengths;     // per group, spectral reads only
    std::vector<std::vector<std::vector<double>>> rows; // per group
    std::vector<uint8_t> keySequence;
    std::map<std::string, int32_t> keyValues;
    size_t fieldCount = 0;
    uint8_t section = OUTSIDE;
};

class reader {
public:
    reader(c_cgats& cgats, reading_state& st) : c_(cgats), st_(st) {}

    // Offers one line to every requested group (`pickup_line`).
    void line(std::string_view text) {
        cdl::keyword_id key = c_cgats_utility::search_key(text);
        if (key == cdl::KEY_NONE && st_.section == OUTSIDE) {
            return;
        }
        bool comment = text.find(cdl::commentstr) != std::string_view::npos;
        for (size_t k = 0; k < st_.groups.size(); ++k) {
            pickup(k, key, comment, text);
        }
    }

private:
    void pickup(size_t k, cdl::keyword_id key, bool comment, std::string_view text) {
        switch (key) {
        case cdl::KEY_NUMBER_OF_FIELDS:
        case cdl::KEY_NUMBER_OF_SETS:
            if (k == 0 && !comment) {
                int32_t n = c_cgats_utility::split_string_to_num(text);
                if (n == 0) {
                    TRACE_LINE(TRACE_ERROR, "%s", "check line NG");
                    throw line_error{};
                }
                const char* name =
                    key == cdl::KEY_NUMBER_OF_FIELDS ? "NUMBER_OF_FIELDS" : "NUMBER_OF_SETS";
                st_.keyValues.emplace(name, n);
            }
            st_.section = OUTSIDE;
            return;
        case cdl::KEY_BEGIN_DATA_FORMAT:
        case cdl::KEY_BEGIN_DATA:
            if (k == 0 && !comment) {
                st_.keySequence.push_back(key);
            }
            st_.section = key == cdl::KEY_BEGIN_DATA_FORMAT ? IN_FORMAT : IN_DATA;
            return;
        case cdl::KEY_END_DATA_FORMAT:
        case cdl::KEY_END_DATA:
            if (k == 0 && !comment) {
                st_.keySequence.push_back(key);
            }
            st_.section = OUTSIDE;
            return;
        case cdl::KEY_NONE:
            if (st_.section == OUTSIDE || comment) {
                return;
            }
            if (st_.section == IN_FORMAT) {
                analyzeFormat(k, text);
            } else {
                analyzeLine(k, text);
            }
            return;
        }
    }

    static bool hasSeparator(std::string_view text) {
        return text.find_first_of("\t ") != std::string_view::npos;
    }

    // A data-format line: picks the offered group's columns (`analyze_format`).
    void analyzeFormat(size_t k, std::string_view text) {
        if (!hasSeparator(text)) {
            return;
        }
        std::string line = c_cgats_utility::replace_space_to_tab(text);
        std::vector<std::string_view> names = c_cgats_utility::stock_in_array(line);
        st_.fieldCount = names.size();
        uint8_t flag = st_.groups[k];
        std::string prefix = c_cgats_utility::get_color_string(flag);
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].find(prefix) == std::string_view::npos) {
                continue;
            }
            uint16_t wavelength = 0;
            if (c_cgats_utility::is_color_check(names[i], &c_.pc_channels_)) {
                st_.columns[k].push_back(i);
            } else if (c_cgats_utility::get_spectralnum(names[i], &wavelength)) {
                st_.columns[k].push_back(i);
                if (!st_.wavelengths.empty()) {
                    st_.wavelengths[k].push_back(wavelength);
                }
            }
        }
    }

    // A data line: the offered group's values in column order (`analyze_line`).
    void analyzeLine(size_t k, std::string_view text) {
        if (!hasSeparator(text)) {
            TRACE_LINE(TRACE_ERROR, "%s", "tab or space not found.");
            throw line_error{};
        }
        std::string line = c_cgats_utility::replace_space_to_tab(text);
        std::vector<std::string_view> values = c_cgats_utility::stock_in_array(line);
        if (values.size() != st_.fieldCount) {
            TRACE_LINE(TRACE_ERROR, "%s", "fld count and data count not match.");
            throw line_error{};
        }
        const std::vector<size_t>& cols = st_.columns[k];
        if (cols.empty()) {
            TRACE_LINE(TRACE_WARN, "%s", "fldkey or colorcnt not found.");
            return;
        }
        if (cols.size() > st_.fieldCount) {
            throw line_error{};
        }
        std::vector<double> row;
        row.reserve(cols.size());
        for (size_t col : cols) {
            if (col >= values.size() || !c_cgats_utility::is_check_string(values[col])) {
                throw line_error{};
            }
            std::optional<double> v = c_cgats_utility::leading_number(values[col]);
            if (!v) {
                throw line_error{};
            }
            row.push_back(*v);
        }
        st_.rows[k].push_back(std::move(row));
    }

    c_cgats& c_;
    reading_state& st_;
};

// Splits the file into lines in one pass. A line ends at CR LF, CR or LF,
// so files with any of the three line ends give the same lines; empty
// lines are dropped.
template <class Sink>
bool forEachLine(input_file& in, Sink&& sink) {
    std::string line;
    std::vector<char> buf(kChunk);
    bool pendingCR = false;
    for (;;) {
        ssize_t r = in.read(buf.data(), buf.size());
        if (r < 0) {
            return false;
        }
        if (r == 0) {
            break;
        }
        for (ssize_t i = 0; i < r; ++i) {
            char c = buf[size_t(i)];
            if (pendingCR) {
                pendingCR = false;
                if (c == '\n') {
                    continue; // the LF of a CR LF pair
                }
            }
            if (c == '\r' || c == '\n') {
                pendingCR = c == '\r';
                if (!line.empty()) {
                    sink(std::string_view(line));
                    line.clear();
                }
                continue;
            }
            line.push_back(c);
        }
    }
    if (!line.empty()) {
        sink(std::string_view(line));
    }
    return true;
}

// Sorts a spectral group's columns by wavelength, carrying each column's
// values along, and checks that the wavelengths form an even grid whose
// value count equals the number of columns. Returns false otherwise: the
// records would claim more or fewer values than they hold.
bool orderSpectralGrid(std::vector<uint16_t>& wavelengths, std::vector<std::vector<double>>& rows,
                       uint16_t* start, uint16_t* end, uint16_t* step) {
    const size_t n = wavelengths.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return wavelengths[a] < wavelengths[b]; });
    std::vector<uint16_t> sorted(n);
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = wavelengths[order[i]];
    }
    for (auto& row : rows) {
        if (row.size() != n) {
            return false;
        }
        std::vector<double> reordered(n);
        for (size_t i = 0; i < n; ++i) {
            reordered[i] = row[order[i]];
        }
        row = std::move(reordered);
    }
    wavelengths = sorted;
    if (n == 0) {
        return false;
    }
    *start = sorted.front();
    *end = sorted.back();
    if (n < 2) {
        *step = 0; // one column: a record of one value and no step
        return true;
    }
    for (size_t i = 1; i < n; ++i) {
        if (sorted[i] == sorted[i - 1]) {
            return false;
        }
    }
    uint64_t sum = 0;
    for (uint16_t w : sorted) {
        sum += w;
    }
    // The spacing is derived from the mean of the list, as the files of
    // this format have always been read; uneven lists are refused below.
    int64_t s =
        int64_t(2 * sum / (uint64_t(n) * (n - 1))) - int64_t(2 * uint64_t(*start) / (n - 1));
    if (s <= 0 || s > UINT16_MAX) {
        return false;
    }
    *step = uint16_t(s);
    return cdl::spectrcount_per_line(*start, *end, *step) == n;
}

} // namespace

// Converts one group's rows into records (`convert_dbl_to_data`).
static LMXCDL_RESULT convertGroup(c_cgats& c, uint8_t flag, reading_state& st, size_t k) {
    auto& rows = st.rows[k];
    switch (flag) {
    case LMXCDL_FLAG_RGB:
    case LMXCDL_FLAG_CMYK:
    case LMXCDL_FLAG_LAB:
        for (const auto& row : rows) {
            if (c_cgats_utility::check_datasize(flag, row.size()) != LMXCDL_OK) {
                return LMXCDL_CGATS_FORMAT;
            }
            if (c_cgats_utility::check_datarange(flag, row) != LMXCDL_OK) {
                return LMXCDL_CGATS_OUT_OF_RANGE;
            }
        }
        if (flag == LMXCDL_FLAG_RGB) {
            c.rgb_.clear();
            for (const auto& r : rows) {
                c.rgb_.push_back({r[0], r[1], r[2]});
            }
        } else if (flag == LMXCDL_FLAG_CMYK) {
            c.cmyk_.clear();
            for (const auto& r : rows) {
                c.cmyk_.push_back({r[0], r[1], r[2], r[3]});
            }
        } else {
            c.lab_.clear();
            for (const auto& r : rows) {
                c.lab_.push_back({r[0], r[1], r[2]});
            }
        }
        return LMXCDL_OK;
    case LMXCDL_FLAG_XYZ:
        for (const auto& row : rows) {
            if (row.size() != 3) {
                return LMXCDL_CGATS_FORMAT;
            }
        }
        c.xyz_.clear();
        for (const auto& r : rows) {
            c.xyz_.push_back({r[0], r[1], r[2]});
        }
        return LMXCDL_OK;
    case LMXCDL_FLAG_PC:
        for (const auto& row : rows) {
            if (row.size() != c.pc_channels_) {
                return LMXCDL_CGATS_FORMAT;
            }
            if (c_cgats_utility::check_datarange(flag, row) != LMXCDL_OK) {
                return LMXCDL_CGATS_OUT_OF_RANGE;
            }
        }
        c.pc_ = std::move(rows);
        return LMXCDL_OK;
    case LMXCDL_FLAG_SPECTRAL: {
        uint16_t start = 0, end = 0, step = 0;
        if (!orderSpectralGrid(st.wavelengths[k], rows, &start, &end, &step)) {
            TRACE_LINE(TRACE_ERROR, "%s", "spectral columns not on an even grid");
            return LMXCDL_CGATS_FORMAT;
        }
        c.spectral_.clear();
        for (auto& r : rows) {
            c.spectral_.push_back({start, end, step, std::move(r)});
        }
        return LMXCDL_OK;
    }
    default:
        return LMXCDL_OK;
    }
}

// Steps of one read after the file is open; a line error gives 102.
static LMXCDL_RESULT analyzeFile(c_cgats& c, reading_state& st, input_file& in) {
    if (!hasLineEnd(in)) {
        return LMXCDL_CGATS_FORMAT;
    }
    if (!in.rewind()) {
        return LMXCDL_CGATS_OPEN_FAILED;
    }
    reader r(c, st);
    try {
        if (!forEachLine(in, [&](std::string_view line) { r.line(line); })) {
            return LMXCDL_CGATS_OPEN_FAILED;
        }
    } catch (const line_error&) {
        TRACE_LINE(TRACE_ERROR, "%s", "line format err");
        return LMXCDL_CGATS_FORMAT;
    }
    for (size_t k = 0; k < st.groups.size(); ++k) {
        if (st.rows[k].empty()) {
            continue;
        }
        LMXCDL_RESULT rc = convertGroup(c, st.groups[k], st, k);
        if (rc != LMXCDL_OK) {
            return rc;
        }
    }
    // The announced set count must match at least one group.
    auto sets = st.keyValues.find("NUMBER_OF_SETS");
    if (sets == st.keyValues.end()) {
        TRACE_LINE(TRACE_ERROR, "%s", "NUMBER OF SETS not found.");
        return LMXCDL_CGATS_FORMAT;
    }
    const int64_t n = sets->second;
    const size_t counts[] = {c.cmyk_.size(),     c.rgb_.size(), c.lab_.size(),
                             c.spectral_.size(), c.xyz_.size(), c.pc_.size()};
    if (std::none_of(std::begin(counts), std::end(counts),
                     [n](size_t count) { return int64_t(count) == n; })) {
        TRACE_LINE(TRACE_ERROR, "%s", "Check NumberOfSets err");
        return LMXCDL_CGATS_FORMAT;
    }
    // The four block keywords, each once and in order.
    if (!std::equal(st.keySequence.begin(), st.keySequence.end(), std::begin(cdl::mustkeys),
                    std::end(cdl::mustkeys))) {
        return LMXCDL_CGATS_FORMAT;
    }
    return LMXCDL_OK;
}

LMXCDL_RESULT c_cgats::read_cgats(const char* path, uint8_t flags) {
    c_lock_guard hold(lock_);
    LMXCDL_RESULT rc = LMXCDL_OK;
    try {
        if (flags == 0 || flags >= 64) {
            rc = LMXCDL_CGATS_BAD_ARGUMENT;
        } else if (read_done_) {
            rc = LMXCDL_CGATS_ALREADY_READ;
        } else if (!path) {
            rc = LMXCDL_CGATS_BAD_ARGUMENT;
        } else {
            reading_state st;
            st.groups = c_cgats_utility::get_colorflag_array(flags);
            st.columns.resize(st.groups.size());
            st.rows.resize(st.groups.size());
            if (flags & LMXCDL_FLAG_SPECTRAL) {
                st.wavelengths.resize(st.groups.size());
            }
            input_file in(path);
            rc = in.ok() ? analyzeFile(*this, st, in) : LMXCDL_RESULT(LMXCDL_CGATS_OPEN_FAILED);
        }
    } catch (...) {
        rc = LMXCDL_CGATS_EXCEPTION;
    }
    if (rc == LMXCDL_OK) {
        read_done_ = 1;
    } else {
        // Every failed or refused read leaves the instance without colour
        // records, so a half-read file is never mistaken for a whole one.
        release_colors();
    }
    return rc;
}
