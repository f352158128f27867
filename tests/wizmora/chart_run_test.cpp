// The chart step of a run against the real colour data plug-in of this
// build: chart images from a CGATS file, the composite pages of the roll
// jobs (rendered back to check sizes and patch colours), the preview
// resolution search, and the measurement jobs from the kept chart object.
// glib before Qt: Qt's "signals" keyword clashes with glib's headers.
#include <cairo.h>
#include <poppler.h>

#include "ac_cdl_loader.h"
#include "cups_operator.h"
#include "job_operator.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "run_path_string.h"
#include "run_pdf_page.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace orv::wizmora;

namespace {

const std::string kBrisol = ORVANE_TEST_BRISOL;

// A chart file of `n` patches with the given colour fields, patch i's
// values from `values(i)`.
template <class Values>
std::string writeChart(const std::string& path, const std::string& fields, int n, Values values) {
    std::ofstream f(path);
    f << "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID " << fields << "\nEND_DATA_FORMAT\nNUMBER_OF_SETS "
      << n << "\nBEGIN_DATA\n";
    for (int i = 0; i < n; ++i) {
        f << i + 1 << " " << values(i) << "\n";
    }
    f << "END_DATA\n";
    return path;
}

// Patch i is (i * 5 % 256, 255 - i, 40).
std::string writeRgbChart(const std::string& dir, int n) {
    return writeChart(dir + "/chart.txt", "RGB_R RGB_G RGB_B", n, [](int i) {
        return std::to_string(i * 5 % 256) + " " + std::to_string(255 - i) + " 40";
    });
}

std::string writeCmykChart(const std::string& dir, int n) {
    return writeChart(dir + "/cmyk.txt", "CMYK_C CMYK_M CMYK_Y CMYK_K", n, [](int i) {
        return std::to_string(i % 100) + " 20 30 " + std::to_string(i * 3 % 100);
    });
}

// A rendered PDF page: its size in points and its pixels at 72 dpi.
struct Rendered {
    double width = 0, height = 0;
    cairo_surface_t* image = nullptr;
    ~Rendered() {
        if (image) {
            cairo_surface_destroy(image);
        }
    }
    // The colour at (x, y) in points from the top left.
    std::array<int, 3> rgb(double x, double y) const {
        const uint8_t* p = cairo_image_surface_get_data(image) +
                           int(y) * cairo_image_surface_get_stride(image) + int(x) * 4;
        const uint32_t v = *reinterpret_cast<const uint32_t*>(p);
        return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
    }
};

std::unique_ptr<Rendered> render(const std::string& pdf) {
    GError* error = nullptr;
    const std::string uri = "file://" + pdf;
    PopplerDocument* doc = poppler_document_new_from_file(uri.c_str(), nullptr, &error);
    if (!doc) {
        g_clear_error(&error);
        return nullptr;
    }
    auto out = std::make_unique<Rendered>();
    PopplerPage* page = poppler_document_get_page(doc, 0);
    poppler_page_get_size(page, &out->width, &out->height);
    out->image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::ceil(out->width)),
                                            int(std::ceil(out->height)));
    cairo_t* cr = cairo_create(out->image);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    poppler_page_render_for_printing(page, cr);
    cairo_destroy(cr);
    cairo_surface_flush(out->image);
    g_object_unref(page);
    g_object_unref(doc);
    return out;
}

// A run on a 150 mm roll at 300 dpi in its own work folder, no margins.
struct ChartRun : ::testing::Test {
    std::string work;
    std::unique_ptr<orv::jobs::CupsSeam> cups = orv::jobs::makeLibCupsSeam();

