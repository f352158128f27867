// The chart object: one chart CGATS file turned into chart page images by
// the colour data plug-in, with the plug-in's per-page chart records kept
// for the layout and the measurement jobs, and the preview-size question
// answered without writing images.
#pragma once

#include "lmxcdl.h"

#include <QSizeF>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::wizmora {

class ChartCreateManager {
public:
    // Null when the plug-in gives no chart instance (not bound).
    static std::unique_ptr<ChartCreateManager> create();
    ~ChartCreateManager();
    ChartCreateManager(const ChartCreateManager&) = delete;
    ChartCreateManager& operator=(const ChartCreateManager&) = delete;

    // Reads the chart file, writes one TIFF per page as `outBase` + page +
    // ".tif" (the folder of `outBase` is emptied first) and keeps the pages'
    // records in pixels. `area` takes the chart's patch count.
    bool makeTiffFromCGATSFile(const std::string& cgatsPath, const std::string& outBase,
                               cdlPAreaStruct* area, bool hasPosBar);
    // Hands the paper area and the patch colours of a chart dictionary
    // ({"COLORSPACE", "DataArray"}) to the plug-in; 0 or the plug-in's code,
    // 206 without a dictionary or for a colour space other than RGB and CMYK.
    LMXCDL_RESULT setChartSetting(const std::optional<QVariantMap>& dict, cdlPAreaStruct* area);
    // The paper width and height (0.1 mm) that give, at the area's own
    // resolution, the first page's 300-dpi arrangement; empty when the
    // search finds none.
    QSizeF calcPreviewChartSize(cdlPAreaStruct area, const std::string& cgatsPath, bool hasPosBar);
    // The preview search moves one side by 0.1 mm per round; no chart needs
    // more rounds than this, so a plug-in that never settles cannot hold it.
    static constexpr int kMaxPreviewSearchRounds = 100000;

    // The page heights (0.1 mm) of the layout of `area` into the layout
    // data's chart-height table, for the print length without images; the
    // table stays as it was when the plug-in refuses. The path is not read.
    void calcPrintChartHeights(const cdlPAreaStruct& area, const std::string& cgatsPath,
                               bool hasPosBar) const;
    // The rows of every page of the layout of `area`; empty when the plug-in
    // refuses.
    std::vector<uint32_t> HNumArray(const cdlPAreaStruct& area, bool hasPosBar) const;

    uint32_t patchCount() const { return patchCount_; }
    // Pages made last.
    uint32_t dataCount() const { return dataCount_; }
    // The record of page `index`; a zero record past the pages made.
    cdlMChartStruct chartInfoStruct(uint32_t index) const;

    // Empties `folder` by removing and recreating it (with missing parents).
    static bool creanUpWriteFolder(const std::string& folder);

private:
    explicit ChartCreateManager(LMXCDL_MChart instance) : chartInstance_(instance) {}
    // The page records of the layout of `area` in 0.1 mm; nothing on a
    // plug-in failure.
    std::optional<std::vector<cdlMChartStruct>> layoutRecords(const cdlPAreaStruct& area,
                                                              bool hasPosBar) const;
    // Columns and rows of the first page for `area`; nothing on a plug-in failure.
    std::optional<std::pair<uint32_t, uint32_t>> firstPageGrid(const cdlPAreaStruct& area,
                                                               bool hasPosBar) const;

    LMXCDL_MChart chartInstance_;
    bool chartCreated_ = false;
    std::vector<cdlMChartStruct> chartInfo_;
    uint32_t dataCount_ = 0;
    uint32_t patchCount_ = 0;
};

} // namespace orv::wizmora
