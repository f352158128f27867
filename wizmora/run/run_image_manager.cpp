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

// The task printer's settings key; empty when the run has no printer data.
std::string taskPrinterKey() {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    if (!task.PrinterDataMgr()) {
        return {};
    }
    return task.PrinterDataMgr()->PrinterParamKeyName(task.PrinterId()).value_or("");
}

float dpi() {
    return float(ImageDataManager::sharedDataManager().Resolution());
}

// A whole non-negative float as u32; NaN and negatives give 0, values past
// the range its largest value (a float cast out of range is undefined).
uint32_t whole(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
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

ImageManager::ImageManager() : ImageManager(taskPrinterKey()) {}

ImageManager::ImageManager(const std::string& printerKey) {
    const app::ExternalParamManager params;
    chartMargin_ = params.chartMargin(printerKey);
    shortMarginPixel_ = params.chartFrontAndBackNormalMargin(printerKey);
    topMarginNormal_ = params.chartTopMarginNormal(printerKey);
    topMarginLarge_ = params.chartTopMarginLarge(printerKey);
    shortMarginMm_ = params.chartFrontAndBackNormalMiliMargin(printerKey);
    longMarginMm_ = params.chartBackPositionLargeMiliMargin(printerKey);
    marginThresholdMm_ = params.chartBackMarginThresoldValue(printerKey);
}

float ImageManager::pixel(uint32_t tenthMm) {
    return std::floor(float(tenthMm) / 254.0f * dpi());
}

uint32_t ImageManager::ceilPixel(uint32_t tenthMm) {
    return whole(std::ceil(float(tenthMm) / 254.0f * dpi()));
}

uint32_t ImageManager::x10mmToPixel(uint32_t tenthMm) {
    return whole(std::floor(float(tenthMm) / 254.0f * dpi()));
}

uint32_t ImageManager::usePixcelValue(uint32_t pixelsAt300) {
    return whole(std::floor(float(pixelsAt300) * (dpi() / 300.0f)));
}

float ImageManager::pixelToPoint(uint32_t pixels) {
    return dpi() > 0 ? std::ceil(float(pixels) / dpi() * 72.0f) : 0.0f;
}

QSizeF ImageManager::pointSize(QSizeF pixels) {
    auto side = [](double px) { return double(std::ceil(float(px) / dpi() * 72.0f)); };
    return dpi() > 0 ? QSizeF(side(pixels.width()), side(pixels.height())) : QSizeF();
}

uint32_t ImageManager::x100PointToPixel(uint32_t hundredthPoints) {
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
    return {px(m.top), px(m.left), px(m.right), px(m.bottom)};
}

uint16_t ImageManager::chartWidth() const {
    const int64_t roll = ImageDataManager::sharedDataManager().RollWidth();
    const int64_t back = roll < marginThresholdMm_ ? shortMarginMm_ : longMarginMm_;
    // A roll narrower than its margins leaves no width, not a wrapped one.
    return uint16_t(std::clamp<int64_t>(roll - shortMarginMm_ - back, 0, UINT16_MAX));
}

std::vector<std::string> ImageManager::chartImagePathArray() const {
    std::vector<std::string> out;
    const std::string folder = PathString::chartDirectory();
    const unsigned count = ImageDataManager::sharedDataManager().ChartCount();
    for (unsigned i = 0; i < count; ++i) {
        out.push_back(folder + "/tmp" + std::to_string(i) + ".tif");
    }
    return out;
}

QRectF ImageManager::makeChartRect(QSizeF size, QRectF last, bool topjob, bool topchart) const {
    const ImageDataManager& images = ImageDataManager::sharedDataManager();
    const double top =
        usePixcelValue(uint32_t(images.PatchHeight() == 110 ? topMarginNormal_ : topMarginLarge_));
    double y;
    if (topjob && topchart) {
        y = top;
        if (!last.isEmpty()) {
            y = std::max(top, usePixcelValue(uint32_t(2 * chartMargin_)) + bottom(last));
        }
    } else if (!TaskDataManager::sharedDataManager().SavePaper()) {
        y = bottom(last) + pixel(images.ChartHeight());
    } else if (topchart) {
        y = top;
    } else {
        y = bottom(last) + usePixcelValue(uint32_t(chartMargin_));
    }
    const double x = usePixcelValue(uint32_t(shortMarginPixel_));
    return QRectF(x, double(uint32_t(y)), size.width(), size.height());
}

bool ImageManager::printImage(const ChartCreateManager& chart, const LabelImageSize& label) {
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    std::error_code ec;
    const std::string labelBitmap = PathString::ljobImageFile();
    if (!labelBitmap.empty()) {
        std::filesystem::remove(labelBitmap, ec);
    }
    const std::string folder = PathString::compositeFileDirectoryForPrint();
    if (folder.empty() || !ChartCreateManager::creanUpWriteFolder(folder)) {
        return false;
    }
    const std::vector<std::string> paths = chartImagePathArray();
    if (paths.empty() || images.Resolution() == 0) {
        return false; // nothing to compose
    }
    const double maxLen = usePixcelValue(images.MaxJobHeight());
    const double minLen = pixel(images.MinimumPaperHeight());
    const double gap = usePixcelValue(uint32_t(chartMargin_));
    const PrinterMargin margin = pixelMarginSize();
    const double top = margin.top, left = margin.left, bottomMargin = margin.bottom;
    const bool separate = task.FanMode() != 0 || task.DryPerChart();
    const double pageWidth = pixel(images.RollWidth());

    std::vector<LayoutJob> jobs;
    LayoutJob current;
    std::vector<PlacedImage> placed;
    QRectF last;
    bool topjob = true, topchart = true;
    uint64_t running = 0;

    // Pads the job's page to the shortest page and writes it.
    auto closeJob = [&]() {
        if (minLen > bottom(last)) {
            pjobAddSize_ = int(minLen - bottom(last));
            last.setHeight(last.height() + (minLen - bottom(last)));
        }
        current.pixelSize = QSizeF(pageWidth, bottom(last));
        const std::string page = folder + "/tmp" + std::to_string(jobs.size()) + ".pdf";
        if (!writeCompositePage(page, current.pixelSize, images.Resolution(), placed)) {
            return false;
        }
        jobs.push_back(std::move(current));
        current = {};
        placed.clear();
        return true;
    };

    for (size_t i = 0; i < paths.size(); ++i) {
        const std::optional<QSizeF> size = tiffPixelSize(paths[i]);
        if (!size) {
            return false;
        }
        if (i > 0) {
            const QRectF tentative = makeChartRect(*size, last, topjob, topchart);
            if (separate || bottom(tentative) > maxLen) {
                if (!closeJob()) {
                    return false;
                }
                last = QRectF();
                const QRectF probe = makeChartRect(*size, QRectF(), false, false);
                if (bottom(probe) + double(running) > maxLen) {
                    jobs.back().cutAfter = true;
                    topchart = true;
                    running = 0;
                }
                topjob = false;
            }
        }
        const QRectF c = makeChartRect(*size, last, topjob, topchart);
        running += uint64_t(bottom(c));
        const cdlMChartStruct info = chart.chartInfoStruct(uint32_t(i));
        current.chartPositions.emplace_back(info.patchAreaX + c.x() - left,
                                            info.patchAreaY + c.y() - top);
        current.posBarPositions.emplace_back(info.barX + c.x() - left, info.barY + c.y() - top);
        placed.push_back({c, paths[i]});
        last = c;
        const bool lastChart = i + 1 == paths.size();
        last.setHeight(last.height() + (lastChart && task.PrintLabel() ? 2 * gap - top : gap));
        topchart = false;
    }
    // The label's block stays blank on the page: the label is its own job.
    double labelBlock = 0;
    if (task.PrintLabel()) {
        labelBlock = top + bottomMargin + (label.height - label.additional) + (gap - bottomMargin);
        last.setHeight(last.height() + labelBlock);
    }
    pjobAddSize_ = 0;
    if (!closeJob()) {
        return false;
    }
    lastChartRect_ = last;
    lastChartRect_.setHeight(last.height() - labelBlock);

    QSizeF labelSize;
    uint32_t labelOffset = images.LjobOffsetY();
    if (label.width > 0) {
        labelSize = QSizeF(label.width, label.height + top + bottomMargin);
        labelOffset = uint32_t(std::max(0.0, std::trunc(bottom(lastChartRect_)) - top));
    }
    storeLayout(jobs, labelSize);
    images.setLjobOffsetY(labelOffset);
    return true;
}

} // namespace orv::wizmora
