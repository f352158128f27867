// The print composition of a run: the chart pages stacked top to bottom into
// roll jobs no longer than the printer allows, one composite PDF page per
// job, and the job sizes, chart and positioning-bar positions and cut flags
// stored in the layout for the job builders. Also the layout's unit
// conversions, which all follow the layout's current resolution.
#pragma once

#include "run_data_managers.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <string>
#include <vector>

namespace orv::wizmora {

class ChartCreateManager;

// The label image's size in pixels and the pixels of it that overlap the
// page's margins; all zero when no label image was made.
struct LabelImageSize {
    double width = 0;
    double height = 0;
    double additional = 0;
};

class ImageManager {
public:
    // Settings of the task's printer (its key from the run's printer data).
    ImageManager();
    // Settings of the printer whose settings key is `printerKey`.
    explicit ImageManager(const std::string& printerKey);

    // Width left for charts on the roll, 0.1 mm.
    uint16_t chartWidth() const;
    // Composes the run's pages from the chart images of the chart folder into
    // the composite folder (tmp<job>.pdf) and stores the layout; false, with
    // the earlier layout kept, when a page cannot be made.
    bool printImage(const ChartCreateManager& chart, const LabelImageSize& label = {});
    // Where a chart of `size` goes after `last` (empty: nothing before it).
    QRectF makeChartRect(QSizeF size, QRectF last, bool topjob, bool topchart) const;
    // The chart folder's images tmp0.tif .. tmp<ChartCount - 1>.tif.
    std::vector<std::string> chartImagePathArray() const;
    // The last chart of the last job with its gap and padding, no label block.
    QRectF lastRect() const { return lastChartRect_; }

    // Unit conversions at the layout's current resolution ("dpi", read at
    // every call). Single precision with the division first, as the layout's
    // edge values were worked out that way; a resolution of 0 gives 0.
    //
    // 0.1 mm to pixels: rounded down (as float), rounded up, rounded down.
    static float pixel(uint32_t tenthMm);
    static uint32_t ceilPixel(uint32_t tenthMm);
    static uint32_t x10mmToPixel(uint32_t tenthMm);
    // Pixels at 300 dpi (the settings' "pixel" values) to pixels at dpi.
    static uint32_t usePixcelValue(uint32_t pixelsAt300);
    // Pixels to points, rounded up: one length, and each side of a size.
    static float pixelToPoint(uint32_t pixels);
    static QSizeF pointSize(QSizeF pixels);
    // 1/100 point to pixels, rounded down.
    static uint32_t x100PointToPixel(uint32_t hundredthPoints);
    // `pixel` of each of two 0.1 mm values.
    static QSizeF pixelSize(uint32_t width, uint32_t height);
    static QPointF pixelPoint(uint32_t x, uint32_t y);
    // The printer margins in pixels.
    static PrinterMargin pixelMarginSize();

private:
    int32_t chartMargin_;
    int32_t shortMarginPixel_;
    int32_t topMarginNormal_;
    int32_t topMarginLarge_;
    int32_t shortMarginMm_;
    int32_t longMarginMm_;
    int32_t marginThresholdMm_;
    QRectF lastChartRect_;
    int pjobAddSize_ = 0;
};

} // namespace orv::wizmora
