/*
 * Holds the keyword tables and the text helpers that turn lines of a CGATS file into keywords,
 * column names and numbers. The reader classes a line with search_key, turns its spaces into tabs
 * and cuts it into pieces, then matches the pieces as field names or parses them as values;
 * finished rows go through the size and range tests. The helpers keep no state of their own: the
 * PC channel count carried between calls belongs to the caller, who passes it to is_color_check by
 * pointer.
 */
#include "c_cgats_utility.h"

#include "lmxcdl.h"
#include "tracelog.h"

#include <charconv>
#include <string>
#include <system_error>

namespace cdl {

// The PC prefix has no underscore because the channel count comes next in the name, as in PC4_1.
const color_key clrkey[6] = {
    {LMXCDL_FLAG_RGB, "RGB_"}, {LMXCDL_FLAG_CMYK, "CMYK_"},         {LMXCDL_FLAG_LAB, "LAB_"},
    {LMXCDL_FLAG_XYZ, "XYZ_"}, {LMXCDL_FLAG_SPECTRAL, "SPECTRAL_"}, {LMXCDL_FLAG_PC, "PC"},
};

const char* const colorstr[13] = {"RGB_R", "RGB_G", "RGB_B", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K",
                                  "LAB_L", "LAB_A", "LAB_B", "XYZ_X",  "XYZ_Y",  "XYZ_Z"};

// Order matters: search_key takes the first text found inside the line, and BEGIN_DATA is also
// part of BEGIN_DATA_FORMAT, so the longer keyword must come first. The same holds for the END
// pair.
const search_keyword searchkeys[6] = {
    {KEY_NUMBER_OF_FIELDS, "NUMBER_OF_FIELDS"},
    {KEY_BEGIN_DATA_FORMAT, "BEGIN_DATA_FORMAT"},
    {KEY_END_DATA_FORMAT, "END_DATA_FORMAT"},
    {KEY_NUMBER_OF_SETS, "NUMBER_OF_SETS"},
    {KEY_BEGIN_DATA, "BEGIN_DATA"},
    {KEY_END_DATA, "END_DATA"},
};

const keyword_id mustkeys[4] = {KEY_BEGIN_DATA_FORMAT, KEY_END_DATA_FORMAT, KEY_BEGIN_DATA,
                                KEY_END_DATA};

const char* const spectstr = "SPECTRAL_";
const char* const commentstr = "#";

// set_sensorinfo refuses codes at or above the sizes of these four tables, so a new entry needs
// its limit in c_cgats.cpp raised too.
const char* const backingkey[3] = {"unknown", "white", "black"};
const char* const observeraglkey[2] = {"2", "10"};
const char* const lightsrckey[12] = {"A",   "C",   "D50", "D65", "F2", "F7",
                                     "F11", "F12", "D75", "D55", "F8", "F10"};
const char* const uvcutkey[2] = {"No", "UVcut"};

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Empty text passes, which is why isChannelIndex tests for it separately.
bool allDigits(std::string_view s) {
    for (char c : s) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

// A decimal number 1..20 written without leading zeros.
bool isChannelIndex(std::string_view s) {
    if (s.empty() || s.size() > 2 || s[0] == '0' || !allDigits(s)) {
        return false;
    }
    // The two-digit limit above keeps stoi from throwing.
    int k = std::stoi(std::string(s));
    return k >= 1 && k <= 20;
}

} // namespace

// The position of a flag in the result is the group index the reader uses for its columns and
// rows.
std::vector<uint8_t> c_cgats_utility::get_colorflag_array(uint8_t flags) {
    std::vector<uint8_t> out;
    for (const color_key& k : clrkey) {
        if (flags & k.flag) {
            out.push_back(k.flag);
        }
    }
    return out;
}

std::string c_cgats_utility::get_color_string(uint8_t flag) {
    for (const color_key& k : clrkey) {
        if (k.flag == flag) {
            return k.prefix;
        }
    }
    return {};
}

keyword_id c_cgats_utility::search_key(std::string_view line) {
    for (const search_keyword& k : searchkeys) {
        if (line.find(k.text) != std::string_view::npos) {
            return k.id;
        }
    }
    return KEY_NONE;
}

std::string c_cgats_utility::replace_space_to_tab(std::string_view line) {
    std::string out(line);
    for (char& c : out) {
        if (c == ' ') {
            c = '\t';
        }
    }
    return out;
}

// The views point into the caller's text, which must outlive them. Only tabs cut, so spaces have
// to be replaced first; "a", two tabs and "b" give two pieces.
std::vector<std::string_view> c_cgats_utility::stock_in_array(std::string_view line) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos <= line.size()) {
        size_t tab = line.find('\t', pos);
        size_t end = tab == std::string_view::npos ? line.size() : tab;
        if (end > pos) {
            out.push_back(line.substr(pos, end - pos));
        }
        if (tab == std::string_view::npos) {
            break;
        }
        pos = tab + 1;
    }
    return out;
}