    void SetUp() override {
        ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(kBrisol));
        chart = ChartCreateManager::create();
        ASSERT_TRUE(chart);
        work = orv::test::makeTempDir("work");
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.initializeMember();
        ImageDataManager::sharedDataManager().initializeMember();
        StatusDataManager::sharedDataManager().initializeMember();
        StatusDataManager::sharedDataManager().setStartProceeding(); // the run is under way
        task.setCurrentWorkDirectory(work);
        task.setPatchType(0);
        task.setSavePaper(false);
        task.setFanMode(0);
        task.setDryPerChart(false);
        task.setPrintLabel(false);
        ImageDataManager& images = ImageDataManager::sharedDataManager();
        images.setRollWidth(1500);
        images.setChartHeight(600);
        images.setResolution(300);
        images.setMaxJobHeight(18661);
        images.setMinimumPaperHeight(0);
        images.setPrinterMargin(PrinterMargin{});
    }
    void TearDown() override {
        chart.reset(); // its instance goes back to the plug-in before unbinding
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    }

    orv::jobs::JobOperator builder() {
        return orv::jobs::JobOperator(*cups, orv::jobs::runFoldersOfWorkFolder(), "English");
    }

    std::unique_ptr<ChartCreateManager> chart;
    std::optional<orv::jobs::JobOperator> jobs;
    // The run's chart step for `chartFile` into the run's chart folder.
    bool makeCharts(const std::string& chartFile, bool isPrint) {
        if (!jobs) {
            jobs.emplace(builder());
        }
        return jobs->makeChartTiffFromCGATS(chartFile, PathString::chartDirectory(), "tmp", isPrint,
                                            chart.get());
    }
};

TEST_F(ChartRun, PrintMakesChartImagesAndOneCompositePagePerJob) {
    const std::string chartFile = writeRgbChart(work, 60);
    TaskDataManager::sharedDataManager().setDryPerChart(true); // every chart its own job
    ASSERT_TRUE(makeCharts(chartFile, true));

    ImageDataManager& images = ImageDataManager::sharedDataManager();
    EXPECT_EQ(images.PatchWidth(), 116u);
    EXPECT_EQ(images.PatchHeight(), 110u);
    EXPECT_EQ(images.PatchCount(), 60u);
    const uint32_t pages = chart->dataCount();
    ASSERT_GE(pages, 2u) << "a 60 mm chart height holds fewer than 60 patches";
    EXPECT_EQ(images.ChartCount(), pages);
    ASSERT_EQ(images.JobCount(), pages);

    for (uint32_t j = 0; j < pages; ++j) {
        SCOPED_TRACE(j);
        const cdlMChartStruct info = chart->chartInfoStruct(j);
        EXPECT_EQ(info.resolution, 300u);
        EXPECT_TRUE(fs::exists(PathString::chartDirectory() + "/tmp" + std::to_string(j) + ".tif"));
        // The first job's chart sits at the normal top margin, later ones
        // (no save-paper) after a blank chart height; the page ends one gap
        // below the chart.
        const double y = j == 0 ? 1182 : std::floor(600.0f / 254.0f * 300.0f);
        const QSizeF size = images.JobPixelSize(int32_t(j));
        EXPECT_EQ(size.width(), std::floor(1500.0f / 254.0f * 300.0f));
        EXPECT_EQ(size.height(), y + info.imageHeight + 60);
        EXPECT_FALSE(images.JobCutFlag(int32_t(j)));
        EXPECT_EQ(images.ChartCountOfJob(int32_t(j)), 1);
        const QPointF at = images.ChartPosition(int32_t(j), 0);
        EXPECT_EQ(at, QPointF(info.patchAreaX + 355, info.patchAreaY + y));
        EXPECT_EQ(images.PosBarPosition(int32_t(j), 0), QPointF(info.barX + 355, info.barY + y));

        const auto page = render(PathString::compositeFileDirectoryForPrint() + "/tmp" +
                                 std::to_string(j) + ".pdf");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->width, std::ceil(size.width() / 300 * 72));
        EXPECT_EQ(page->height, std::ceil(size.height() / 300 * 72));
        const auto media = jobs->chartPrintSettings(j);
        EXPECT_EQ(QSizeF(media.widthPoints, media.heightPoints), QSizeF(page->width, page->height))
            << "the print's media size is the page's";
        // The first patch of the page, sampled in its middle, keeps its
        // colour exactly: the page carries the chart image losslessly. The
        // patch area begins with a side bar half a patch wide.
        const int first = int(j * chart->chartInfoStruct(0).rows * info.columns);
        const double px = (at.x() + info.patchWidth) * 72 / 300;
        const double py = (at.y() + info.patchHeight / 2.0) * 72 / 300;
        const std::array<int, 3> want{first * 5 % 256, 255 - first, 40};
        EXPECT_EQ(page->rgb(px, py), want);
    }
    EXPECT_FALSE(fs::exists(PathString::compositeFileDirectoryForPrint() + "/_tmpPdf.pdf"));

    // The measurement jobs take their chart records from the kept chart.
    EXPECT_TRUE(jobs->createSJob());
    for (uint32_t j = 0; j < pages; ++j) {
        EXPECT_TRUE(fs::exists(PathString::sjobDirectory() + "/sjob" + std::to_string(j) + ".prn"));
    }
}

