// The roll-job layout through ImageManager at 300 dpi on a 150 mm roll: the
// composed pages and the tables stored for the job builders, the print
// length against the composed page, the cut question, the preview's
// rectangles, and the label's sizes and files.
#include "ac_cdl_loader.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "run_label_image.h"
#include "run_path_string.h"
#include "test_support.h"

#include <QGuiApplication>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace orv::wizmora;

namespace {

// Holds the one QGuiApplication that the label drawing and image code run under, from before the
// first test until after the last.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt reads the platform name while the application object is built, so it has to be set
        // first; offscreen needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must outlast SetUp and are static.
        static int argc = 1;
        static char name[] = "roll_layout_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// The initializer runs before main, which registers the environment in time for RUN_ALL_TESTS.
// GoogleTest owns the object and deletes it, so nothing here may.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Every character 10 pixels wide and 20 high, whatever the fonts.
QSizeF fixedMeasure(const QString& text, uint32_t) {
    return QSizeF(10.0 * text.size(), 20);
}

// A blank RGB chart image of `height` rows.
void writeChartImage(const std::string& path, uint32_t width, uint32_t height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The whole image is one strip, and the scanlines are written in order from the top.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // One white row, three bytes a pixel, serves for every line of the image.
    std::vector<uint8_t> row(size_t(width) * 3, 255);
    for (uint32_t y = 0; y < height; ++y) {
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

// The chart height in 0.1 mm whose pixels at 300 dpi, rounded up, are `px`.
uint16_t tenthMmOf(uint32_t px) {
    // Rounding down can lose more than a pixel, as 0.1 mm is about 1.18 pixels: 8000 gives 6773
    // and comes back as 8000, but 301 gives 254 and comes back as 300. Heights used in the tests
    // must survive the round trip, which charts() asserts.
    return uint16_t(std::floor(double(px) * 254.0 / 300.0));
}

// Runs each test on a newly created chart manager with the colour data plug-in loaded. The two
// data managers are shared by the whole process, so SetUp resets them before it stores the common
// 150 mm roll at 300 dpi; a test then changes only what it is about.
class RollLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_TEST_BRISOL));
        chart = ChartCreateManager::create();
        ASSERT_TRUE(chart);
        labelImageCreater::setTextMeasure(fixedMeasure);
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.initializeMember();
        // A new folder for each test keeps files of an earlier test from satisfying an existence
        // check.
        task.setCurrentWorkDirectory(orv::test::makeTempDir("roll"));
        task.setSavePaper(true);
        ImageDataManager& images = ImageDataManager::sharedDataManager();
        images.initializeMember();
        images.setRollWidth(1500);
        images.setChartHeight(600);
        images.setResolution(300);
        // This limit is in pixels, unlike the roll width and chart height above, which are in 0.1
        // mm.
        images.setMaxJobHeight(18661);
        images.setPatchHeight(110);
    }
    void TearDown() override {
        // The measuring function is held outside the fixture, so it is cleared here and does not
        // reach tests of other suites.
        labelImageCreater::setTextMeasure({});
        chart.reset();
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    }
    // Chart images of the given heights in the run's chart folder, and the
    // same heights in the chart-height table.
    void charts(const std::vector<uint32_t>& heights) {
        ASSERT_TRUE(ChartCreateManager::creanUpWriteFolder(PathString::chartDirectory()));
        std::vector<uint16_t> table;
        for (size_t i = 0; i < heights.size(); ++i) {
            // Pages are numbered from 0 behind the prefix tmp, the same prefix makeRealChart hands
            // to the plug-in.
            writeChartImage(PathString::chartDirectory() + "/tmp" + std::to_string(i) + ".tif", 800,
                            heights[i]);
            table.push_back(tenthMmOf(heights[i]));
            ASSERT_EQ(ImageManager::ceilPixel(table.back()), heights[i]);
        }
        // The count and the height table must describe the same pages as the files just written;
        // the count is narrowed to 8 bits, so at most 255 charts can be given.
        ImageDataManager::sharedDataManager().setChartCount(uint8_t(heights.size()));
        ImageDataManager::sharedDataManager().setBaseChartHeights(table);
    }
    // Chart pages of `patches` RGB patches made by the plug-in on a 60 mm
    // chart height.
    bool makeRealChart(int patches) {
        const std::string chartFile = orv::test::makeTempDir("chartfile") + "/chart.txt";
        std::ofstream f(chartFile);
        f << "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
             "NUMBER_OF_SETS "
          << patches << "\nBEGIN_DATA\n";
        for (int i = 0; i < patches; ++i) {
            f << i + 1 << " " << i % 256 << " 100 200\n";
        }
        f << "END_DATA\n";
        // Closing flushes the text; the plug-in opens the file by its path and would otherwise
        // find it incomplete.
        f.close();
        cdlPAreaStruct area{0, 898, 600, 300, 116, 110, 8, 4, 45};
        return chart->makeTiffFromCGATSFile(chartFile, PathString::chartDirectory() + "/tmp", &area,
                                            true);
    }
    std::unique_ptr<ChartCreateManager> chart;
};

