// The job builder's rules: print types, drying, chart numbering over jobs,
// per-job marks, label names, and the P job loop over a scripted print seam.
#include "job_plan.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orv::jobs;

namespace {

TEST(JobPlan, PrintTypeAndResolutionTables) {
    // Indexed by print type id; ids 0, 3 and 5 share type 4.
    const int types[] = {4, 1, 3, 4, 2, 4};
    for (uint16_t id = 0; id < 6; ++id)
        EXPECT_EQ(hrmpIdPrintType(id), types[id]) << id;
    // Ids 0 to 3 have a resolution. Any other id tried here, including a negative one, gives 0
    // instead of reading past a table.
    const uint16_t dpi[] = {150, 300, 600, 1200, 0};
    for (int id = 0; id < 5; ++id)
        EXPECT_EQ(sjobResolution(id), dpi[id]) << id;
    EXPECT_EQ(sjobResolution(-1), 0);
}

TEST(JobPlan, DryingCases) {
    struct Case {
        bool apply;
        uint32_t total;
        uint16_t fanTime;
        uint32_t sentTotal;
    };
    // With the limit applied the fan may not outlast the total: 30 is cut to 20 when the total is
    // 20 and stays 30 when it is 40. Without it the fan time is left alone and the total is sent
    // as 0.
    for (Case c : {Case{true, 20, 20, 20}, Case{true, 40, 30, 40}, Case{false, 20, 30, 0}}) {
        DryingValues v;
        v.fanTime = 30;
        v.totalDryTime = c.total;
        v.applyFanMaxTime = c.apply;
        v.naturalDryTime = 7;
        const VOLQLib_DryInfo_t info = dryInfo(v);
        EXPECT_EQ(info.fanTime, c.fanTime);
        EXPECT_EQ(info.totalDryTime, c.sentTotal);
        EXPECT_EQ(info.naturalDryTime, 7u);
    }
}

TEST(JobPlan, ChartsNumberOnAcrossJobsWithinTheRecords) {
    const auto jobs = chartsOfJobs({2, 2, 2}, 6);
    ASSERT_TRUE(jobs.has_value());
    ASSERT_EQ(jobs->size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // "first" is an index from 0 into the records, while the numbers printed on the charts
        // start at 1.
        EXPECT_EQ((*jobs)[i].first, 2 * i); // records 1-2, 3-4, 5-6
        EXPECT_EQ((*jobs)[i].count, 2u);
    }
    EXPECT_FALSE(chartsOfJobs({2, 2, 3}, 6).has_value()); // layout larger than the records
    // The 1000 records would be enough; 256 charts are too many for a single job.
    EXPECT_FALSE(chartsOfJobs({256}, 1000).has_value());
    // An empty layout is valid and is not reported as an error.
    EXPECT_TRUE(chartsOfJobs({}, 0).has_value());
}

TEST(JobPlan, OnlyTheLastSJobCarriesTheLabel) {
    for (uint32_t i = 0; i < 3; ++i) {
        const SJobMarks m = sjobMarks(i, 3, true, 1234, 1, false);
        // The last job of three gets type 2 and those before it type 3, so a job has to know the
        // total as well as its own index.
        EXPECT_EQ(m.colorimetryJobType, i == 2 ? 2 : 3);
        EXPECT_EQ(m.labelOffset, i == 2 ? 1234u : 0u);
        // Cut type 1 gives mode 1 here, where the third argument is true. The table below passes
        // false and gets mode 2 for the same type.
        EXPECT_EQ(m.cutMode, 1);
    }
    // Indexed by cut type. Types 1 and 3 have modes of their own, and the others tried fall back
    // to 1.
    const int cuts[] = {1, 2, 1, 3, 1};
    for (int cutType = 0; cutType < 5; ++cutType)
        EXPECT_EQ(sjobMarks(1, 2, false, 0, cutType, false).cutMode, cuts[cutType]) << cutType;
    // Cut type 3 becomes mode 2 here instead of the 3 in the table: this is the first job of two,
    // and the last argument is true.
    EXPECT_EQ(sjobMarks(0, 2, false, 0, 3, true).cutMode, 2);
    EXPECT_EQ(sjobLanguage("zh_CN"), 1);
    EXPECT_EQ(sjobLanguage("Korean"), 2);
    // A language without a code of its own gets 0.
    EXPECT_EQ(sjobLanguage("German"), 0);
}

TEST(JobPlan, LabelNamesAndCutCode) {
    EXPECT_EQ(labelNameBytes("Lmx L Job", "English"),
              (std::vector<uint8_t>{'L', 'm', 'x', ' ', 'L', ' ', 'J', 'o', 'b'}));
    // For Korean each character becomes two bytes, high byte first, even when the text is plain
    // ASCII; for English the bytes pass through unchanged.
    const auto wide = labelNameBytes("Lmx", "Korean");
    EXPECT_EQ(wide, (std::vector<uint8_t>{0, 'L', 0, 'm', 0, 'x'}));
    // Not the identity: 1 and 2 change places and 3 stays.
    EXPECT_EQ(labelCutCode(3), 3);
    EXPECT_EQ(labelCutCode(2), 1);
    EXPECT_EQ(labelCutCode(1), 2);
}

TEST(JobPlan, PJobLoopCopiesEachCaptureAndDeletesIt) {
    const std::string dir = orv::test::makeTempDir("pjobs");
    const std::string pjobs = dir + "/printjob";
    // The loop asks this for the path and hands the same path to both steps, so the scripted print
    // writes exactly where the loop will look.
    auto capture = [&](uint32_t i) {
        return dir + "/QVCA9PJob" + std::to_string(i) + "_sendData.dat";
    };
    std::vector<std::string> log;
    bool running = true;
    PJobSteps steps;
    steps.print = [&](uint32_t i, const std::string& path) {
        log.push_back("print " + std::to_string(i));
        std::ofstream(path) << "job " << i;
        return true;
    };
    steps.remove = [&](uint32_t i, const std::string& path) {
        log.push_back("delete " + std::to_string(i));
        fs::remove(path);
        return true;
    };
    steps.proceeds = [&] { return running; };
    ASSERT_TRUE(runPJobs(2, capture, pjobs, steps));
    // Each capture is deleted before the next print starts, so there is one in the folder at a
    // time.
    EXPECT_EQ(log, (std::vector<std::string>{"print 0", "delete 0", "print 1", "delete 1"}));
    // The text "job 1" has 5 bytes; the copy was made before the delete step removed the capture.
    EXPECT_EQ(fs::file_size(pjobs + "/pjob1.prn"), 5u);

    // A stop after the first print ends with success and copies nothing.
    fs::remove_all(pjobs);
    log.clear();
    // This print writes no file. The call can succeed only if the loop asks whether the run goes
    // on before it looks for the capture.
    steps.print = [&](uint32_t i, const std::string&) {
        log.push_back("print " + std::to_string(i));
        running = false;
        return true;
    };
    EXPECT_TRUE(runPJobs(3, capture, pjobs, steps));
    EXPECT_EQ(log, std::vector<std::string>{"print 0"});
    EXPECT_FALSE(fs::exists(pjobs + "/pjob0.prn"));

    // A failed print, or a capture that never appeared, is a failure.
    running = true;
    steps.print = [](uint32_t, const std::string&) { return false; };
    EXPECT_FALSE(runPJobs(1, capture, pjobs, steps));
    // The step reports success but leaves no file behind, which must still count as a failure.
    steps.print = [](uint32_t, const std::string&) { return true; };
    EXPECT_FALSE(runPJobs(1, capture, pjobs, steps));
}

TEST(JobPlan, CaptureCopyTakesOnlyTheDriversRegularFile) {
    // Planted in the capture folder by someone else: each must be refused
    // and leave the copy's target untouched by the capture's content.
    struct Case {
        const char* name;
        // Receives the path to create and a file outside the capture folder that a link can point
        // to.
        std::function<void(const std::string& capture, const std::string& elsewhere)> plant;
        bool copied;
    };
    const Case cases[] = {
        {"the driver's file",
         [](const std::string& c, const std::string&) { std::ofstream(c) << "job"; }, true},
        {"a link to another file",
         [](const std::string& c, const std::string& e) { fs::create_symlink(e, c); }, false},
        {"a link to the folder",
         [](const std::string& c, const std::string& e) {
             fs::create_directory_symlink(fs::path(e).parent_path(), c);
         },
         false},
        {"a folder", [](const std::string& c, const std::string&) { fs::create_directory(c); },
         false},
        {"a fifo", [](const std::string& c, const std::string&) { mkfifo(c.c_str(), 0644); },
         false},
        {"nothing", [](const std::string&, const std::string&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so nothing planted earlier is in the way.
        const std::string dir = orv::test::makeTempDir("capture");
        fs::create_directory(dir + "/VOLQ");
        const std::string elsewhere = dir + "/secret";
        std::ofstream(elsewhere) << "not a job";
        const std::string capture = dir + "/VOLQ/QVCA1PJob0_sendData.dat";
        c.plant(capture, elsewhere);
        const std::string copy = dir + "/pjob0.prn";
        // The fifo has no writer, so an ordinary blocking open for reading would wait forever. The
        // file type has to be settled without such an open.
        EXPECT_EQ(copyCapture(capture, copy), c.copied);
        // The 3 bytes are "job". In the refused cases an empty target may exist, but one with
        // content means that something was copied.
        if (c.copied)
            EXPECT_EQ(fs::file_size(copy), 3u);
        else
            EXPECT_FALSE(fs::exists(copy) && fs::file_size(copy) > 0);
    }
}

TEST(JobPlan, CaptureOfAnotherOwnerIsRefused) {
    // An ordinary user may not give files away, so without root the chown below would fail and the
    // test would say nothing about copyCapture.
    if (!orv::test::runningAsRoot())
        GTEST_SKIP() << "giving a file to another user needs root";
    const std::string dir = orv::test::makeTempDir("owner");
    const std::string capture = dir + "/QVCA1PJob0_sendData.dat";
    std::ofstream(capture) << "job";
    ASSERT_EQ(chown(capture.c_str(), 65534, 65534), 0);
    // The file now belongs to another user while its folder still belongs to the one running the
    // test.
    EXPECT_FALSE(copyCapture(capture, dir + "/pjob0.prn"));
    // The same file is taken once the folder belongs to its owner too.
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    // The file itself has not changed since the refusal, so the owner is judged against that of
    // the folder, not just against the user running the process.
    EXPECT_TRUE(copyCapture(capture, dir + "/pjob0.prn"));
}

} // namespace
