// Keyword tables and the pure text helpers of the CGATS reader and writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cdl {

// Colour groups and their field prefixes (`clrkey`).
struct color_key {
    uint8_t flag;
    const char* prefix;
};
extern const color_key clrkey[6];

// The fixed colour field names (`colorstr`), in table order.
extern const char* const colorstr[13];

// Interpreted keywords (`searchkeys`), searched in table order.
enum keyword_id : uint8_t {
    KEY_NONE = 0,
    KEY_NUMBER_OF_FIELDS = 2,
    KEY_BEGIN_DATA_FORMAT = 3,
    KEY_END_DATA_FORMAT = 4,
    KEY_NUMBER_OF_SETS = 5,
    KEY_BEGIN_DATA = 6,
    KEY_END_DATA = 7,
};
struct search_keyword {
    keyword_id id;
    const char* text;
};
extern const search_keyword searchkeys[6];
// The block keywords every file needs, in their required order (`mustkeys`).
extern const keyword_id mustkeys[4];

extern const char* const spectstr;   // "SPECTRAL_"
extern const char* const commentstr; // "#"

// Header code tables of the sensor record.
extern const char* const backingkey[3];
extern const char* const observeraglkey[2];
extern const char* const lightsrckey[12];
extern const char* const uvcutkey[2];

// Stateless helpers of the reader.
class c_cgats_utility {
public:
    // The set flags of a flags byte in the order 1, 2, 4, 8, 16, 32.
    static std::vector<uint8_t> get_colorflag_array(uint8_t flags);
    // The field prefix of one flag; empty for any other value.
    static std::string get_color_string(uint8_t flag);
    // The first keyword of the table that occurs anywhere in the line, else 0.
    static keyword_id search_key(std::string_view line);
    // The line with every space turned into a tab.
    static std::string replace_space_to_tab(std::string_view line);
    // The pieces of a line cut at tabs, empty pieces dropped.
    static std::vector<std::string_view> stock_in_array(std::string_view line);
    // The number of a NUMBER_OF_FIELDS or NUMBER_OF_SETS line, 0 when none.
    static int32_t split_string_to_num(std::string_view line);
    // True when the text holds only digits, "-" and ".".
    static bool is_check_string(std::string_view text);
    // The longest leading decimal number of a checked text (0 when none);
    // empty when it is too large for a double.
    static std::optional<double> leading_number(std::string_view text);
    // Whether a field name is a colour field name; sets the PC channel count
    // from the first PC name while it is 0.
    static bool is_color_check(std::string_view name, uint64_t* pcChannels);
    // Whether a field name is a spectral field name, and its wavelength.
    static bool get_spectralnum(std::string_view name, uint16_t* wavelength);
    // 0 when a row holds the values its group needs (4 for CMYK, else 3), else 102.
    static uint32_t check_datasize(uint8_t flag, size_t values);
    // Whether one value lies in its group's range (`index` is its place in the row).
    static bool is_range_data(uint8_t flag, size_t index, double value);
    // 0 when every value of a row lies in its group's range, else 105.
    static uint32_t check_datarange(uint8_t flag, const std::vector<double>& row);
};

} // namespace cdl
