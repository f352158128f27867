/*
 * Turns the run's chart images into print pages and records in the shared layout data where
 * everything landed. printImage measures the TIFF files, lets a JobWalk split them into roll jobs
 * with makeChartRect as its placement rule, writes a PDF page as each job closes, and stores the
 * layout only after the last page succeeded. The unit conversions feed those steps. Printer
 * settings are copied when the object is built, but resolution, roll width and margins are read
 * from the shared ImageDataManager at each use, so the layout must be filled in first.
 */
#include "run_image_manager.h"

#include "ac_param_manager.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_path_string.h"
#include "run_pdf_page.h"
#include "run_printer_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace orv::wizmora {

namespace {

float dpi() {
    return float(ImageDataManager::sharedDataManager().Resolution());
}

// A whole non-negative float as u32; NaN and negatives give 0, values past
// the range its largest value (a float cast out of range is undefined).
uint32_t whole(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    // UINT32_MAX has no exact float, so the test is against 2^32 itself; a smaller float fits the
    // cast.
    return v >= 4294967296.0f ? UINT32_MAX : uint32_t(v);
}

double bottom(const QRectF& r) {
    return r.y() + r.height();
}

// One roll job as the composition builds it.
struct LayoutJob {
    QSizeF pixelSize;
    bool cutAfter = false;
    std::vector<QPointF> chartPositions;
    std::vector<QPointF> posBarPositions;
};

// Replaces the layout's job tables with `jobs`; a label size that is not
// empty becomes the extra entry after the last job.
void storeLayout(const std::vector<LayoutJob>& jobs, QSizeF labelPixelSize) {
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    std::vector<QSizeF> pixels, points;
    std::vector<uint16_t> counts;
    std::vector<std::vector<QPointF>> charts, bars;
    std::vector<bool> cuts;
    for (const LayoutJob& job : jobs) {
        pixels.push_back(job.pixelSize);
        counts.push_back(uint16_t(job.chartPositions.size()));
        charts.push_back(job.chartPositions);
        bars.push_back(job.posBarPositions);
        cuts.push_back(job.cutAfter);
    }
    if (!labelPixelSize.isEmpty()) {
        pixels.push_back(labelPixelSize);
    }
    // This runs while `pixels` still holds its values, since it is moved into the layout below.
    // With a label both size tables are one entry longer than the job count says: two jobs give
    // three sizes.
    for (const QSizeF& p : pixels) {
        points.push_back(pagePointSize(p, images.Resolution())); // the page's own size
    }
    images.setJobCount(uint16_t(jobs.size()));
    images.setJobPixelSizes(std::move(pixels));
    images.setJobSizes(std::move(points));
    images.setChartCountOfJobs(std::move(counts));
    images.setChartPositions(std::move(charts));
    images.setPosBarPositions(std::move(bars));
    images.setJobCutFlags(std::move(cuts));
}

} // namespace

ImageManager::ImageManager()
    : ImageManager(TaskDataManager::sharedDataManager().PrinterParamKey()) {}

ImageManager::ImageManager(const std::string& printerKey) {
    const app::ExternalParamManager params;
    // Two units are mixed here. The members ending in Mm hold 0.1 mm, like the roll width;
    // chartMargin_, shortMarginPixel_ and the two top margins hold pixels at 300 dpi and must pass
    // through usePixcelValue before use.
    labelWidthMm_ = params.labelWidth();
    chartMargin_ = params.chartMargin(printerKey);
    shortMarginPixel_ = params.chartFrontAndBackNormalMargin(printerKey);
    topMarginNormal_ = params.chartTopMarginNormal(printerKey);
    topMarginLarge_ = params.chartTopMarginLarge(printerKey);
    shortMarginMm_ = params.chartFrontAndBackNormalMiliMargin(printerKey);
    longMarginMm_ = params.chartBackPositionLargeMiliMargin(printerKey);
    marginThresholdMm_ = params.chartBackMarginThresoldValue(printerKey);
}

float ImageManager::pixel(uint32_t tenthMm) {
    // An inch is 254 tenths of a millimetre: 100 at 300 dpi is 118.1, so this gives 118 where
    // ceilPixel gives 119.
    return std::floor(float(tenthMm) / 254.0f * dpi());
}

uint32_t ImageManager::ceilPixel(uint32_t tenthMm) {
    return whole(std::ceil(float(tenthMm) / 254.0f * dpi()));
}

uint32_t ImageManager::x10mmToPixel(uint32_t tenthMm) {
    return whole(std::floor(float(tenthMm) / 254.0f * dpi()));
}

