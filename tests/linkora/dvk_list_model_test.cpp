// The "PWL_LPR" printer list asks each printer found for its model through
// an administration session opened by the bridge.

#include "DVKLibrary.h"
#include "dvk_address.h"
#include "dvk_printer_list.h"
#include "dvk_stub_core.h"
#include "lpr_echo_search.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

DVKLPRSearchParameters typedAddress(const std::string& dotted) {
    DVKLPRSearchParameters p{300, 1, {}};
    in_addr a{};
    inet_pton(AF_INET, dotted.c_str(), &a);
    uint32_t n = ntohl(a.s_addr);
    for (int i = 0; i < 4; ++i) {
        p.address[i] = uint8_t(n >> (24 - 8 * i));
    }
    return p;
}

TEST(PrinterListModels, TwoSimulatedPrintersEachByItsAddress) {
    dvktest::installStubCore(); // answers "ComponentModel" behind the bridge
    std::vector<std::unique_ptr<printersim::SimPrinter>> sims;
    const std::string addresses[] = {orv::test::loopbackAddress(2), orv::test::loopbackAddress(3)};
    for (const auto& a : addresses) {
        printersim::PrinterConfig c;
        c.address = a;
        sims.push_back(std::make_unique<printersim::SimPrinter>(c));
        std::string err;
        ASSERT_TRUE(sims.back()->start(&err)) << err;
    }
    dvk::PrinterListEnvironment env = dvk::printerListEnvironment();
    ASSERT_TRUE(env.modelQuery);
    env.lprSearch = [](const DVKLPRSearchParameters* p, orv::pl::Array* records) {
        dvk::EchoSearchTiming fast;
        fast.confirmTimeoutMs = 300;
        return dvk::SearchLPRPrinterAddressList(p, records, fast);
    };
    DVKSearchKeyList* keys = nullptr;
    ASSERT_EQ(DVK_SearchKeyListCreate(&keys), 0);
    DVK_SearchKeyListAppend(keys, "StubModel");
    for (const auto& a : addresses) {
        SCOPED_TRACE(a);
        auto p = typedAddress(a);
        DVKPrinterList* list = nullptr;
        ASSERT_EQ(dvk::createPrinterList("PWL_LPR", &p, keys, &list, env), 0);
        ASSERT_EQ(DVK_PrinterListGetCount(list), 1u);
        char name[256] = {};
        CLibPrinterAddress* address = nullptr;
        ASSERT_EQ(DVK_PrinterListGetAddress(list, 0, name, &address), 0);
        EXPECT_EQ(std::string(name), "StubModel (" + a + ")");
        EXPECT_NE(address->deviceURI()->find(a), std::string::npos);
        DVK_PrinterAddressDispose(address);
        DVK_PrinterListDispose(list);
    }
    DVK_SearchKeyListDispose(keys);
    EXPECT_EQ(dvktest::stubPrinter().openSessions, 0);
}

} // namespace