TEST_F(ChartRun, ChartsShareAJobUntilItIsFull) {
    const std::string chartFile = writeRgbChart(work, 60);
    ASSERT_TRUE(makeCharts(chartFile, true));
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    const uint32_t pages = chart->dataCount();
    ASSERT_EQ(images.JobCount(), 1);
    ASSERT_EQ(images.ChartCountOfJob(0), pages);
    // Without save-paper each later chart follows a blank chart height.
    double y = 1182;
    for (uint32_t c = 0; c < pages; ++c) {
        const cdlMChartStruct info = chart->chartInfoStruct(c);
        EXPECT_EQ(images.ChartPosition(0, int32_t(c)).y(), info.patchAreaY + y);
        y += info.imageHeight + 60 + std::floor(600.0f / 254.0f * 300.0f);
    }

    // A job limit just above the first chart breaks the run into one job per
    // chart; the running length passes it, so the paper is cut in between.
    images.setMaxJobHeight(uint32_t(1182 + chart->chartInfoStruct(0).imageHeight + 1));
    ImageManager composer("");
    ASSERT_TRUE(composer.printImage(*chart));
    ASSERT_EQ(images.JobCount(), pages);
    EXPECT_TRUE(images.JobCutFlag(0));
    EXPECT_FALSE(images.JobCutFlag(int32_t(pages - 1)));
}

TEST_F(ChartRun, FailuresLeaveNoPagesAndKeepTheLayout) {
    const std::string chartFile = writeRgbChart(work, 20);
    auto op = builder();
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    images.setJobCount(1);
    images.setJobPixelSizes({QSizeF(10, 10)});

    EXPECT_FALSE(op.makeChartTiffFromCGATS(work + "/missing.txt", PathString::chartDirectory(),
                                           "tmp", true, chart.get()));
    EXPECT_FALSE(
        op.makeChartTiffFromCGATS(chartFile, PathString::chartDirectory(), "tmp", true, nullptr));

    // Images written somewhere other than the run's chart folder cannot be
    // composed: the step answers NO although the images were made.
    const std::string elsewhere = work + "/elsewhere";
    EXPECT_FALSE(op.makeChartTiffFromCGATS(chartFile, elsewhere, "tmp", true, chart.get()));
    EXPECT_TRUE(fs::exists(elsewhere + "/tmp0.tif"));
    EXPECT_EQ(images.JobCount(), 1) << "the earlier layout stays";
    EXPECT_EQ(images.JobPixelSize(0), QSizeF(10, 10));

    // A chart dictionary of no known colour space makes no images.
    cdlPAreaStruct area{0, 898, 600, 300, 116, 110, 8, 4, 45};
    EXPECT_EQ(chart->setChartSetting(std::nullopt, &area), 206u);
    QVariantMap lab{{"COLORSPACE", "LAB"}, {"DataArray", QVariantList{QVariantMap{}}}};
    EXPECT_EQ(chart->setChartSetting(lab, &area), 206u);

    // A page whose image cannot be read is not written, nor its temporary file.
    const std::string target = work + "/page.pdf";
    std::ofstream(work + "/broken.tif") << "not an image";
    EXPECT_FALSE(writeCompositePage(target, QSizeF(100, 100), 300,
                                    {{QRectF(0, 0, 10, 10), work + "/broken.tif"}}));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(work + "/_tmpPdf.pdf"));
}

