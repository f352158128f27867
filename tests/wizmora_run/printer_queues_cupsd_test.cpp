// The maker's print queues as the private scheduler lists them: a queue of
// the stand-in driver is found with its names and device URI, a queue of
// another maker on the same scheduler is not.
#include "run_printer_data.h"
#include "standin_queue.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(PrinterQueues, TheMakersLocalQueueIsListedWithItsNames) {
    ORV_REQUIRE_SERVICE("cupsd");
    const std::string tag = std::to_string(getpid());
    orv::test::StandinQueueOptions makersOptions;
    makersOptions.description = "Big Roll";
    const orv::test::StandinQueue makers("orvane_lmx_" + tag, makersOptions);
    ASSERT_TRUE(makers.ok()) << makers.error();
    orv::test::StandinQueueOptions otherOptions;
    otherOptions.nickName = "Other Laser 5 (CUPS)";
    const orv::test::StandinQueue other("other_laser_" + tag, otherOptions);
    ASSERT_TRUE(other.ok()) << other.error();

    const orv::wizmora::PrinterDataManager printers;
    EXPECT_EQ(printers.PrinterName(makers.name()), "Big Roll");
    EXPECT_EQ(printers.DeviceURI(makers.name()), "file:///dev/null");
    EXPECT_EQ(printers.PrinterLongName(makers.name()), "Orvane Lmx Capture");
    EXPECT_EQ(printers.PrinterParamKeyName(makers.name()), "Lmx Capture");
    EXPECT_EQ(printers.PrinterNameForMainUI(makers.name()), "Lmx Capture (" + makers.name() + ")");
    EXPECT_FALSE(printers.PrinterName(other.name()));
    EXPECT_FALSE(printers.PrinterName("no_such_queue"));
}

} // namespace
