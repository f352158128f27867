// A chart PDF printed through a private scheduler onto a queue of the
// stand-in driver: the capture file appears complete when the job completes,
// the delete job removes it, and a scheduler that cannot be reached never
// reads as a completed job.
#include "cups_operator.h"
#include "fsutil/fs_file.h"
#include "jobDecode.h"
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
    const std::string server = std::getenv("CUPS_SERVER");
    const std::string cupsdDir = std::getenv("ORVANE_CUPSD_DIR");
    const std::string serverBin = std::getenv("ORVANE_CUPS_SERVERBIN");
    const std::string tag = std::to_string(getpid());
    const std::string queue = "orvane_capture_" + tag;

    // The driver, its capture folder (owned by the filter user, not
    // writable by anyone else) and its PPD.
    const std::string filterName = "orvane-capture-" + tag;
    const std::string filter = serverBin + "/filter/" + filterName;
    fs::copy_file(CAPTURE_FILTER, filter, fs::copy_options::overwrite_existing);
    ASSERT_EQ(chmod(filter.c_str(), 0755), 0);
    const std::string folder = cupsdDir + "/capture-" + tag;
    fs::create_directories(folder);
    const passwd* lp = getpwnam("lp");
    ASSERT_NE(lp, nullptr);
    ASSERT_EQ(chown(folder.c_str(), lp->pw_uid, lp->pw_gid), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::string ppdText = readText(CAPTURE_PPD);
    ppdText.replace(ppdText.find("@FILTER@"), 8, filterName);
    ppdText.replace(ppdText.find("@CAPTURE_FOLDER@"), 16, folder);
    const std::string work = orv::test::makeTempDir("print");
    const std::string ppd = work + "/capture.ppd";
    std::ofstream(ppd) << ppdText;
    std::string log;
    ASSERT_EQ(
        orv::test::runProgram({"lpadmin", "-h", server, "-p", queue, "-E", "-v", "file:///dev/null",
                               "-P", ppd, "-o", "printer-error-policy=abort-job"},
                              &log),
        0)
        << log;

    const std::string pdf = makeChartPdf(work);
    auto cups = orv::jobs::makeLibCupsSeam();
    orv::jobs::CupsOperator printer(*cups, queue, [] { return true; });
    orv::jobs::ChartPrintSettings settings;
    settings.resolutionId = 0; // 150 dpi keeps the job small
    settings.widthPoints = 144;
    settings.heightPoints = 72;
    settings.capturePath =
        orv::jobs::captureFilePath(cupsdDir + "/capture-" + tag + "/..", getpid(), 0);
    settings.loginName = orv::jobs::currentLoginName();
    settings.preferredLanguage = "English";
    // The wizard's caches-folder form: a path the driver must refuse when it
    // does not name its own folder.
    EXPECT_FALSE(printer.executeCupsPrint(pdf, "Lmx P Job 0", settings));
    EXPECT_GT(printer.lastJobId(), 0);

    settings.capturePath = "/" + folder + "/QVCA" + tag + "PJob0_sendData.dat";
    const std::string capture = folder + "/QVCA" + tag + "PJob0_sendData.dat";
    ASSERT_TRUE(printer.executeCupsPrint(pdf, "Lmx P Job 0", settings))
        << readText(cupsdDir + "/log/error_log");
    const std::string bytes = readText(capture);
    orv::sim::jobs::DecodedJob job;
    std::string error;
    ASSERT_TRUE(orv::sim::jobs::decodeJob(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), &job, &error))
        << error;
    EXPECT_TRUE(job.packets.ended);
    ASSERT_EQ(job.volq.images.size(), 1u);
    EXPECT_EQ(job.volq.images[0].resolutionX, 150);

    orv::jobs::CupsOperator remover(*cups, queue, [] { return true; });
    EXPECT_TRUE(remover.deleteCupsFile(pdf, "Lmx P Job 0", settings.capturePath));
    EXPECT_FALSE(fs::exists(capture));

    EXPECT_EQ(orv::test::runProgram({"lpadmin", "-h", server, "-x", queue}, &log), 0) << log;
    fs::remove(filter);
    fs::remove_all(folder);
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
