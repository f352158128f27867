// The print composition of a run: the chart pages stacked top to bottom into
// roll jobs no longer than the printer allows, one composite PDF page per
// job, and the job sizes, chart and positioning-bar positions and cut flags
// stored in the layout for the job builders. Also the layout's unit
// conversions, which all follow the layout's current resolution.
#pragma once

#include "run_data_managers.h"
#include "run_job_walk.h"

#include "lmxcdl.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::wizmora {

class ChartCreateManager;

class ImageManager {
public:
    // Settings of the task's printer (its key from the run's printer data).
    ImageManager();
    // Settings of the printer whose settings key is `printerKey`.
    explicit ImageManager(const std::string& printerKey);

    // Width left for charts on the roll, 0.1 mm.
    uint16_t chartWidth() const;
    // The chart area of `patchCount` patches for the layout at `resolution`:
    // this roll's chart width, the layout's chart height, patches of 11.6 x
    // 11 mm with the positioning bar or 11.6 x 22 mm without it, placed from
    // the top left to the right with the side bars' margin of 45.
    cdlPAreaStruct chartArea(uint32_t patchCount, uint16_t resolution, bool hasPosBar) const;
    // Composes the run's pages from the chart images of the chart folder into
    // the composite folder (tmp<job>.pdf) and stores the layout, with the
    // label job's size after the jobs when the task prints a label; false,
    // with the earlier layout kept, when a page cannot be made.
    bool printImage(const ChartCreateManager& chart);
    // Where a chart of `size` goes after `last` (empty: nothing before it).
    QRectF makeChartRect(QSizeF size, QRectF last, bool topjob, bool topchart) const;
    // The page of a job of `height` pixels: the whole roll wide.
    QRectF makeCompositeRect(float height) const;
    // The chart folder's images tmp0.tif .. tmp<ChartCount - 1>.tif.
    std::vector<std::string> chartImagePathArray() const;
    // The last chart of the last job with its gap and padding, no label block.
    QRectF lastRect() const { return lastChartRect_; }

    // The print length (pixels) and the number of roll jobs of the charts of
    // the layout data's chart-height table, without composing anything.
    uint32_t printJobHeight(const ChartCreateManager& chart) const;
    uint16_t printJobCount(const ChartCreateManager& chart) const;
    // Whether the paper is cut between two of the task's jobs; NO when the
    // layout data and the chart object disagree on the number of charts.
    bool isNeedCutInTask(const ChartCreateManager& chart) const;
    // The charts' rects on the preview, one below the other as printed, the
    // label's rect (written to its preview file) and the whole size; nothing
    // when the layout data and the chart object disagree.
    std::optional<std::vector<QRectF>>
    previewImageRects(const ChartCreateManager& chart, QRectF* labelRect, QSizeF* totalSize) const;

    // The label; every answer is empty (NO, zero size) when the task prints
    // none. The label job's bitmap, written whole:
    bool labelImage() const;
    // The label job's size (the roll's width), and the pixels it was
    // lengthened by to reach the shortest page.
    QSizeF labelImageSize() const;
    QSizeF labelImageSize(uint32_t* additional) const;
    // Writes the preview's label file and answers its size.
    QSizeF previewLabelImage() const;
    static void deleteLabelImageFile(const std::string& path);
    // The gap after the label less the page's bottom margin, pixels.
    int LjobOffsetCorrectSize() const;
    // The label's width: the setting's, or the printable roll when narrower.
    uint32_t labelWidth() const;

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
    // The walk's policy for each purpose.
    static JobWalkPolicy printPolicy();
    static JobWalkPolicy previewPolicy();
    static JobWalkPolicy cutPolicy();
    // A walk with this printer's placement and lengths.
    JobWalk makeWalk(const JobWalkPolicy& policy) const;
    void calcPrintJobInfo(uint32_t* outHeight, uint16_t* outJobCount) const;

    int32_t labelWidthMm_;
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
