// The layout questions asked without composing pages: the print length and
// job count, whether the paper is cut between jobs, and the preview's
// rectangles. Each walks the charts as the print composition does; the
// policies below say where they differ.
#include "run_image_manager.h"

#include "run_chart_create_manager.h"
#include "run_data_managers.h"

#include <algorithm>
#include <cmath>

namespace orv::wizmora {

namespace {

// The charts' sizes from the chart-height table: only the heights matter.
std::vector<QSizeF> tableSizes(size_t count) {
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    std::vector<QSizeF> sizes;
    for (size_t i = 0; i < count; ++i) {
        // The zero width makes these rects empty to QRectF. That changes nothing, as makeChartRect
        // checks emptiness only for the walk's first chart, which has no predecessor. Heights
        // round up, so a chart is not taken as shorter than it is.
        sizes.emplace_back(0, ImageManager::ceilPixel(images.BaseChartHeight(int32_t(i))));
    }
    return sizes;
}

uint32_t wholeLength(double v) {
    // The limit comes before the cast, which is undefined for a double out of range; NaN fails the
    // comparison and gives 0.
    return v > 0 ? uint32_t(std::min(v, double(UINT32_MAX))) : 0;
}

} // namespace

JobWalkPolicy ImageManager::printPolicy() {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    // The values fill separate, labelAfterLast and stopAtFirstCut in that order.
    return {task.FanMode() != 0 || task.DryPerChart(), task.PrintLabel(), false};
}

JobWalkPolicy ImageManager::previewPolicy() {
    // On screen the charts dry in place: only fan drying parts them.
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    return {task.FanMode() != 0, task.PrintLabel(), false};
}

JobWalkPolicy ImageManager::cutPolicy() {
    JobWalkPolicy policy = printPolicy();
    policy.stopAtFirstCut = true;
    return policy;
}

JobWalk ImageManager::makeWalk(const JobWalkPolicy& policy) const {
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    // The units differ: the longest job and the gap are pixels at 300 dpi, the shortest page is in
    // 0.1 mm.
    const JobWalkLengths lengths{
        double(usePixcelValue(images.MaxJobHeight())), double(pixel(images.MinimumPaperHeight())),
        double(usePixcelValue(uint32_t(chartMargin_))), double(pixelMarginSize().top)};
    // The placement captures `this`, so the walk must not outlive this manager; the callers keep
    // it as a local.
    return JobWalk([this](QSizeF size, QRectF last, bool topjob,
                          bool topchart) { return makeChartRect(size, last, topjob, topchart); },
                   lengths, policy);
}

QRectF ImageManager::makeCompositeRect(float height) const {
    return QRectF(0, 0, pixel(ImageDataManager::sharedDataManager().RollWidth()), height);
}

void ImageManager::calcPrintJobInfo(uint32_t* outHeight, uint16_t* outJobCount) const {
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    JobWalk walk = makeWalk(printPolicy());
    // With an empty height table the walk places nothing, but finish() still closes one job, so
    // the count is 1.
    walk.walk(tableSizes(images.BaseChartHeightCount()));
    uint32_t additional = 0;
    const QSizeF label = labelImageSize(&additional);
    double length;
    if (label.width() > 0) {
        // With a label the whole length, not the last job, is brought up to
        // the shortest page.
        walk.finish(0, false);
        const PrinterMargin m = pixelMarginSize();
        // The bottom margin cancels against the one inside LjobOffsetCorrectSize. With a top
        // margin of 20, a gap of 50 and an unpadded label of 300 the block is 370; charts ending
        // at 1000 make 1370, and a shortest page of 1500 lengthens the block by 130.
        double block = double(m.top) + m.bottom + LjobOffsetCorrectSize() +
                       (label.height() - double(additional));
        const double total = std::max(0.0, block + walk.runningBottom());
        const double minLen = pixel(images.MinimumPaperHeight());
        if (minLen > total) {
            block += minLen - total;
        }
        length = walk.runningBottom() + block;
    } else {
        walk.finish(0, true);
        length = walk.runningBottom();
    }
    if (outHeight) {
        *outHeight = wholeLength(length);
    }
    if (outJobCount) {
        *outJobCount = uint16_t(walk.jobs().size());
    }
}

uint32_t ImageManager::printJobHeight(const ChartCreateManager&) const {
    uint32_t height = 0;
    calcPrintJobInfo(&height, nullptr);
    return height;
}

uint16_t ImageManager::printJobCount(const ChartCreateManager&) const {
    uint16_t count = 0;
    calcPrintJobInfo(nullptr, &count);
    return count;
}

bool ImageManager::isNeedCutInTask(const ChartCreateManager& chart) const {
    // tableSizes reads the layout's heights by the chart object's count, so the two must agree
    // first.
    if (ImageDataManager::sharedDataManager().ChartCount() != chart.dataCount()) {
        return false;
    }
    JobWalk walk = makeWalk(cutPolicy());
    // The last job stays open because only breaks between jobs matter; with a single chart there
    // is none and the answer is false.
    walk.walk(tableSizes(chart.dataCount()));
    return walk.cutMet();
}

std::optional<std::vector<QRectF>> ImageManager::previewImageRects(const ChartCreateManager& chart,
                                                                   QRectF* labelRect,
                                                                   QSizeF* totalSize) const {
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    if (images.ChartCount() != chart.dataCount()) {
        // Both output parameters keep their old values on this path.
        return std::nullopt;
    }
    QSizeF total(pixel(images.RollWidth()), 0);
    std::vector<QSizeF> sizes;
    for (uint32_t i = 0; i < images.ChartCount(); ++i) {
        const cdlMChartStruct info = chart.chartInfoStruct(i);
        sizes.emplace_back(info.imageWidth, info.imageHeight);
    }
    JobWalk walk = makeWalk(previewPolicy());
    walk.walk(sizes);
    QRectF label;
    // This also replaces the preview's label file on disk, so calling the method has an effect
    // beyond its results.
    const QSizeF labelSize = previewLabelImage();
    if (labelSize.width() > 0) {
        // The walk is not finished here, so the bottom takes in the open job and the label's gap
        // after its last chart, without padding.
        double y = std::max(0.0, walk.runningBottom());
        const double minLen = pixel(images.MinimumPaperHeight());
        if (minLen > y + labelSize.height()) {
            // On a short preview the label moves down to end at the shortest page: charts to 600,
            // a label of 300 and a minimum of 1200 put it at 900 and make the total 1200.
            y = minLen - labelSize.height();
        }
        label = QRectF(pixelMarginSize().left, y, labelSize.width(), labelSize.height());
        total.setHeight(y + labelSize.height());
    } else {
        // With no label to fill the page, the last job is padded instead.
        walk.finish(0, true);
        total.setHeight(walk.runningBottom());
    }
    if (labelRect) {
        *labelRect = label;
    }
    if (totalSize) {
        *totalSize = total;
    }
    return walk.runningRects();
}

} // namespace orv::wizmora
