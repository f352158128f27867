// A USB printer registered with the device service by some process: the
// printer search leaves USB out and says so.

#include "CLibSharedInfo.h"
#include "dvk_address.h"
#include "dvk_storage.h"
#include "search_sim.h"

#include <gtest/gtest.h>

using namespace pontrel;
using namespace pontrel::test;

TEST(SearchUSB, InUseIsSkippedAndReported) {
    auto dvk = DVKController::create();
    ASSERT_TRUE(dvk);
    EXPECT_TRUE(dvk->canUSBSearch());

    // Another holder of a USB printer, through the shared device table.
    auto table = dvk::CLibSharedInfo::initWithGroupName(dvk::kDefaultGroupName);
    ASSERT_TRUE(table);
    CLibPrinterAddress* usb = CLibPrinterAddress::initWithConnectionType(
        dvk::kConnectionUSB, "Lmx Model A", std::string("usb://Orvane/Lmx%20Model%20A?serial=1"));
    ASSERT_EQ(table->lock(), dvk::kSharedOK);
    auto record = table->deviceInfoForPrinterAddress(usb);
    ASSERT_EQ(table->unlock(), dvk::kSharedOK);
    ASSERT_TRUE(record);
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
    ASSERT_EQ(table->lock(), dvk::kSharedOK);
    table->unregisterDevice(record.get());
    table->unlock();
    usb->release();
}