// Parses what follows the first space or tab: "NUMBER_OF_SETS 24" gives 24. The reader treats a
// result of 0 as a line error.
int32_t c_cgats_utility::split_string_to_num(std::string_view line) {
    std::string text = replace_space_to_tab(line);
    size_t tab = text.find('\t');
    if (tab == std::string::npos) {
        return 0;
    }
    std::string_view rest = std::string_view(text).substr(tab);
    bool anyDigit = false;
    for (char c : rest) {
        anyDigit = anyDigit || isDigit(c);
    }
    if (!anyDigit) {
        return 0;
    }
    size_t i = 0;
    while (i < rest.size() && (rest[i] == '\t' || rest[i] == ' ' || rest[i] == '\r' ||
                               rest[i] == '\v' || rest[i] == '\f' || rest[i] == '\n')) {
        ++i;
    }
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    int64_t value = 0;
    size_t digits = 0;
    for (; i < rest.size() && isDigit(rest[i]); ++i, ++digits) {
        value = value * 10 + (rest[i] - '0');
        // Testing after every digit also keeps the 64-bit value from overflowing on a long run of
        // digits.
        if (value > INT32_MAX) {
            return 0; // too large to be a count of anything
        }
    }
    return int32_t(negative ? -value : value);
}

// Signs and points may stand anywhere, so "1-2" passes and leading_number then reads 1; an
// exponent or a plus sign fails.
bool c_cgats_utility::is_check_string(std::string_view text) {
    for (char c : text) {
        if (!isDigit(c) && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::optional<double> c_cgats_utility::leading_number(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    bool point = false;
    size_t digits = 0;
    // Stops at a second point or a later minus: "-12.5.3" is parsed as -12.5.
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + i, value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        return std::nullopt;
    }
    if (ec != std::errc()) {
        return 0.0;
    }
    return value;
}

bool c_cgats_utility::is_color_check(std::string_view name, uint64_t* pcChannels) {
    for (const char* c : colorstr) {
        if (name == c) {
            return true;
        }
    }
    if (name.substr(0, 2) != "PC") {
        return false;
    }
    if (*pcChannels == 0) {
        // Counts down so that PC20_1 is taken as 20 channels; counting up, it would match PC2
        // first.
        for (int n = 20; n >= 2; --n) {
            if (name.substr(0, 2 + (n >= 10 ? 2 : 1)) == "PC" + std::to_string(n)) {
                *pcChannels = uint64_t(n);
                break;
            }
        }
        if (*pcChannels == 0) {
            return false;
        }
    }
    std::string head = "PC" + std::to_string(*pcChannels) + "_";
    // The prefix test must come first: substr throws when its start lies beyond the end of a
    // shorter name. With a count of 4, PC4_3 passes and PC6_1 does not.
    return name.substr(0, head.size()) == head && isChannelIndex(name.substr(head.size()));
}

bool c_cgats_utility::get_spectralnum(std::string_view name, uint16_t* wavelength) {
    size_t at = name.find(spectstr);
    if (at == std::string_view::npos) {
        return false;
    }
    std::string_view digits = name.substr(at + std::char_traits<char>::length(spectstr));
    if (!allDigits(digits)) {
        return false;
    }
    // A wavelength that does not fit the 16 bits of the records is no
    // spectral name: it would otherwise wrap onto another wavelength.
    uint32_t value = 0;
    // The limit test inside the loop keeps value at 655359 or less, so 32 bits are enough for any
    // number of digits.
    for (char c : digits) {
        value = value * 10 + uint32_t(c - '0');
        if (value > UINT16_MAX) {
            return false;
        }
    }
    *wavelength = uint16_t(value);
    return true;
}

uint32_t c_cgats_utility::check_datasize(uint8_t flag, size_t values) {
    size_t need = flag == LMXCDL_FLAG_CMYK ? 4 : 3;
    return values == need ? LMXCDL_OK : LMXCDL_CGATS_FORMAT;
}

// The limits match those of the setters in c_cgats and should change together with them. NaN fails
// each bounded range, while XYZ and spectral values are not limited here.
bool c_cgats_utility::is_range_data(uint8_t flag, size_t index, double value) {
    auto within = [value](double lo, double hi) { return value >= lo && value <= hi; };
    switch (flag) {
    case LMXCDL_FLAG_RGB:
        return within(0, 255);
    case LMXCDL_FLAG_CMYK:
    case LMXCDL_FLAG_PC:
        return within(0, 100);
    case LMXCDL_FLAG_LAB:
        return index == 0 ? within(0, 100) : within(-128, 128);
    default:
        return true;
    }
}

// Stops at the first value outside its range. The place in the row selects the limit, so a LAB row
// must have L first.
uint32_t c_cgats_utility::check_datarange(uint8_t flag, const std::vector<double>& row) {
    for (size_t i = 0; i < row.size(); ++i) {
        if (!is_range_data(flag, i, row[i])) {
            TRACE_LINE(TRACE_ERROR, "check_datarange err = %f", row[i]);
            return LMXCDL_CGATS_OUT_OF_RANGE;
        }
    }
    return LMXCDL_OK;
}

} // namespace cdl
