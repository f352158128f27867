// The job builder over the run's task data: two chart jobs printed through a
// scripted CUPS seam that acts as the capture driver, then the label job.
#include "capture_job.h"
#include "fsutil/fs_file.h"
#include "jobDecode.h"
#include "job_operator.h"
#include "run_data_managers.h"
#include "test_support.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace orv::jobs;
using orv::wizmora::ImageDataManager;
using orv::wizmora::StatusDataManager;
using orv::wizmora::TaskDataManager;

namespace {

// A scheduler whose queue captures: a print writes a real capture job made
// from the PDF at the path option; a delete job removes it.
class CapturingCups final : public CupsSeam {
public:
    // Options of each call in order. Delete requests are recorded too, so the indexes count
    // scheduler calls and not charts.
    std::vector<std::map<std::string, std::string>> jobs;
    std::vector<std::string> titles;
    // Records the call first and acts on it afterwards, so a failed print is still in the lists. A
    // positive result is the job id, counted from 1; 0 means the print failed.
    int32_t printFile(const std::string&, const std::string& pdf, const std::string& title,
                      const CupsOptions& options) override {
        std::map<std::string, std::string> o(options.begin(), options.end());
        jobs.push_back(o);
        titles.push_back(title);
        // Printing and deleting come through the same call and are told apart by this option
        // alone.
        if (o.count("isQVCA_Delete")) {
            fs::remove(o["isQVCA_Delete_File"]);
        } else {
            // Normalised before it is split, so that a path with "." or doubled separators still
            // gives a proper folder and file name.
            const fs::path path = fs::path(o["QVCASavedPath"]).lexically_normal();
            orv::standin::CaptureSettings s;
            s.dpi = 150;
            // writeCapture answers with a text that is empty on success.
            if (!orv::standin::writeCapture(pdf, path.parent_path().string(),
                                            path.filename().string(), s)
                     .empty())
                return 0;
        }
        return static_cast<int32_t>(jobs.size());
    }
    // The listing is the same on each call and waitOneRound does nothing, so code that polls the
    // queue runs without delay.
    CupsJobListing jobState(const std::string&, int32_t) override { return {true, false, 0}; }
    bool cancelJob(const std::string&, int32_t) override { return true; }
    void waitOneRound() override {}
};

// A page of 72 by 36 points, one inch by half an inch, in a single colour.
void makePdf(const std::string& path) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 72, 36);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishing the surface writes the end of the PDF, so the file is complete before a job reads
    // it.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// A 4 x 2 top-down 24-bit bitmap, one dark pixel.
std::vector<uint8_t> tinyBmp() {
    std::vector<uint8_t> b(54 + 16 * 2, 0xFF);
    // Little-endian header fields: file size 86 = 54 + 32, width 4, and height FE FF FF FF, which
    // is -2. A negative height means the first row stored is the top one.
    const uint8_t head[] = {'B', 'M', 86, 0, 0, 0, 0, 0,    0,    0,    54,   0, 0, 0,  40,
                            0,   0,   0,  4, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0};
    std::copy(std::begin(head), std::end(head), b.begin());
    // The vector was filled with 0xFF, so the rest of the header has to be cleared; the
    // compression field among these bytes must be 0 for plain pixels.
    std::fill(b.begin() + 30, b.begin() + 54, 0);
    // Blue, green and red of the first pixel, which is the top left one.
    b[54] = b[55] = b[56] = 0;
    return b;
}

namespace {

// Every test starts from the state of a fresh wizard.
void resetRunState() {
    // The managers are shared by the whole process, so values from an earlier test would otherwise
    // remain. Call this before the setters, since it discards what they stored.
    TaskDataManager::sharedDataManager().initializeMember();
    ImageDataManager::sharedDataManager().initializeMember();
    StatusDataManager::sharedDataManager().initializeMember();
}

} // namespace