uint32_t ImageManager::usePixcelValue(uint32_t pixelsAt300) {
    // A setting of 25 at 400 dpi is 33.3 and becomes 33.
    return whole(std::floor(float(pixelsAt300) * (dpi() / 300.0f)));
}

float ImageManager::pixelToPoint(uint32_t pixels) {
    // 301 pixels at 300 dpi are 72.24 points and become 73.
    return dpi() > 0 ? std::ceil(float(pixels) / dpi() * 72.0f) : 0.0f;
}

QSizeF ImageManager::pointSize(QSizeF pixels) {
    auto side = [](double px) { return double(std::ceil(float(px) / dpi() * 72.0f)); };
    return dpi() > 0 ? QSizeF(side(pixels.width()), side(pixels.height())) : QSizeF();
}

uint32_t ImageManager::x100PointToPixel(uint32_t hundredthPoints) {
    // 1000 hundredths are 10 points, at 300 dpi 41.7 pixels, so the result is 41.
    return whole(std::floor(dpi() / 72.0f * (float(hundredthPoints) / 100.0f)));
}

QSizeF ImageManager::pixelSize(uint32_t width, uint32_t height) {
    return QSizeF(pixel(width), pixel(height));
}

QPointF ImageManager::pixelPoint(uint32_t x, uint32_t y) {
    return QPointF(pixel(x), pixel(y));
}

PrinterMargin ImageManager::pixelMarginSize() {
    const PrinterMargin& m = ImageDataManager::sharedDataManager().PrinterMargin();
    auto px = [](uint16_t tenthMm) { return uint16_t(whole(pixel(tenthMm))); };
    // The initialiser relies on the member order top, left, right, bottom.
    return {px(m.top), px(m.left), px(m.right), px(m.bottom)};
}

uint16_t ImageManager::chartWidth() const {
    const int64_t roll = ImageDataManager::sharedDataManager().RollWidth();
    // The back margin depends on the roll. With a threshold of 4000, a short margin of 50 and a
    // long one of 300, a roll of 3000 leaves 2900 and a roll of 6000 leaves 5650.
    const int64_t back = roll < marginThresholdMm_ ? shortMarginMm_ : longMarginMm_;
    // A roll narrower than its margins leaves no width, not a wrapped one.
    return uint16_t(std::clamp<int64_t>(roll - shortMarginMm_ - back, 0, UINT16_MAX));
}

cdlPAreaStruct ImageManager::chartArea(uint32_t patchCount, uint16_t resolution,
                                       bool hasPosBar) const {
    cdlPAreaStruct area{};
    area.patchCount = patchCount;
    area.width = chartWidth();
    area.height = ImageDataManager::sharedDataManager().ChartHeight();
    area.resolution = resolution;
    area.patchWidth = 116;
    // makeChartRect tests the layout's patch height against the same 110 to choose the normal top
    // margin, so keep the two values in step.
    area.patchHeight = hasPosBar ? 110 : 220;
    area.startCorner = 8;
    area.direction = 4;
    area.margin = 45;
    return area;
}

std::vector<std::string> ImageManager::chartImagePathArray() const {
    std::vector<std::string> out;
    const std::string folder = PathString::chartDirectory();
    const unsigned count = ImageDataManager::sharedDataManager().ChartCount();
    for (unsigned i = 0; i < count; ++i) {
        // The position in the list is the chart's index; printImage uses it for both the path and
        // the chart's info.
        out.push_back(folder + "/tmp" + std::to_string(i) + ".tif");
    }
    return out;
}

QRectF ImageManager::makeChartRect(QSizeF size, QRectF last, bool topjob, bool topchart) const {
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    const double top =
        usePixcelValue(uint32_t(images.PatchHeight() == 110 ? topMarginNormal_ : topMarginLarge_));
    double y;
    // In a JobWalk only the first chart has both flags set, and `last` is empty then.
    if (topjob && topchart) {
        y = top;
        if (!last.isEmpty()) {
            y = std::max(top, usePixcelValue(uint32_t(2 * chartMargin_)) + bottom(last));
        }
    } else if (!TaskDataManager::sharedDataManager().SavePaper()) {
        // Without paper saving a chart height of blank paper goes above the chart, also at the top
        // of a later job, where `last` is empty and its bottom is 0.
        y = bottom(last) + pixel(images.ChartHeight());
    } else if (topchart) {
        y = top;
    } else {
        // JobWalk has already added one gap to `last`, so charts in a job lie two gaps apart: a
        // chart ending at 500 with a gap of 20 arrives as 520 and the next starts at 540.
        y = bottom(last) + usePixcelValue(uint32_t(chartMargin_));
    }
    const double x = usePixcelValue(uint32_t(shortMarginPixel_));
    return QRectF(x, double(uint32_t(y)), size.width(), size.height());
}

