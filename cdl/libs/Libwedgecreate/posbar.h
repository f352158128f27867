// The positioning bar below the patches of a chart page: 16 vertical
// stripes of black and white runs whose lengths are fixed in 1/300 inch.
#pragma once

#include <cstdint>

namespace cdl::chart {

inline constexpr int kBarSegments = 16;
inline constexpr int kBarRuns = 7;
inline constexpr uint32_t kBarHeight300 = 184;
inline constexpr uint8_t kRunBlack = 190;
inline constexpr uint8_t kRunWhite = 199;
inline constexpr uint8_t kRunEnd = 157;

extern const uint32_t pos_w[kBarSegments];
extern const uint8_t pos_order[kBarSegments];
extern const uint32_t pos_l[kBarRuns][kBarSegments];
extern const uint8_t pos_bw[kBarRuns][kBarSegments];

// Run state of the bar, reset at the start of every page.
struct posbar_state {
    uint32_t phase[kBarSegments] = {};   // per position: run index × 16
    uint32_t counter[kBarSegments] = {}; // per segment: lines left in its run
    void reset() { *this = posbar_state{}; }
};

// How one pixel of the image is coloured in the pixel mode in force.
struct pixel_colours {
    uint16_t samples;
    bool rgb; // white is 255 in RGB and 0 otherwise
    void white(uint8_t* px, uint64_t count) const;
    void black(uint8_t* px, uint64_t count) const;
};

// Paints the next line of the bar into `image` (the image part of a line,
// imageWidth pixels): white first, then the black runs from barX on.
// Returns 0, or 207 when a segment ran past its run table.
uint32_t setpositioningbar(posbar_state& state, uint8_t* image, uint32_t imageWidth, uint32_t barX,
                           uint32_t dpi, const pixel_colours& colours);

} // namespace cdl::chart
