// Per-model tables read from the per-model property lists: roll widths, paper
// sizes, and the offsets and minimum length.
#pragma once

#include "mivo_env.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::mivo {

struct s_table_roll_width {
    std::string name;
    int value = 0;
    int hrmp = 0; // protocol id of the roll width
};

struct s_table_paper_size {
    std::string name;
    int x = 0;
    int y = 0;
};

class c_table_roll_width {
public:
    c_table_roll_width(std::string model, std::string file, mivo_lang lang);
    void init_roll_width_list();
    int get_roll_width_count() const { return int(entries_.size()); }
    void check_roll_width_count(int index) const;
    std::string get_roll_width_name(int index) const;
    int get_roll_width_value(int index) const;
    int get_roll_width_hrmp(int index) const;

    // Index keys hold at most four digits.
    static constexpr int kMaxEntries = 10000;

private:
    std::string model_, file_;
    mivo_lang lang_;
    std::vector<s_table_roll_width> entries_;
};

class c_table_paper_size {
public:
    c_table_paper_size(std::string model, std::string file, mivo_lang lang);
    void init_paper_size_list();
    int get_paper_size_count() const { return int(entries_.size()); }
    void check_paper_size_count(int index) const;
    std::string get_paper_size_name(int index) const;
    int get_paper_size_x(int index) const;
    int get_paper_size_y(int index) const;

    // Index keys hold at most four characters, the last one "x" or "y".
    static constexpr int kMaxEntries = 1000;

private:
    std::string model_, file_;
    mivo_lang lang_;
    std::vector<s_table_paper_size> entries_;
};

class c_other_data {
public:
    c_other_data(std::string model, std::string file, mivo_lang lang);
    void init_other_data();
    uint32_t get_offset_x() const { return offsetX_; }
    uint32_t get_offset_y() const { return offsetY_; }
    uint32_t get_min_length() const { return minLength_; }

private:
    std::string model_, file_;
    [[maybe_unused]] mivo_lang lang_; // the other data has no names
    uint32_t offsetX_ = 0, offsetY_ = 0, minLength_ = 0;
};

} // namespace orv::mivo