bool ImageManager::printImage(const ChartCreateManager& chart) {
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    // This happens before the checks, so a false answer keeps the old layout but not the old label
    // bitmap.
    deleteLabelImageFile(PathString::ljobImageFile());
    images.setColorConvertionErrored(false);
    const std::string folder = PathString::compositeFileDirectoryForPrint();
    if (folder.empty() || !ChartCreateManager::creanUpWriteFolder(folder)) {
        return false;
    }
    const std::vector<std::string> paths = chartImagePathArray();
    if (paths.empty() || images.Resolution() == 0) {
        return false; // nothing to compose
    }
    // Every chart image is read before any page is written.
    std::vector<QSizeF> sizes;
    for (const std::string& path : paths) {
        const std::optional<QSizeF> size = tiffPixelSize(path);
        if (!size) {
            return false;
        }
        sizes.push_back(*size);
    }
    const PrinterMargin margin = pixelMarginSize();
    const double gap = usePixcelValue(uint32_t(chartMargin_));

    // Each closed job becomes its page, and its charts' positions relative
    // to the printable origin (the page's margins off).
    std::vector<LayoutJob> jobs;
    // The walk calls this as each job closes, so `jobs` matches walk.jobs() index by index.
    auto writePage = [&](size_t index, const WalkJob& job) {
        LayoutJob out;
        std::vector<PlacedImage> placed;
        for (size_t k = 0; k < job.charts.size(); ++k) {
            const size_t i = job.firstChart + k;
            const QRectF& c = job.charts[k];
            placed.push_back({c, paths[i]});
            const cdlMChartStruct info = chart.chartInfoStruct(uint32_t(i));
            // A patch area 30 into its image, with the image at x 100 and a left margin of 40, is
            // stored as 90.
            out.chartPositions.emplace_back(info.patchAreaX + c.x() - margin.left,
                                            info.patchAreaY + c.y() - margin.top);
            out.posBarPositions.emplace_back(info.barX + c.x() - margin.left,
                                             info.barY + c.y() - margin.top);
        }
        out.pixelSize = makeCompositeRect(float(job.pageHeight)).size();
        const std::string page = folder + "/tmp" + std::to_string(index) + ".pdf";
        if (!writeCompositePage(page, out.pixelSize, images.Resolution(), placed)) {
            return false;
        }
        jobs.push_back(std::move(out));
        return true;
    };
    JobWalk walk = makeWalk(printPolicy());
    if (!walk.walk(sizes, writePage)) {
        return false;
    }
    // The label's block stays blank on the page: the label is its own job.
    uint32_t additional = 0;
    const QSizeF label = labelImageSize(&additional);
    double labelBlock = 0;
    if (task.PrintLabel()) {
        // The bottom margin cancels out, leaving top margin, unpadded label and gap: with margins
        // 20 and 30, a label of 400 lengthened by 100 and a gap of 50, the block is 50 + 300 + 20
        // = 370.
        labelBlock = double(margin.top) + margin.bottom + (label.height() - double(additional)) +
                     (gap - margin.bottom);
    }
    if (!walk.finish(labelBlock, true, writePage)) {
        return false;
    }
    pjobAddSize_ = int(walk.lastPadding());
    // The flags are copied only now because the walk decides a job's cut after writePage has seen
    // it.
    for (size_t j = 0; j < jobs.size(); ++j) {
        jobs[j].cutAfter = walk.jobs()[j].cutAfter;
    }
    lastChartRect_ = walk.last();
    // finish() added the block to the last rect; it comes off again so that the bottom is where
    // the label starts.
    lastChartRect_.setHeight(lastChartRect_.height() - labelBlock);

    QSizeF labelSize;
    // Without a label the stored offset is written back unchanged.
    uint32_t labelOffset = images.LjobOffsetY();
    if (label.width() > 0) {
        labelSize = QSizeF(label.width(), label.height() + margin.top + margin.bottom);
        // The offset counts from below the top margin: a bottom of 1500.6 and a margin of 20 give
        // 1480.
        labelOffset = uint32_t(std::max(0.0, std::trunc(bottom(lastChartRect_)) - margin.top));
    }
    storeLayout(jobs, labelSize);
    images.setLjobOffsetY(labelOffset);
    return true;
}

} // namespace orv::wizmora
