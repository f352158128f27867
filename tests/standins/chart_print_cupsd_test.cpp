// A chart PDF printed through a private scheduler onto a queue of the
// stand-in driver: the capture file appears complete when the job completes,
// the delete job removes it, and a scheduler that cannot be reached never
// reads as a completed job.
#include "cups_operator.h"
#include "defaults/df_local_folders.h"
#include "fsutil/fs_file.h"
#include "jobDecode.h"
#include "job_plan.h"
#include "standin_queue.h"
#include "test_support.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readText(const std::string& path) {
    std::vector<uint8_t> bytes;
    orv::fsutil::readFile(path, &bytes, size_t{64} << 20);
    return std::string(bytes.begin(), bytes.end());
}

// A one-page composite chart stand-in: patches of three colours.
std::string makeChartPdf(const std::string& dir) {
    const std::string path = dir + "/composite.pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 144, 72);
    cairo_t* cr = cairo_create(surface);
    const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
        cairo_rectangle(cr, 8 + 40 * i, 8, 32, 32);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return path;
}

TEST(ChartPrintThroughCups, CaptureAppearsAndIsDeletedAgain) {
    ORV_REQUIRE_SERVICE("cupsd");
    const std::string tag = std::to_string(getpid());
    const orv::test::StandinQueue queue("orvane_capture_" + tag);
    ASSERT_TRUE(queue.ok()) << queue.error();
    const std::string folder = queue.captureFolder();
    const std::string work = orv::test::makeTempDir("print");
    const std::string pdf = makeChartPdf(work);
    auto cups = orv::jobs::makeLibCupsSeam();
    orv::jobs::CupsOperator printer(*cups, queue.name(), [] { return true; });
    orv::jobs::ChartPrintSettings settings;
    settings.resolutionId = 0; // 150 dpi keeps the job small
    settings.widthPoints = 144;
    settings.heightPoints = 72;
    settings.capturePath =
        orv::jobs::captureFilePath(orv::defaults::localCachesFolder() + "/Orvane/..", getpid(), 0);
    settings.loginName = orv::jobs::currentLoginName();
    settings.preferredLanguage = "English";
    // A path that reaches the folder only through ".." is refused.
    EXPECT_FALSE(printer.executeCupsPrint(pdf, "Lmx P Job 0", settings));
    EXPECT_GT(printer.lastJobId(), 0);

    // The wizard's own form: the caches folder, then "Orvane/VOLQ".
    settings.capturePath =
        orv::jobs::captureFilePath(orv::defaults::localCachesFolder(), getpid(), 0);
    const std::string capture = folder + "/QVCA" + tag + "PJob0_sendData.dat";
    ASSERT_TRUE(printer.executeCupsPrint(pdf, "Lmx P Job 0", settings))
        << readText(std::string(std::getenv("ORVANE_CUPSD_DIR")) + "/log/error_log");
    const std::string bytes = readText(capture);
    orv::sim::jobs::DecodedJob job;
    std::string error;
    ASSERT_TRUE(orv::sim::jobs::decodeJob(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), &job, &error))
        << error;
    EXPECT_TRUE(job.packets.ended);
    ASSERT_EQ(job.volq.images.size(), 1u);
    EXPECT_EQ(job.volq.images[0].resolutionX, 150);
    // The printer will list the job under its CUPS title.
    ASSERT_TRUE(job.packets.jobName());
    EXPECT_EQ(job.packets.jobName()->utf8, "Lmx P Job 0");
    // The capture is the filter user's, in that user's folder: the wizard
    // takes it.
    EXPECT_TRUE(orv::jobs::copyCapture(capture, work + "/pjob0.prn"));
    EXPECT_EQ(fs::file_size(work + "/pjob0.prn"), bytes.size());

    orv::jobs::CupsOperator remover(*cups, queue.name(), [] { return true; });
    EXPECT_TRUE(remover.deleteCupsFile(pdf, "Lmx P Job 0", settings.capturePath));
    EXPECT_FALSE(fs::exists(capture));
}

TEST(ChartPrintThroughCups, UnreachableSchedulerIsNotACompletedJob) {
    // Nothing listens on port 1: every listing fails, so the watch must fail
    // rather than read the missing job as completed.
    cupsSetServer("127.0.0.1:1");
    auto cups = orv::jobs::makeLibCupsSeam();
    orv::jobs::CupsOperator printer(*cups, "nowhere", nullptr);
    EXPECT_FALSE(printer.watchCupsJob("nowhere", 12345));
    cupsSetServer(nullptr);
}

} // namespace
