// The private scheduler fixture: a test adds a queue with a filter of its
// own, prints to it, and the filter runs as lp with the job's options.
#include "test_support.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a missing output file shows up as a
// failed search in the caller.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The job's state once it has stopped changing, or 0 on time-out.
ipp_jstate_t waitForJobEnd(const std::string& queue, int jobId) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        cups_job_t* jobs = nullptr;
        // The listing covers the jobs of all users and includes finished ones; without those, a
        // completed job would drop out of the list before its state was read.
        int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
        // A failed listing returns -1 and a job not yet listed matches nothing. Both leave the
        // state at pending, so the loop simply polls again.
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        for (int i = 0; i < n; ++i) {
            if (jobs[i].id == jobId) {
                state = jobs[i].state;
            }
        }
        cupsFreeJobs(n, jobs);
        // A stopped job is final for tests: a failed filter leaves it so.
        if (state >= IPP_JSTATE_STOPPED) {
            // The states are ordered: pending 3, held 4 and processing 5 lie below stopped 6,
            // while canceled 7, aborted 8 and completed 9 lie above it.
            return state;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // No IPP job state has the value 0, so a time-out cannot equal the state a caller expects.
    return ipp_jstate_t(0);
}

} // namespace

TEST(CupsdFixture, QueueWithOwnFilterPrintsAsLpWithJobOptions) {
    ORV_REQUIRE_SERVICE("cupsd");
    const std::string server = std::getenv("CUPS_SERVER");
    // Checked before anything is written or any queue is added, so the test cannot change the
    // machine's own scheduler.
    ASSERT_EQ(server.rfind("127.0.0.1:", 0), 0u) << "not the private scheduler: " << server;
    const std::string cupsdDir = std::getenv("ORVANE_CUPSD_DIR");
    const std::string serverBin = std::getenv("ORVANE_CUPS_SERVERBIN");
    const std::string tag = std::to_string(getpid());
    const std::string queue = "orvane_smoke_" + tag;

    // A filter of the test's own in the scheduler's filter folder.
    const std::string filterName = "orvane-smoke-" + tag;
    const std::string filter = serverBin + "/filter/" + filterName;
    // What a filter writes to standard output becomes the print data. $5 holds the job's options,
    // and $6 the file name, which is absent when the data comes on standard input. The temporary
    // stream closes at the end of the statement, so the script is complete before it is run.
    std::ofstream(filter) << "#!/bin/sh\necho \"user=$(id -un)\"\necho \"options=$5\"\n"
                             "cat \"${6:-/dev/stdin}\"\n";
    // The scheduler runs the filter as lp, not as the owner of the file, so others need read and
    // execute permission.
    ASSERT_EQ(chmod(filter.c_str(), 0755), 0);
    std::string ppdText = readAll(SMOKE_PPD);
    // "@FILTER@" is 8 characters long. Were it missing from the PPD, find would return npos and
    // replace would throw, which fails the test.
    ppdText.replace(ppdText.find("@FILTER@"), 8, filterName);
    const std::string ppd = orv::test::makeTempDir("ppd") + "/smoke.ppd";
    std::ofstream(ppd) << ppdText;

    const std::string outDir = cupsdDir + "/output";
    fs::create_directories(outDir);
    const std::string out = outDir + "/" + queue + ".out";
    std::string log;
    ASSERT_EQ(
        orv::test::runProgram({"lpadmin", "-h", server, "-p", queue, "-E", "-v", "file://" + out,
                               "-P", ppd, "-o", "printer-error-policy=abort-job"},
                              &log),
        0)
        << log;

    const std::string pdf = orv::test::makeTempDir("job") + "/chart.pdf";
    std::ofstream(pdf) << "%PDF-1.4\n% smoke\n";
    cups_option_t* options = nullptr;
    const std::string capture = "smoke-" + tag;
    int count = cupsAddOption("orvane-capture", capture.c_str(), 0, &options);
    int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), pdf.c_str(), "smoke", count, options);
    // Freed before the assertion, which would otherwise leave the test with the options still
    // allocated.
    cupsFreeOptions(count, options);
    ASSERT_GT(job, 0) << cupsLastErrorString();

    // Waiting comes first because the output file is complete only when the job is.
    EXPECT_EQ(waitForJobEnd(queue, job), IPP_JSTATE_COMPLETED);
    std::string printed = readAll(out);
    EXPECT_NE(printed.find("user=lp\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("orvane-capture=smoke-" + tag), std::string::npos) << printed;
    EXPECT_NE(printed.find("%PDF-1.4\n% smoke\n"), std::string::npos) << printed;

    // The queue goes before its filter, so that no queue is left naming a program that is gone.
    EXPECT_EQ(orv::test::runProgram({"lpadmin", "-h", server, "-x", queue}, &log), 0) << log;
    fs::remove(filter);
}
