// Helpers of the chart tests: an instance with a setting and patch colours,
// a reader of the TIFF directory written (straight from the bytes), and
// libtiff opening a file with its warnings collected.
#pragma once

#include "lmxcdl.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Chart {
    Chart() : h(LMXCDL_CreateMChartInstance()) {}
    ~Chart() { LMXCDL_DeleteMChartInstance(h); }
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;
    LMXCDL_MChart h;
};

// The area of the worked examples: 6100 × 36000 at 300 dpi, 116 × 110 patches.
cdlPAreaStruct area(uint32_t patches, uint32_t width = 6100, uint32_t height = 36000,
                    uint32_t dpi = 300, uint8_t corner = 8, uint8_t direction = 4,
                    uint32_t margin = 0, uint32_t pw = 116, uint32_t ph = 110);

// Patch i gets R = i % 256, G = (i / 256) % 256, B = 7 (never white).
std::vector<cdlRGB> rgbPatches(uint32_t n);

// One directory entry as stored.
struct TiffEntry {
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0; // SHORT values from the low two bytes
};
struct TiffDir {
    uint16_t entries = 0;
    std::map<uint16_t, TiffEntry> tags;
    std::vector<uint16_t> order; // tags in file order
    uint32_t next = 0xFFFFFFFF;
};
TiffDir readDir(const std::vector<uint8_t>& file);
uint32_t le32(const std::vector<uint8_t>& b, size_t at);
uint16_t le16(const std::vector<uint8_t>& b, size_t at);
std::vector<uint8_t> fileBytes(const std::string& path);

// The decoded image of a TIFF file by libtiff (all strips, samples
// interleaved) and every warning or error libtiff printed on the way.
struct Decoded {
    uint32_t width = 0, height = 0;
    uint16_t samples = 0;
    std::vector<uint8_t> pixels;
    std::vector<std::string> warnings;
    bool ok = false;
};
Decoded libtiffRead(const std::string& path);