TEST_F(ChartRun, CmykChartsAreComposedToo) {
    const std::string chartFile = writeCmykChart(work, 30);
    ASSERT_TRUE(makeCharts(chartFile, true));
    EXPECT_GE(ImageDataManager::sharedDataManager().JobCount(), 1);
    EXPECT_TRUE(render(PathString::compositeFileDirectoryForPrint() + "/tmp0.pdf"));
}

TEST_F(ChartRun, PreviewKeepsThePrintArrangement) {
    const std::string chartFile = writeRgbChart(work, 60);
    ASSERT_TRUE(makeCharts(chartFile, false));
    const cdlMChartStruct at300 = chart->chartInfoStruct(0);
    EXPECT_FALSE(fs::exists(PathString::compositeFileDirectoryForPrint()))
        << "no pages for a preview";

    // At the preview resolution the search finds the area that keeps the
    // 300-dpi columns and rows of the first page.
    ImageDataManager::sharedDataManager().setResolution(60);
    ASSERT_TRUE(makeCharts(chartFile, false));
    const cdlMChartStruct preview = chart->chartInfoStruct(0);
    ASSERT_EQ(ImageDataManager::sharedDataManager().Resolution(), 60);
    EXPECT_EQ(preview.resolution, 60u);
    EXPECT_EQ(preview.columns, at300.columns);
    EXPECT_EQ(preview.rows, at300.rows);

    // At the print resolution itself the first try fits: the area comes back.
    cdlPAreaStruct area{0, 898, 600, 300, 116, 110, 8, 4, 45};
    EXPECT_EQ(chart->calcPreviewChartSize(area, chartFile, true), QSizeF(898, 600));
    EXPECT_TRUE(chart->calcPreviewChartSize(area, work + "/missing.txt", true).isEmpty());
}

TEST(CompositePage, PointSizesRoundUpWholePixels) {
    EXPECT_EQ(pagePointSize(QSizeF(4725, 9000), 300), QSizeF(1134, 2160));
    EXPECT_EQ(pagePointSize(QSizeF(4725, 9001), 300), QSizeF(1134, 2161));
    EXPECT_EQ(pagePointSize(QSizeF(4725.9, 9000.5), 300), QSizeF(1134, 2160));
    EXPECT_TRUE(pagePointSize(QSizeF(10, 10), 0).isEmpty());
}

TEST(LayoutUnits, ConversionsAndChartWidth) {
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    images.setResolution(300);
    EXPECT_EQ(ImageManager::pixel(3600), 4251.0f);
    EXPECT_EQ(ImageManager::pointSize(QSizeF(4725, 4252)), QSizeF(1134, 1021));
    images.setResolution(60);
    EXPECT_EQ(ImageManager::usePixcelValue(18661), 3732u);

    // The roll less the short margin on both sides, or the long one at the
    // back from the threshold on; never less than nothing.
    const std::pair<uint32_t, uint16_t> widths[] = {
        {1500, 898}, {5499, 4897}, {5500, 4329}, {6000, 4829}, {500, 0}};
    const ImageManager composer("");
    for (const auto& [roll, width] : widths) {
        images.setRollWidth(roll);
        EXPECT_EQ(composer.chartWidth(), width) << roll;
    }
}

TEST(ChartObject, NotMadeWithoutThePlugIn) {
    LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    EXPECT_FALSE(ChartCreateManager::create());
}

} // namespace
