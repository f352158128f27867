// A chart instance: the chart setting, the patch colours, and the state of
// the chart image being laid out and written (layout, page records, page
// sizes, positioning-bar state), with its own lock.
#pragma once

#include "c_lock.h"
#include "lmxcdl.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The opaque handle type of the chart family is the instance itself.
struct cdlMChartInstance {};

namespace cdl::chart {

// Pixel modes (also the photometric interpretation written).
enum pixel_mode : uint16_t { MODE_RGB = 2, MODE_CMYK = 5, MODE_CMYK_ALPHA = 10 };

// Unit conversions of the chart (all lengths in 0.1 mm unless noted).
// Area lengths to pixels: value × dpi must fit 32 bits (else nullopt).
std::optional<uint32_t> area_to_px(uint32_t value, uint32_t dpi);
uint32_t patch_to_px(uint32_t value, uint32_t dpi);
uint32_t px_to_length(uint64_t px, uint32_t dpi);
uint32_t px_to_patch_length(uint64_t px, uint32_t dpi);
// Rounds half away from zero.
double round_dbl(double x);

// Positioning-bar size at a resolution (1/300-inch tables to pixels).
uint32_t getposbar_width(uint32_t dpi);
uint32_t getposbar_height(uint32_t dpi);

// The order mode of a start corner and direction pair, or -1.
int order_mode(uint8_t startCorner, uint8_t direction);
// The patch index drawn in each slot of an N-slot grid of C columns.
std::vector<uint32_t> setpatchmap(int mode, uint32_t slots, uint32_t columns);

} // namespace cdl::chart

class c_mchart : public cdlMChartInstance {
public:
    c_mchart();
    c_mchart(const c_mchart&) = delete;
    c_mchart& operator=(const c_mchart&) = delete;

    static c_mchart* from(LMXCDL_MChart handle) { return static_cast<c_mchart*>(handle); }
    LMXCDL_MChart handle() { return this; }

    // Settings and patch data (mchart_layout.cpp).
    LMXCDL_RESULT setchartsetting(const cdlPAreaStruct& area);
    LMXCDL_RESULT setchartdata(const cdlRGB* data, uint32_t count);
    LMXCDL_RESULT setchartdata(const cdlCMYK* data, uint32_t count);
    LMXCDL_RESULT setchartdata(const double* data, uint16_t channels, uint32_t count);
    LMXCDL_RESULT getwedgedata(cdlMChartStruct* records, LMXCDL_UnitType unit);
    LMXCDL_RESULT getpagesize(uint32_t page, uint64_t* size);
    LMXCDL_RESULT gettiffwpatch(uint32_t width, uint32_t patchWidth, uint32_t dpi,
                                uint32_t* columns);
    LMXCDL_RESULT calctiffwidthinfo(uint32_t width, uint32_t patchWidth, uint32_t dpi,
                                    LMXCDL_UnitType unit, uint32_t bar, cdlMChartStruct* record);
    LMXCDL_RESULT calctiffheightinfo(uint32_t height, uint32_t patchHeight, uint32_t patchCount,
                                     uint32_t perRow, uint32_t dpi, LMXCDL_UnitType unit,
                                     uint32_t bar, uint32_t* pageCount, cdlMChartStruct* records);
    LMXCDL_RESULT calctiffinfo(const cdlPAreaStruct& area, LMXCDL_UnitType unit, uint32_t bar,
                               uint32_t* pageCount, cdlMChartStruct* records,
                               const cdlChartMargin* margin);

    // Image runs (mchart_tiff.cpp).
    LMXCDL_RESULT createtiff(const char* pathBase, uint32_t* pageCount, LMXCDL_PosBar bar,
                             const cdlChartMargin* margin, LMXCDL_Compression compression);
    LMXCDL_RESULT createtiff(void* buffer, uint64_t* size, uint32_t* pageCount, LMXCDL_PosBar bar);
    LMXCDL_RESULT createbuffer(LMXCDL_PosBar bar, const cdlChartMargin* margin, cdlPosition* band,
                               uint8_t* buffer, uint32_t* byteCount);

    c_lock lock_;

    // Page layout of the current run, in pixels (set by inittiffparam and
    // settiffparam).
    struct layout {
        uint32_t dpi = 0;
        uint32_t left = 0, top = 0, right = 0, bottom = 0; // borders
        uint32_t W = 0, H = 0;                             // usable area
        uint32_t pw = 0, ph = 0, b = 0, g = 0;
        uint32_t C = 0, R = 0;
        uint64_t P = 0;
        uint32_t bw = 0, bh = 0;
        uint32_t imageWidth = 0, imageHeight = 0;
        uint32_t patchAreaWidth = 0, patchAreaHeight = 0;
        uint32_t rows = 0; // rows of the current page
        uint32_t patchX = 0, rightBarX = 0, patchY = 0, belowPatchY = 0;
        uint32_t barX = 0;
        uint32_t pageCount = 0;
        uint64_t notPlaced = 0;
        uint64_t slots = 0; // N
        uint16_t samples = 3;
        uint32_t compression = 0;
        bool bar = false;
        // Strips of the current page.
        uint64_t lines = 0, lineBytes = 0;
        uint32_t rowsPerStrip = 0, strips = 0;
        uint64_t dataOffset = 0, pageSize = 0;
        uint16_t entries = 0;
    };

private:
    friend struct chart_run;

    LMXCDL_RESULT inittiffparam(const cdlChartMargin* margin, uint32_t compression, bool bar,
                                layout* L) const;
    void settiffparam(layout* L) const;
    LMXCDL_RESULT gettiffsize(layout* L) const;
    // Number of patches held for the pixel mode in force.
    uint32_t held_patches() const;

    // Setting.
    cdlPAreaStruct area_{};
    int order_ = 0;
    uint32_t gap_ = 0;
    bool bar_ = true;

    // Patch data.
    std::vector<uint8_t> rgb_data_;   // 3 bytes per patch
    std::vector<uint8_t> cmyk_data_;  // 4 bytes per patch
    std::vector<uint8_t> alpha_data_; // channels bytes per patch
    uint16_t alpha_channels_ = 0;
    cdl::chart::pixel_mode mode_ = cdl::chart::MODE_RGB;
    uint16_t samples_ = 3;

    // Results of the last image run.
    std::vector<cdlMChartStruct> wedge_;
    bool wedge_valid_ = false;
    std::vector<uint64_t> page_sizes_;
    bool sizes_valid_ = false;
    uint64_t total_size_ = 0;
};