TEST_F(RollLayout, PagesAndTablesOfTheWalk) {
    const struct {
        const char* name;
        bool dryPerChart;
        std::vector<uint32_t> heights;
        std::vector<double> pageHeights;
        // Worked from a top margin of 1182 and a gap of 60 pixels. Two charts of 8000 on one page:
        // the second starts at 1182 + 8000 + 120 = 9302 and the page ends at 9302 + 8000 + 60 =
        // 17362, within the limit of 18661. Charts of 8000 and 9400 would need 18762, so they are
        // parted; the second page is then 60 + 9400 + 60 = 9520.
        std::vector<std::vector<double>> chartY; // per job
        std::vector<bool> cuts;
    } cases[] = {
        {"one chart: one job, one gap below it", false, {3000}, {4242}, {{1182}}, {false}},
        {"drying per chart with paper saving: later jobs start one gap down",
         true,
         {3000, 3000},
         {4242, 3120},
         {{1182}, {60}},
         {false, false}},
        {"a break without a cut",
         false,
         {8000, 9400},
         {9242, 9520},
         {{1182}, {60}},
         {false, false}},
        {"a break with a cut: the next job starts at the top margin",
         false,
         {8000, 8000, 8000},
         {17362, 9242},
         {{1182, 9302}, {1182}},
         {true, false}},
    };
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskDataManager::sharedDataManager().setDryPerChart(c.dryPerChart);
        charts(c.heights);
        ImageManager composer("");
        images.setColorConvertionErrored(true); // from an earlier composition
        ASSERT_TRUE(composer.printImage(*chart));
        EXPECT_FALSE(images.ColorConvertionErrored());
        ASSERT_EQ(images.JobCount(), c.pageHeights.size());
        for (size_t j = 0; j < c.pageHeights.size(); ++j) {
            SCOPED_TRACE(j);
            // The page is as wide as the roll: 1500 x 300 / 254 = 1771.65, cut to 1771.
            EXPECT_EQ(images.JobPixelSize(int32_t(j)), QSizeF(1771, c.pageHeights[j]));
            EXPECT_EQ(images.JobCutFlag(int32_t(j)), c.cuts[j]);
            ASSERT_EQ(images.ChartCountOfJob(int32_t(j)), c.chartY[j].size());
            for (size_t k = 0; k < c.chartY[j].size(); ++k) {
                EXPECT_EQ(images.ChartPosition(int32_t(j), int32_t(k)),
                          QPointF(355, c.chartY[j][k]));
            }
            EXPECT_TRUE(fs::exists(PathString::compositeFileDirectoryForPrint() + "/tmp" +
                                   std::to_string(j) + ".pdf"));
        }
        EXPECT_TRUE(images.JobPixelSize(images.JobCount()).isEmpty()) << "no label job";
        // The chart object has made no pages in this test, so the count has to come from the
        // stored chart data, and it must agree with what was composed.
        EXPECT_EQ(composer.printJobCount(*chart), c.pageHeights.size());
    }
}

