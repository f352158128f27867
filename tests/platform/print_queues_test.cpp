// The one rule for which print queues are this machine's own, from the
// printing system's "printer-type" text.
#include "printqueue/pq_print_queues.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orv::printqueue;

TEST(PrintQueues, OnlyAReadableTypeWithoutRemoteOrDiscoveredBitsIsLocal) {
    const struct {
        const char* printerType; // null: the option is missing
        std::optional<bool> remote;
        bool local;
    } cases[] = {
        {"0", false, true},
        {"4", false, true},        // other bits (black and white) do not matter
        {"8392724", false, true},  // a typical local queue's bits
        {"2", true, false},        // shared from another machine
        {"16777216", true, false}, // discovered on the network
        {"16777218", true, false}, // both
        {nullptr, std::nullopt, false},
        {"", std::nullopt, false},
        {"abc", std::nullopt, false},
        {"12x", std::nullopt, false},
        {" 2", std::nullopt, false},
        {"-2", std::nullopt, false},
        {"99999999999", std::nullopt, false}, // beyond the type's bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printerType ? c.printerType : "(missing)");
        EXPECT_EQ(c.remote, remoteFromPrinterType(c.printerType));
        PrintQueue q;
        q.identifier = "q";
        q.remote = remoteFromPrinterType(c.printerType);
        EXPECT_EQ(c.local, isLocalQueue(q));
    }
}