TEST(JobOperator, TwoChartJobsThenTheLabelJob) {
    const std::string dir = orv::test::makeTempDir("run");
    RunFolders folders;
    folders.compositeFolder = dir + "/Tmp/composite_print";
    folders.pjobFolder = dir + "/Tmp/printjob";
    folders.cachesFolder = dir + "/caches";
    folders.labelBitmap = dir + "/Tmp/labeljob.bmp";
    folders.ljobPath = dir + "/Tmp/ljob.prn";
    // The print job folder is not made here; the builder has to create it.
    fs::create_directories(folders.compositeFolder);
    fs::create_directories(folders.cachesFolder + "/Orvane/VOLQ");
    makePdf(folders.compositeFolder + "/tmp0.pdf");
    makePdf(folders.compositeFolder + "/tmp1.pdf");

    TaskDataManager& task = TaskDataManager::sharedDataManager();
    resetRunState();
    task.setPrinterId("lmx_queue");
    task.setResolutionID(3);
    task.setDatabitID(1);
    task.setPrintLabel(true);
    task.setCutType(2);
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    images.setResolution(300);
    images.setJobCount(2);
    // One entry more than the job count: two chart jobs of 600 x 300 pixels and a smaller one
    // after them.
    images.setJobPixelSizes({QSizeF(600, 300), QSizeF(600, 300), QSizeF(300, 150)});
    // Marks the run as going on. The job loop ends early when the run has stopped, as the job plan
    // test shows.
    StatusDataManager::sharedDataManager().setStartProceeding();

    CapturingCups cups;
    JobOperator op(cups, folders, "Korean");
    ASSERT_TRUE(op.createPJob());
    ASSERT_EQ(cups.jobs.size(), 4u); // print, delete, print, delete
    // Index 2 is the second chart, because the delete of the first sits between them. The titles
    // number from 0.
    EXPECT_EQ(cups.titles[2], "Lmx P Job 1");
    // Pixels at 300 dpi turned into points: 600 / 300 * 72 = 144 and 300 / 300 * 72 = 72.
    EXPECT_EQ(cups.jobs[0]["media"], "Custom.144.000000x72.000000");
    // The print resolution follows the resolution id, 3, and not the 300 dpi of the images.
    EXPECT_EQ(cups.jobs[0]["Resolution"], "1200x1200dpi");
    EXPECT_EQ(cups.jobs[0]["ColorModel"], "RGB48");
    // 51 is the Mac region code for Korea, from the language given to the operator.
    EXPECT_EQ(cups.jobs[0]["com.apple.print.PrintSettings.kRegionCode..n."], "51");
    // The delete must name the file the print before it wrote, or captures would pile up in the
    // caches folder.
    EXPECT_EQ(cups.jobs[1]["isQVCA_Delete_File"], cups.jobs[0]["QVCASavedPath"]);
    EXPECT_TRUE(fs::exists(folders.pjobFolder + "/pjob0.prn"));
    EXPECT_TRUE(fs::exists(folders.pjobFolder + "/pjob1.prn"));
    EXPECT_TRUE(fs::is_empty(folders.cachesFolder + "/Orvane/VOLQ"));
    EXPECT_FALSE(StatusDataManager::sharedDataManager().isPJob());

    const auto bmp = tinyBmp();
    // The temporary stream closes at the end of this statement, so the bitmap is on disk before
    // the label job reads it.
    std::ofstream(folders.labelBitmap, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    EXPECT_TRUE(op.createLJob());
    EXPECT_TRUE(fs::exists(folders.ljobPath));
    // The switch decides on its own: the bitmap and the earlier output are still there, yet the
    // call fails.
    task.setPrintLabel(false);
    EXPECT_FALSE(op.createLJob());
}

TEST(JobOperator, MeasurementJobsNumberChartsAcrossJobs) {
    const std::string dir = orv::test::makeTempDir("sjobs");
    RunFolders folders;
    folders.sjobFolder = dir + "/Tmp/scanjob";
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    resetRunState();
    task.setResolutionID(4);
    task.setPrintLabel(true);
    task.setLightSource(2);
    task.setOptimizeID(5);
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    images.setResolution(300);
    images.setLjobOffsetY(777);
    images.setJobCount(3);
    images.setJobPixelSizes(
        {QSizeF(600, 300), QSizeF(600, 300), QSizeF(600, 300), QSizeF(300, 150)});
    images.setChartCountOfJobs({2, 2, 2});
    // The fraction shows how positions are converted: 10.7 is read back as 10, cut off and not
    // rounded.
    const std::vector<QPointF> points = {QPointF(10.7, 20.2), QPointF(30, 40)};
    const std::vector<QPointF> bars = {QPointF(1, 2), QPointF(3, 4)};
    images.setChartPositions({points, points, points});
    images.setPosBarPositions({bars, bars, bars});
    StatusDataManager::sharedDataManager().setStartProceeding();

    std::vector<ChartInfo> charts(6);
    // A different count for each chart, so a record that lands in the wrong job is noticed.
    for (uint32_t k = 0; k < 6; ++k)
        charts[k].patchCount = 100 + k;
    CapturingCups cups;
    JobOperator op(cups, folders, "English");
    ASSERT_TRUE(op.createSJob(charts, 3, 9));
    for (uint32_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(orv::fsutil::readFile(folders.sjobFolder + "/sjob" + std::to_string(i) + ".prn",
                                          &bytes, 1 << 24));
        orv::sim::jobs::DecodedJob decoded;
        std::string error;
        ASSERT_TRUE(orv::sim::jobs::decodeJob(bytes.data(), bytes.size(), &decoded, &error))
            << error;
        // Must stop the test if the block is missing, because the next line dereferences it.
        ASSERT_TRUE(decoded.volq.measurement.has_value());
        const auto& block = *decoded.volq.measurement;
        ASSERT_EQ(block.charts.size(), 2u);
        // Numbers run on over the jobs: job 1 holds charts 3 and 4, and its second chart has the
        // count 100 + 3 = 103.
        EXPECT_EQ(block.charts[0].number, 2 * i + 1);
        EXPECT_EQ(block.charts[1].number, 2 * i + 2);
        EXPECT_EQ(block.charts[1].patchCount, 100 + 2 * i + 1);
        EXPECT_EQ(block.charts[0].x, 10u);
        // The light source set above is 2; the job carries it one higher.
        EXPECT_EQ(block.charts[0].lightSource, 3);
        // The offset belongs to the job the label goes with, the last of the three.
        EXPECT_EQ(block.labelOffset, i == 2 ? 777u : 0u);
        EXPECT_TRUE(fs::exists(folders.sjobFolder + "/sjob" + std::to_string(i) + ".prn.volq"));
    }
    // A layout with more charts than the chart object holds is refused.
    charts.pop_back();
    // The layout still asks for 2 + 2 + 2 = 6 charts and five records are left.
    EXPECT_FALSE(op.createSJob(charts, 3, 9));
}

} // namespace
