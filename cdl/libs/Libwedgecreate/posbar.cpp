/*
 * Paints the positioning bar one line per call, with its state kept by the caller between calls.
 * The tables give widths and run lengths in 1/300 inch, and the functions scale them to the
 * resolution with integer division. A segment steps through the rows of pos_l and pos_bw as its
 * line counter runs out, until it meets an end mark. The caller has to reset the state before each
 * new bar.
 */
#include "posbar.h"

#include "c_mchart.h"
#include "lmxcdl.h"

#include <cstring>

namespace cdl::chart {

const uint32_t pos_w[kBarSegments] = {43, 85, 85, 85, 85, 85, 85, 85,
                                      85, 85, 85, 85, 85, 85, 85, 43};

const uint8_t pos_order[kBarSegments] = {0, 1, 2, 8, 13, 7, 3, 9, 12, 6, 10, 4, 11, 5, 14, 15};

// One row per run, one column per segment. Each column adds up to 184, the bar height: segment 2
// has 20 + 42 + 42 + 42 + 38.
const uint32_t pos_l[kBarRuns][kBarSegments] = {
    {184, 92, 20, 14, 8, 2, 38, 32, 26, 20, 14, 8, 2, 38, 92, 184},
    {0, 92, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 92, 0},
    {0, 0, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 0, 0},
    {0, 0, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 0, 0},
    {0, 0, 38, 42, 42, 42, 20, 26, 32, 38, 42, 42, 42, 20, 0, 0},
    {0, 0, 0, 2, 8, 14, 0, 0, 0, 0, 2, 8, 14, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

const uint8_t pos_bw[kBarRuns][kBarSegments] = {
    {190, 199, 199, 199, 199, 199, 190, 190, 190, 190, 190, 190, 190, 199, 190, 190},
    {157, 190, 190, 190, 190, 190, 199, 199, 199, 199, 199, 199, 199, 190, 199, 157},
    {157, 157, 199, 199, 199, 199, 190, 190, 190, 190, 190, 190, 190, 199, 157, 157},
    {157, 157, 190, 190, 190, 190, 199, 199, 199, 199, 199, 199, 199, 190, 157, 157},
    {157, 157, 199, 199, 199, 199, 190, 190, 190, 190, 190, 190, 190, 199, 157, 157},
    {157, 157, 157, 190, 190, 190, 157, 157, 157, 157, 199, 199, 199, 157, 157, 157},
    {157, 157, 157, 157, 157, 157, 157, 157, 157, 157, 157, 157, 157, 157, 157, 157},
};

uint32_t getposbar_width(uint32_t dpi) {
    uint32_t w = 0;
    for (uint32_t segment : pos_w) {
        // Rounds each segment down by itself, as the painting does, so both agree: 200 dpi gives
        // 840, while scaling the sum would give 850.
        w += segment * dpi / 300;
    }
    return w;
}

uint32_t getposbar_height(uint32_t dpi) {
    return kBarHeight300 * dpi / 300;
}

void pixel_colours::white(uint8_t* px, uint64_t count) const {
    std::memset(px, rgb ? 0xFF : 0x00, size_t(count * samples));
}

void pixel_colours::black(uint8_t* px, uint64_t count) const {
    if (rgb) {
        std::memset(px, 0x00, size_t(count * samples));
        return;
    }
    std::memset(px, 0x00, size_t(count * samples));
    for (uint64_t i = 0; i < count; ++i) {
        px[i * samples + 3] = 0xFF; // K
    }
}

uint32_t setpositioningbar(posbar_state& st, uint8_t* image, uint32_t imageWidth, uint32_t barX,
                           uint32_t dpi, const pixel_colours& colours) {
    colours.white(image, imageWidth);
    uint64_t x = barX;
    for (int s = 0; s < kBarSegments; ++s) {
        if (st.phase[s] > 96) {
            return LMXCDL_CHART_NO_LAYOUT;
        }
        const int i = pos_order[s];
        const uint32_t e = st.phase[s] / 16;
        uint32_t& counter = st.counter[i];
        // Loads a run's length on its first line. A length that scales to 0 still uses up one
        // line, left white.
        if (counter == 0 && pos_l[e][i] != 0) {
            counter = pos_l[e][i] * dpi / 300;
        }
        const uint8_t kind = pos_bw[e][i];
        const uint32_t w = pos_w[i] * dpi / 300;
        if (w >= 1) {
            // A segment that would cross the right edge is left out whole, yet x still moves on.
            if (kind == kRunBlack && counter != 0 && x + w <= imageWidth) {
                colours.black(image + x * colours.samples, w);
            }
            x += w;
        }
        if (counter != 0) {
            --counter;
        }
        // An end mark holds the segment in its row, so further lines stay white and the phase
        // limit is not reached.
        if (kind == kRunEnd) {
            counter = 0;
        } else if (counter == 0) {
            st.phase[s] += 16;
        }
    }
    return 0;
}

} // namespace cdl::chart
