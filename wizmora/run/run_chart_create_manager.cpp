/*
 * Turns a chart CGATS file into page images through one plug-in chart instance, and answers layout
 * questions with the same instance without writing images. makeTiffFromCGATSFile reads the chart,
 * hands it over with setChartSetting, empties the output folder, creates the images and fetches
 * their records, stopping at the first failure. The height, row and preview-size questions go
 * through layoutRecords, which passes the paper area along with the call, so they leave the kept
 * page records alone. Layout questions work in 0.1 mm, the kept records in pixels.
 */
#include "run_chart_create_manager.h"

#include "ac_cdl_loader.h"
#include "ac_cgats_data_manager.h"
#include "run_data_managers.h"
#include "run_path_string.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orv::wizmora {

namespace {

constexpr LMXCDL_RESULT kBadChart = LMXCDL_CHART_BAD_ARGUMENT;

// Moves `side` one step so that `got` comes nearer to `want`; false when that
// turns back against the side's previous step or would go below 0.1 mm (a
// paper area of no length is no question to put to the plug-in).
bool stepToward(uint32_t got, uint32_t want, uint32_t* side, int* lastStep) {
    // A side that already matches stays put and keeps its last direction, so if a move of the
    // other side disturbs it later, it may still go on in that direction alone.
    if (got == want) {
        return true;
    }
    // With 9 rows got and 10 wanted the side grows by 1; with 11 got it shrinks by 1. A fresh side
    // has a last step of 0, which opposes neither direction.
    const int step = got < want ? 1 : -1;
    // The side is unsigned: shrinking from 1 would leave no length, and from 0 it would wrap to a
    // huge one.
    if (*lastStep == -step || (step < 0 && *side <= 1)) {
        return false;
    }
    *lastStep = step;
    *side += step;
    return true;
}

LMXCDL_PosBar barOf(bool hasPosBar) {
    return hasPosBar ? LMXCDL_POSBAR_BELOW : LMXCDL_POSBAR_NONE;
}

} // namespace

std::unique_ptr<ChartCreateManager> ChartCreateManager::create() {
    LMXCDL_MChart instance = LMXCDLWRAP_CreateMChartInstance();
    if (!instance) {
        return nullptr;
    }
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<ChartCreateManager>(new ChartCreateManager(instance));
}

ChartCreateManager::~ChartCreateManager() {
    LMXCDLWRAP_DeleteMChartInstance(chartInstance_);
}

cdlMChartStruct ChartCreateManager::chartInfoStruct(uint32_t index) const {
    return index < chartInfo_.size() ? chartInfo_[index] : cdlMChartStruct{};
}

LMXCDL_RESULT ChartCreateManager::setChartSetting(const std::optional<QVariantMap>& dict,
                                                  cdlPAreaStruct* area) {
    if (!dict || !area) {
        return kBadChart;
    }
    // A missing "DataArray" reads as an empty list, so the patch count becomes 0 rather than
    // keeping an older value.
    const QVariantList data = dict->value("DataArray").toList();
    patchCount_ = uint32_t(data.size());
    area->patchCount = patchCount_;
    // The plug-in gets the area with its patch count before the colours; the colour calls below
    // pass no area of their own.
    if (LMXCDL_RESULT rc = LMXCDLWRAP_SetMChartSetting(chartInstance_, *area); rc != LMXCDL_OK) {
        return rc;
    }
    const QString space = dict->value("COLORSPACE").toString();
    if (space == "RGB") {
        std::vector<cdlRGB> records(data.size());
        const size_t n = CGATSDataManager::arraytocimRGB(data, records.data(), records.size());
        return LMXCDLWRAP_SetMChartData_RGB(chartInstance_, records.data(), uint32_t(n));
    }
    if (space == "CMYK") {
        std::vector<cdlCMYK> records(data.size());
        const size_t n = CGATSDataManager::arraytocimCMYK(data, records.data(), records.size());
        return LMXCDLWRAP_SetMChartData_CMYK(chartInstance_, records.data(), uint32_t(n));
    }
    return kBadChart;
}

bool ChartCreateManager::makeTiffFromCGATSFile(const std::string& cgatsPath,
                                               const std::string& outBase, cdlPAreaStruct* area,
                                               bool hasPosBar) {
    // State is reset before the first check, so a call that fails early does not leave the
    // previous chart's pages on offer.
    chartCreated_ = false;
    patchCount_ = 0;
    // The records of images about to be replaced no longer describe any.
    chartInfo_.clear();
    dataCount_ = 0;
    if (outBase.empty() || !area) {
        return false;
    }
    auto cgats = CGATSDataManager::create();
    if (!cgats || cgats->readFile(QString::fromStdString(cgatsPath)) != LMXCDL_OK) {
        return false;
    }
    if (setChartSetting(cgats->dataDict(), area) != LMXCDL_OK) {
        return false;
    }
    // "out/chart" gives the folder "out"; a bare "chart" gives no folder, and nothing is emptied.
    // The clean-up waits until the chart has been read and accepted, so an unreadable chart file
    // does not cost the images already on disk.
    const std::string folder = std::filesystem::path(outBase).parent_path().string();
    if (!folder.empty() && !creanUpWriteFolder(folder)) {
        return false;
    }
    uint32_t pages = 0;
    if (LMXCDLWRAP_CreateTiff(chartInstance_, outBase.c_str(), &pages, barOf(hasPosBar)) !=
        LMXCDL_OK) {
        return false;
    }
    dataCount_ = pages;
    chartInfo_.assign(pages, cdlMChartStruct{});
    // A chart of zero pages counts as a failure, even though the plug-in reported success.
    if (pages > 0 && LMXCDLWRAP_GetMChartData(chartInstance_, chartInfo_.data(),
                                              LMXCDL_UNIT_PIXEL) == LMXCDL_OK) {
        chartCreated_ = true;
    }
    return chartCreated_;
}

