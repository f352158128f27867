// The "PWL_LPR" printer list asks each printer found for its model through
// an administration session of the protocol core.

#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_printer_list.h"
#include "DVKLibrary/lpr_echo_search.h"
#include "linkora/DVKLibrary.h"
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

// The model comes from each simulated printer's own answer through the
// protocol core; a printer whose model no key names is left out.
TEST(PrinterListModels, SimulatedPrintersEachByItsAddress) {
    setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvkl").c_str(), 1);
    struct Printer {
        std::string address;
        std::string model;
        bool listed;
    } printers[] = {{orv::test::loopbackAddress(2), "Orvane Model A", true},
                    {orv::test::loopbackAddress(3), "Orvane Model B", true},
                    {orv::test::loopbackAddress(4), "Orvane Model C", false}};
    // Keeps the simulators running until the end of the test, because each must still answer when
    // its own address is searched further down.
    std::vector<std::unique_ptr<printersim::SimPrinter>> sims;
    for (const auto& p : printers) {
        printersim::PrinterConfig c;
        c.address = p.address;
        c.model.device.modelName = p.model;
        sims.push_back(std::make_unique<printersim::SimPrinter>(c));
        std::string err;
        ASSERT_TRUE(sims.back()->start(&err)) << err;
    }
    dvk::PrinterListEnvironment env = dvk::printerListEnvironment();
    // Only the search is replaced below, so the model query has to be present in the default
    // environment already.
    ASSERT_TRUE(env.modelQuery);
    // The real echo search still runs, only with its confirm timeout set to 300 ms.
    env.lprSearch = [](const DVKLPRSearchParameters* p, orv::pl::Array* records) {
        dvk::EchoSearchTiming fast;
        fast.confirmTimeoutMs = 300;
        return dvk::SearchLPRPrinterAddressList(p, records, fast);
    };
    DVKSearchKeyList* keys = nullptr;
    ASSERT_EQ(DVK_SearchKeyListCreate(&keys), 0);
    // No key names model C, so the third printer gives a successful call with an empty list rather
    // than an error.
    DVK_SearchKeyListAppend(keys, "Orvane Model A");
    DVK_SearchKeyListAppend(keys, "Orvane Model B");
    for (const auto& printer : printers) {
        SCOPED_TRACE(printer.address);
        auto p = typedAddress(printer.address);
        DVKPrinterList* list = nullptr;
        ASSERT_EQ(dvk::createPrinterList("PWL_LPR", &p, keys, &list, env), 0);
        ASSERT_EQ(DVK_PrinterListGetCount(list), printer.listed ? 1u : 0u);
        if (printer.listed) {
            char name[256] = {};
            CLibPrinterAddress* address = nullptr;
            ASSERT_EQ(DVK_PrinterListGetAddress(list, 0, name, &address), 0);
            EXPECT_EQ(std::string(name), printer.model + " (" + printer.address + ")");
            EXPECT_NE(address->deviceURI()->find(printer.address), std::string::npos);
            // The address handed out by the list is disposed of here, separately from the list
            // itself.
            DVK_PrinterAddressDispose(address);
        }
        DVK_PrinterListDispose(list);
    }
    DVK_SearchKeyListDispose(keys);
    for (auto& sim : sims) {
        sim->stop();
    }
}

} // namespace
