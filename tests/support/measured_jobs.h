// Real job files for tests of the simulated printer's measuring model: a
// page of painted patches printed through the stand-in driver's job writer,
// and the measurement job of the same charts from the run's writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

// One chart as the test lays it out, in pixels at the page's resolution.
struct PaintedChart {
    uint8_t number = 1;
    uint32_t x = 0, y = 0; // from the printable origin
    uint16_t columns = 1, rows = 1;
    std::vector<std::array<uint8_t, 3>> colours; // by patch, row after row from the top
};

struct PaintedPage {
    int dpi = 300;
    int widthPx = 500, heightPx = 220;
    // Page margins of the measurement job (0.1 mm): the printable origin.
    int leftMargin = 51, topMargin = 85;
    uint16_t patchWidth = 40, patchHeight = 30;
    uint8_t lightSource = 2, observer = 1;
    std::vector<PaintedChart> charts;

    // The printable origin in pixels (margins at the resolution, rounded down).
    int originX() const { return leftMargin * dpi / 254; }
    int originY() const { return topMargin * dpi / 254; }
};

// The print job of the page named `name` (only the middle half of each
// patch painted, so that a sample off its centre reads white); written in
// `folder`. Empty on failure.
std::vector<uint8_t> printJobOf(const PaintedPage& page, const std::string& folder,
                                const std::string& name);

// The measurement job of the page's charts titled `title`, written in
// `folder`. Empty on failure.
std::vector<uint8_t> measurementJobOf(const PaintedPage& page, const std::string& folder,
                                      const std::string& title);

// Sends `bytes` over one connection to `address`:`port`; false on failure.
bool sendJobBytes(const std::string& address, uint16_t port, const std::vector<uint8_t>& bytes);

} // namespace orv::test