std::optional<std::vector<cdlMChartStruct>>
ChartCreateManager::layoutRecords(const cdlPAreaStruct& area, bool hasPosBar) const {
    // The plug-in counts the pages first, then fills one record per page.
    uint32_t pages = 0;
    if (LMXCDLWRAP_CalcTiffInfo(chartInstance_, area, LMXCDL_UNIT_TENTH_MM, barOf(hasPosBar),
                                &pages, nullptr) != LMXCDL_OK) {
        return std::nullopt;
    }
    // Zero pages give an empty list, which is a success and differs from the nullopt of a plug-in
    // failure.
    std::vector<cdlMChartStruct> records(pages);
    if (pages > 0 &&
        LMXCDLWRAP_CalcTiffInfo(chartInstance_, area, LMXCDL_UNIT_TENTH_MM, barOf(hasPosBar),
                                &pages, records.data()) != LMXCDL_OK) {
        return std::nullopt;
    }
    // The second call may report another page count. Fewer pages cut the surplus records; more
    // cannot grow the list past what was allocated for the first count.
    records.resize(std::min<size_t>(pages, records.size()));
    return records;
}

std::optional<std::pair<uint32_t, uint32_t>>
ChartCreateManager::firstPageGrid(const cdlPAreaStruct& area, bool hasPosBar) const {
    const auto records = layoutRecords(area, hasPosBar);
    if (!records || records->empty()) {
        return std::nullopt;
    }
    return std::pair{records->front().columns, records->front().rows};
}

void ChartCreateManager::calcPrintChartHeights(const cdlPAreaStruct& area, const std::string&,
                                               bool hasPosBar) const {
    const auto records = layoutRecords(area, hasPosBar);
    if (!records) {
        return; // the heights of the last layout that worked stay
    }
    std::vector<uint16_t> heights;
    for (const cdlMChartStruct& r : *records) {
        // The table holds 16-bit heights. Clamping turns 70000 into 65535, where a plain cast
        // would wrap it to 4464.
        heights.push_back(uint16_t(std::min<uint32_t>(r.imageHeight, UINT16_MAX)));
    }
    ImageDataManager::sharedDataManager().setBaseChartHeights(std::move(heights));
}

std::vector<uint32_t> ChartCreateManager::HNumArray(const cdlPAreaStruct& area,
                                                    bool hasPosBar) const {
    std::vector<uint32_t> rows;
    if (const auto records = layoutRecords(area, hasPosBar)) {
        for (const cdlMChartStruct& r : *records) {
            rows.push_back(r.rows);
        }
    }
    return rows;
}

// Takes the area by value, so the search can change its sides without touching the caller's. The
// failure result is a default QSizeF, which is not a valid size.
QSizeF ChartCreateManager::calcPreviewChartSize(cdlPAreaStruct area, const std::string& cgatsPath,
                                                bool hasPosBar) {
    auto cgats = CGATSDataManager::create();
    if (!cgats || cgats->readFile(QString::fromStdString(cgatsPath)) != LMXCDL_OK) {
        return {};
    }
    const auto dict = cgats->dataDict();
    if (!dict) {
        return {};
    }
    // setChartSetting is not called here, so the patch count has to travel inside the area.
    area.patchCount = uint32_t(dict->value("DataArray").toList().size());
    cdlPAreaStruct at300 = area;
    at300.resolution = 300;
    const auto target = firstPageGrid(at300, hasPosBar);
    if (!target) {
        return {};
    }
    const auto [columns300, rows300] = *target;
    // Each side walks one way only; turning back means no size fits.
    int widthStep = 0, heightStep = 0;
    // A round moves each side by at most 0.1 mm. If the target is 20 columns by 30 rows and the
    // area gives 20 by 29, the height grows by one step and the width stays.
    for (int round = 0; round < kMaxPreviewSearchRounds; ++round) {
        const auto grid = firstPageGrid(area, hasPosBar);
        if (!grid) {
            return {};
        }
        const auto [columns, rows] = *grid;
        if (columns == columns300 && rows == rows300) {
            return QSizeF(area.width, area.height);
        }
        // Rows steer the height and columns the width.
        if (!stepToward(rows, rows300, &area.height, &heightStep) ||
            !stepToward(columns, columns300, &area.width, &widthStep)) {
            return {};
        }
    }
    return {};
}

bool ChartCreateManager::creanUpWriteFolder(const std::string& folder) {
    // The error_code form reports failure without throwing. A folder that does not exist is no
    // error, so it is simply created.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) {
        return false;
    }
    return PathString::createDirectory(folder);
}

} // namespace orv::wizmora
