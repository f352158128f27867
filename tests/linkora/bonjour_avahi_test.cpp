// Bonjour discovery against a real avahi-daemon: services published in the
// fixture's network namespace are browsed, resolved and named by their TXT
// model, and a Bonjour printer address resolves its device URI on first use.

#include "DVKLibrary/bonjour_search.h"
#include "DVKLibrary/dvk_address.h"
#include "linkora/DVKLibrary.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using orv::pl::Array;
using orv::pl::Dictionary;

namespace {

std::string text(const Dictionary& d, const char* key) {
    const auto* s = orv::pl::as<orv::pl::String>(d.get(key));
    return s ? s->value() : "<absent>";
}

// True once avahi-daemon lists `name` under every one of `types`. Each
// avahi-browse --terminate returns as soon as the daemon has told what it
// knows, so this asks again until it is known, up to a generous bound.
bool daemonLists(const std::string& name, const std::vector<std::string>& types) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (const std::string& type : types) {
        for (;;) {
            std::string out;
            orv::test::runProgram({"avahi-browse", "--terminate", "--no-db-lookup", type}, &out);
            if (out.find(name) != std::string::npos) {
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

struct Published {
    std::vector<pid_t> pids;
    ~Published() {
        for (pid_t p : pids) {
            orv::test::stopProgram(p);
        }
    }
};

TEST(BonjourAvahi, PublishedPrinterIsFoundResolvedAndAddressed) {
    ORV_REQUIRE_SERVICE("avahi");
    Published published;
    for (const char* type : {"_printer._tcp", "_pdl-datastream._tcp"}) {
        pid_t p = orv::test::startProgram({"avahi-publish-service", "Printer One", type, "9100",
                                           "txtvers=1", "product=(Model A)"});
        ASSERT_GT(p, 0);
        published.pids.push_back(p);
    }
    // The browse window opens once the daemon lists both services, not after
    // a guessed pause.
    ASSERT_TRUE(daemonLists("Printer One", {"_printer._tcp", "_pdl-datastream._tcp"}));

    dvk::BonjourSearchEnvironment env;
    env.browseWindowMs = 2000;
    env.resolveWindowMs = 8000;
    env.resolveTimeoutMs = 8000;
    env.echoBroadcast = [] {};
    auto records = orv::pl::make<Array>();
    EXPECT_EQ(dvk::SearchBonjourPrinterAddressList(records.get(), env), 0);
    ASSERT_GE(records->size(), 1u);
    const auto* first = orv::pl::as<Dictionary>(records->at(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text(*first, "ServiceName"), "Printer One");
    EXPECT_EQ(text(*first, "MODEL:"), "Model A");
    EXPECT_EQ(text(*first, "PrinterAddress").rfind("net", 0), 0u) << text(*first, "PrinterAddress");

    // An address made from the service name resolves when first asked.
    CLibPrinterAddress* a = nullptr;
    ASSERT_EQ(DVK_PrinterAddressCreate("Rendezvous", "Printer One", "_printer._tcp.", "local.", &a),
              0);
    auto uri = a->deviceURI();
    ASSERT_TRUE(uri.has_value());
    EXPECT_EQ(uri->rfind("dnssd://net", 0), 0u) << *uri;
    DVK_PrinterAddressDispose(a);
}

} // namespace