TEST_F(RollLayout, PrintLengthIsTheComposedPageAndTheLabelJobFollows) {
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // Margins of 4.2 and 3.0 mm: 49 and 35 pixels.
    images.setPrinterMargin(PrinterMargin{42, 0, 0, 30});
    const struct {
        const char* name;
        bool label;
        uint32_t minimumPaper; // 0.1 mm
    } cases[] = {
        {"no label", false, 0},
        {"no label, padded to the shortest page", false, 600},
        {"label", true, 0},
        {"label, padded to the shortest page", true, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        task.setPrintLabel(c.label);
        // The setter takes 0.1 mm, so 600 in the table becomes 6000, which is 600 mm or 7086
        // pixels. That is longer than the 4242 of the bare page, so the padding shows.
        images.setMinimumPaperHeight(c.minimumPaper * 10);
        charts({3000});
        ImageManager composer("");
        uint32_t additional = 0;
        // The size is asked before composing, and additional receives the part of the label's
        // height that the block on the chart page leaves out.
        const QSizeF label = composer.labelImageSize(&additional);
        ASSERT_TRUE(composer.printImage(*chart));
        ASSERT_EQ(images.JobCount(), 1);
        const double page = images.JobPixelSize(0).height();
        EXPECT_EQ(composer.printJobHeight(*chart), uint32_t(page));
        const double minLen = ImageManager::pixel(c.minimumPaper * 10);
        if (!c.label) {
            // Without padding this is 4242; with it, 7086.
            EXPECT_EQ(page, std::max(minLen, 1182.0 + 3000 + 60));
            EXPECT_TRUE(label.isEmpty());
            continue;
        }
        // After the chart: 2 x gap - top margin, then the label's block.
        const double chartEnd = 1182 + 3000 + 120 - 49;
        // The block is both margins, the label without its additional part, and what the gap of 60
        // exceeds the bottom margin of 35 by, which is 25.
        const double block = 49 + 35 + (label.height() - additional) + (60 - 35);
        EXPECT_EQ(page, std::max(minLen, chartEnd + block));
        // The last chart's rect keeps the page's padding but not the label's block.
        EXPECT_EQ(composer.lastRect().bottom(), page - block);
        if (minLen == 0) {
            EXPECT_EQ(composer.lastRect().bottom(), chartEnd);
        }
        // The label job sits in the slot after the last chart job and is not part of JobCount().
        // Its page takes the full label height, with nothing taken off for additional.
        EXPECT_EQ(images.JobPixelSize(1), QSizeF(1771, label.height() + 49 + 35));
        EXPECT_EQ(images.JobPointSize(1), ImageManager::pointSize(images.JobPixelSize(1)));
        // The offset is where the label's block begins, less the top margin: 4253 - 49 = 4204 when
        // the page is not padded.
        EXPECT_EQ(images.LjobOffsetY(), uint32_t(page - block) - 49);
        EXPECT_EQ(composer.LjobOffsetCorrectSize(), 60 - 35);
    }
}

TEST_F(RollLayout, PreviewBreaksOnlyForFanDrying) {
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // The preview takes its sizes from the chart records of real pages.
    ASSERT_TRUE(makeRealChart(60));
    // The checks below read the second rectangle, so one page would not do.
    ASSERT_GE(chart->dataCount(), 2u);
    const double h0 = chart->chartInfoStruct(0).imageHeight;
    // Pages are padded to 200 mm (2362 pixels), so a page break shows.
    images.setMinimumPaperHeight(2000);
    const double minLen = 2362;
    // Holds only while the first chart is under 1120 pixels high; a taller one would fill the page
    // by itself and the padding could not be told apart.
    ASSERT_GT(minLen, 1182 + h0 + 60);

    const struct {
        const char* name;
        uint8_t fan;
        bool dryPerChart;
    } cases[] = {
        {"one job: the second chart one gap below the first", 0, false},
        {"drying per chart alone does not part them on screen", 0, true},
        {"fan drying starts a page per chart", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        task.setFanMode(c.fan);
        task.setDryPerChart(c.dryPerChart);
        images.setChartCount(uint8_t(chart->dataCount()));
        // Starts as a non-empty rectangle so that the check for an empty one proves the call has
        // reset it.
        QRectF label(1, 1, 1, 1);
        QSizeF total;
        const auto rects = ImageManager("").previewImageRects(*chart, &label, &total);
        ASSERT_TRUE(rects);
        ASSERT_EQ(rects->size(), chart->dataCount());
        EXPECT_EQ(rects->at(0), QRectF(355, 1182, chart->chartInfoStruct(0).imageWidth, h0));
        EXPECT_EQ(label, QRectF()) << "no label";
        EXPECT_EQ(total.width(), 1771);
        if (c.fan) {
            // Each page is padded to the shortest page; the next starts a gap down.
            EXPECT_EQ(rects->at(1).y(), minLen + 60);
            EXPECT_EQ(total.height(), minLen * double(rects->size()));
        } else {
            // Two gaps part the charts on one page, one below the first and one above the second,
            // as in the composed pages.
            EXPECT_EQ(rects->at(1).y(), 1182 + h0 + 60 + 60);
            EXPECT_EQ(total.height(), std::max(minLen, rects->back().bottom() + 60));
        }
    }
    // One chart more than the chart object has: both queries must then refuse, rather than ask for
    // a page that is not there.
    images.setChartCount(uint8_t(chart->dataCount() + 1));
    EXPECT_FALSE(ImageManager("").previewImageRects(*chart, nullptr, nullptr))
        << "images and chart object disagree";
    EXPECT_FALSE(ImageManager("").isNeedCutInTask(*chart));
}

TEST_F(RollLayout, CutQuestionWalksTheChartHeights) {
    ASSERT_TRUE(makeRealChart(150));
    const size_t pages = chart->dataCount();
    // The cases fill up to three entries of a table that has one entry a page, so fewer pages
    // would write past its end.
    ASSERT_GE(pages, 3u);
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    const struct {
        const char* name;
        std::vector<uint32_t> heights; // pixels; the rest of the pages 0
        size_t chartCount;             // of the layout data
        bool cut;
    } cases[] = {
        {"charts that fit one job", {3000, 3000, 3000}, pages, false},
        {"a break the paper run can take", {8000, 9400}, pages, false},
        {"a break that needs a cut", {8000, 8000, 8000}, pages, true},
        {"chart images and chart object disagree", {8000, 8000, 8000}, pages + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> table(pages, 0);
        for (size_t i = 0; i < c.heights.size(); ++i) {
            table[i] = tenthMmOf(c.heights[i]);
        }
        // The cut question is answered from this table: the real pages are far shorter than 8000
        // pixels, yet the third case must ask for a cut. The fourth has the same heights and still
        // gives false, because the counts differ.
        images.setBaseChartHeights(table);
        images.setChartCount(uint8_t(c.chartCount));
        EXPECT_EQ(ImageManager("").isNeedCutInTask(*chart), c.cut);
    }
}

TEST_F(RollLayout, LayoutQueriesWithoutImages) {
    ASSERT_TRUE(makeRealChart(150));
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    cdlPAreaStruct area{150, 898, 600, 300, 116, 110, 8, 4, 45};
    // Two stale entries, fewer than the pages made, so the count below shows that the table was
    // replaced and not kept or appended to.
    images.setBaseChartHeights({1, 2});
    chart->calcPrintChartHeights(area, "", true);
    ASSERT_EQ(images.BaseChartHeightCount(), chart->dataCount());
    const std::vector<uint32_t> rows = chart->HNumArray(area, true);
    ASSERT_EQ(rows.size(), chart->dataCount());
    for (uint32_t i = 0; i < chart->dataCount(); ++i) {
        SCOPED_TRACE(i);
        const cdlMChartStruct page = chart->chartInfoStruct(i);
        // The height went through whole units of 0.1 mm, each about 1.18 pixels, and was rounded
        // up again, so it cannot be expected to match exactly.
        EXPECT_EQ(rows[i], page.rows);
        // The same page in 0.1 mm, within a pixel of the image's height.
        EXPECT_NEAR(ImageManager::ceilPixel(images.BaseChartHeight(int32_t(i))), page.imageHeight,
                    2.0);
    }
    // A layout the plug-in refuses changes nothing and has no rows.
    cdlPAreaStruct refused = area;
    refused.resolution = 0;
    chart->calcPrintChartHeights(refused, "", true);
    // The table filled by the accepted layout must survive the refused one.
    EXPECT_EQ(images.BaseChartHeightCount(), chart->dataCount());
    EXPECT_TRUE(chart->HNumArray(refused, true).empty());
}

TEST_F(RollLayout, PreviewLabelSitsBelowTheChartsOnItsOwnFile) {
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    images.setPrinterMargin(PrinterMargin{42, 50, 50, 30});
    task.setPrintLabel(true);
    // With no charts the count agrees with the empty chart object, so the call succeeds and places
    // the label alone.
    images.setChartCount(0);
    // No chart images are written in this test, so the folder has to be made by hand.
    ASSERT_TRUE(PathString::createDirectory(PathString::chartDirectory()));
    QRectF label;
    QSizeF total;
    const auto rects = ImageManager("").previewImageRects(*chart, &label, &total);
    ASSERT_TRUE(rects);
    EXPECT_TRUE(rects->empty());
    EXPECT_TRUE(fs::exists(PathString::ljobPreveiwFile()));
    // The preview label carries the page margins inside it: 59 + 2834 + 59.
    EXPECT_EQ(label.x(), 59);
    // The roll less both margins is narrower than the setting's 240 mm.
    EXPECT_EQ(label.width(), 59 + (1771 - 59 - 59) + 59);
    EXPECT_EQ(total.height(), label.bottom());
}

TEST_F(RollLayout, LabelSettingsAtTheResolution) {
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    const struct {
        uint16_t dpi;
        LabelMetrics metrics;
    } cases[] = {
        {300, {413, 66, 33, 3}}, {60, {82, 13, 6, 1}}, // the line converts to 0 and is raised to 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        images.setResolution(c.dpi);
        // Values are cut, not rounded: a section of 413 pixels at 300 dpi is 82.6 at 60 dpi and
        // becomes 82, and the font's 33 becomes 6. The line would vanish at 0, hence the floor of
        // 1.
        const LabelMetrics m = labelImageCreater::getLabelSettingParam();
        EXPECT_EQ(m.sectionWidth, c.metrics.sectionWidth);
        EXPECT_EQ(m.sectionHeight, c.metrics.sectionHeight);
        EXPECT_EQ(m.fontSize, c.metrics.fontSize);
        EXPECT_EQ(m.lineWidth, c.metrics.lineWidth);
    }
    // On a wide roll the label is the setting's 240 mm: six sections a row.
    images.setResolution(300);
    images.setRollWidth(6100);
    const labelImageCreater label = labelImageCreater::calcLabelJobSize(
        ImageManager("").labelWidth(), {0, 0, 0, 0}, LabelKind::Job);
    EXPECT_EQ(label.labelSize().width(), 2834);
    // 2834 / 413 is 6.86, and only whole sections count.
    EXPECT_EQ(label.layout().columns, 6u);
    EXPECT_TRUE(label.labelImage().isNull()) << "sizes only";
}

TEST_F(RollLayout, NoLabelWritesNothingAndHasNoSize) {
    TaskDataManager::sharedDataManager().setPrintLabel(false);
    const ImageManager composer("");
    ASSERT_TRUE(
        PathString::createDirectory(PathString::temporaryDirectoryAppendingPathComponent("")));
    // Preset to a value other than 0, so that the check below shows the call clears it even when
    // there is no label.
    uint32_t additional = 7;
    EXPECT_FALSE(composer.labelImage());
    EXPECT_EQ(composer.labelImageSize(), QSizeF());
    EXPECT_EQ(composer.labelImageSize(&additional), QSizeF());
    EXPECT_EQ(additional, 0u);
    EXPECT_EQ(composer.previewLabelImage(), QSizeF());
    EXPECT_FALSE(fs::exists(PathString::ljobImageFile()));
    EXPECT_FALSE(fs::exists(PathString::ljobPreveiwFile()));

    // With a label the bitmap is written whole.
    TaskDataManager::sharedDataManager().setPrintLabel(true);
    ASSERT_TRUE(composer.labelImage());
    const QImage bmp(QString::fromStdString(PathString::ljobImageFile()), "BMP");
    // SetUp leaves the printer margins unset here, so the whole roll width of 1771 is printable.
    EXPECT_EQ(bmp.width(), 1771 - 0) << "the printable roll is narrower than the setting";
    EXPECT_EQ(QSizeF(1771, bmp.height()), composer.labelImageSize());
    // Stored as the label job reads it: rows top to bottom, 24 bits a pixel.
    std::ifstream in(PathString::ljobImageFile(), std::ios::binary);
    // A BMP file opens with a 14-byte file header and a 40-byte information header, 54 bytes
    // together.
    char header[54] = {};
    ASSERT_TRUE(in.read(header, sizeof header));
    int32_t height = 0;
    std::memcpy(&height, header + 22, 4);
    // The signed height at offset 22 is negative when the rows run from top to bottom, while
    // QImage reports it as positive.
    EXPECT_EQ(height, -bmp.height());
    // The bits per pixel stand at offset 28, low byte first, so one byte is enough for 24.
    EXPECT_EQ(uint8_t(header[28]), 24);
}

} // namespace
