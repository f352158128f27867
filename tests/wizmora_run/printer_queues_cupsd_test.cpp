// The maker's print queues as the private scheduler lists them: a queue of
// the stand-in driver is found with its names and device URI, a queue of
// another maker on the same scheduler is not.
#include "run_printer_data.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stand-in driver's PPD with its placeholders filled and, when given,
// another make-and-model name.
std::string writePpd(const std::string& dir, const std::string& name,
                     const std::string& nickName = {}) {
    std::string text = readText(CAPTURE_PPD);
    text.replace(text.find("@FILTER@"), 8, "orvane-capture");
    text.replace(text.find("@CAPTURE_FOLDER@"), 16, dir);
    if (!nickName.empty()) {
        const size_t at = text.find("*NickName: \"");
        const size_t end = text.find('\n', at);
        text.replace(at, end - at, "*NickName: \"" + nickName + "\"");
    }
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

TEST(PrinterQueues, TheMakersLocalQueueIsListedWithItsNames) {
    ORV_REQUIRE_SERVICE("cupsd");
    const std::string server = std::getenv("CUPS_SERVER");
    const std::string dir = orv::test::makeTempDir("queues");
    const std::string tag = std::to_string(getpid());
    const std::string makers = "orvane_lmx_" + tag;
    const std::string other = "other_laser_" + tag;
    std::string log;
    ASSERT_EQ(orv::test::runProgram({"lpadmin", "-h", server, "-p", makers, "-E", "-v",
                                     "file:///dev/null", "-D", "Big Roll", "-P",
                                     writePpd(dir, "makers.ppd")},
                                    &log),
              0)
        << log;
    ASSERT_EQ(
        orv::test::runProgram({"lpadmin", "-h", server, "-p", other, "-E", "-v", "file:///dev/null",
                               "-P", writePpd(dir, "other.ppd", "Other Laser 5 (CUPS)")},
                              &log),
        0)
        << log;

    const orv::wizmora::PrinterDataManager printers;
    EXPECT_EQ(printers.PrinterName(makers), "Big Roll");
    EXPECT_EQ(printers.DeviceURI(makers), "file:///dev/null");
    EXPECT_EQ(printers.PrinterLongName(makers), "Orvane Lmx Capture");
    EXPECT_EQ(printers.PrinterParamKeyName(makers), "Lmx Capture");
    EXPECT_EQ(printers.PrinterNameForMainUI(makers), "Lmx Capture (" + makers + ")");
    EXPECT_FALSE(printers.PrinterName(other));
    EXPECT_FALSE(printers.PrinterName("no_such_queue"));

    orv::test::runProgram({"lpadmin", "-h", server, "-x", makers}, &log);
    orv::test::runProgram({"lpadmin", "-h", server, "-x", other}, &log);
}

} // namespace
