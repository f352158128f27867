// The printer search over the print queues of the private scheduler: queues
// whose make-and-model and device URI point at simulated printers.

#include "search_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace pontrel;
using namespace pontrel::test;

namespace {

// A file that cannot be opened gives an empty string. In writePpd the search for the nickname line
// then finds nothing, and replace() throws std::out_of_range.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A PPD naming `nickName` as the queue's make and model.
std::string writePpd(const std::string& nickName) {
    std::string text = readText(SMOKE_PPD);
    const std::string old = "*NickName: \"Smoke Test\"";
    text.replace(text.find(old), old.size(), "*NickName: \"" + nickName + "\"");
    // Removes the first "*cupsFilter2" line together with its newline, which is why 1 is added: a
    // line starting at 100 with its newline at 139 loses 40 characters.
    text.erase(text.find("*cupsFilter2"),
               text.find('\n', text.find("*cupsFilter2")) - text.find("*cupsFilter2") + 1);
    const std::string path = orv::test::makeTempDir("ppd") + "/queue.ppd";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before lpadmin reads it.
    std::ofstream(path) << text;
    return path;
}

class CupsQueues : public ::testing::Test {
protected:
    // Removes the queues recorded by addQueue, also when the test stopped early at a failed
    // assertion, so none are left on the scheduler.
    void TearDown() override {
        for (const auto& q : added_) {
            orv::test::runProgram({"lpadmin", "-h", server_, "-x", q});
        }
    }
    // A failed ASSERT leaves only this helper, not the calling test. The name is recorded after
    // lpadmin succeeds, so TearDown does not try to delete a queue that was never made.
    void addQueue(const std::string& name, const std::string& makeAndModel,
                  const std::string& uri) {
        std::string log;
        ASSERT_EQ(orv::test::runProgram({"lpadmin", "-h", server_, "-p", name, "-E", "-v", uri,
                                         "-P", writePpd(makeAndModel)},
                                        &log),
                  0)
            << log;
        added_.push_back(name);
    }
    // Passed to lpadmin as the -h argument, so the test must set it before its first addQueue
    // call.
    std::string server_;
    std::vector<std::string> added_;
};

} // namespace

TEST_F(CupsQueues, OnlyLocalMakersQueuesWithReachableSchemesAreFound) {
    ORV_REQUIRE_SERVICE("cupsd");
    server_ = std::getenv("CUPS_SERVER");
    ASSERT_TRUE(orv::test::ensureCupsBackend("lpd"));
    // The process id keeps names apart between runs sharing the scheduler, and the prefix later
    // picks this test's queues out of the result.
    const std::string tag = "psearch_" + std::to_string(getpid()) + "_";
    auto sim = startSearchPrinter(5, "Orvane Lmx Model A", "SN-0005", 0);
    const std::string address = orv::test::loopbackAddress(5);
    // Only this queue meets every condition. Each of the following ones breaks a single one: the
    // scheme (ipp, file), the maker, or the length of the make-and-model.
    addQueue(tag + "found", "Orvane Lmx Model A(CUPS)", "lpd://" + address + "/");
    addQueue(tag + "ipp", "Orvane Lmx Model A(CUPS)", "ipp://" + address + "/");
    addQueue(tag + "other_maker", "Other Lmx Model A(CUPS)", "lpd://" + address + "/");
    addQueue(tag + "short", "Orv", "lpd://" + address + "/");
    addQueue(tag + "file", "Orvane Lmx Model A(CUPS)", "file:///dev/null");

    auto dvk = DVKController::create();
    ASSERT_TRUE(dvk);
    dvk->setOpenRetryPause(std::chrono::milliseconds(10));
    printerSearchSettings().cupsTimeout = std::chrono::milliseconds(2000);
    const auto list = supportList({"Lmx Model A"});
    for (bool connect : {false, true}) {
        PrinterSearch search;
        // Starts at 9, a value the search is not expected to give, so the 0 checked below proves
        // that it was written.
        uint8_t skip = 9;
        auto found = describeAll(
            search.search(request(kSearchKindSystemInstalled, list, connect), *dvk, &skip));
        // Other tests may have queues of their own on this scheduler.
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const std::string& s) { return s.rfind(tag, 0) != 0; }),
                    found.end());
        // Without the connect flag the serial is empty and the unit is 0. With it, both come from
        // the simulated printer.
        const std::string serial = connect ? "SN-0005|1" : "|0";
        EXPECT_EQ(found, (std::vector<std::string>{tag + "found|lpd://" + address +
                                                   "/|System_Installed|Lmx Model A|" + serial}));
        EXPECT_EQ(skip, 0);
    }
    // The settings are shared by the tests in this process, so the changed timeout is put back to
    // its default.
    printerSearchSettings() = PrinterSearchSettings{};
}
