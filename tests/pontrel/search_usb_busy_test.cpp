// A USB printer registered with the device service by some process: the
// printer search leaves USB out and says so.

#include "linkora_test_support.h"
#include "search_sim.h"

#include <gtest/gtest.h>

using namespace pontrel;
using namespace pontrel::test;

TEST(SearchUSB, InUseIsSkippedAndReported) {
    auto dvk = DVKController::create();
    ASSERT_TRUE(dvk);
    EXPECT_TRUE(dvk->canUSBSearch());

    // Another holder of a USB printer, through the shared device table.
    linkora::test::HeldUSBPrinter usb("Lmx Model A", "usb://Orvane/Lmx%20Model%20A?serial=1");
    ASSERT_TRUE(usb.held());
    EXPECT_FALSE(dvk->canUSBSearch());

    const auto list = supportList({"Lmx Model A"});
    for (int32_t range : {kSearchKindUSB}) {
        PrinterSearch search;
        uint8_t skip = 0;
        printerSearchSettings().queueSource = [](std::vector<PrintQueue>* out) {
            out->clear();
            return true;
        };
        auto bytes =
            search.search(request(range, list, false, orv::test::loopbackAddress(9)), *dvk, &skip);
        EXPECT_EQ(describeAll(bytes), std::vector<std::string>{}) << range;
        EXPECT_EQ(skip, 1) << range;
    }
    printerSearchSettings() = PrinterSearchSettings{};
}
