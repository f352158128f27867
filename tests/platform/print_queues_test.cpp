// The one rule for which print queues are this machine's own, from the
// printing system's "printer-type" text.
#include "printqueue/pq_print_queues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

TEST(PrintQueues, TheSuiteTakesOnlyTheMakersLocalQueues) {
    const struct {
        const char* makeAndModel;
        bool makers;
    } models[] = {
        {"Orvane Lmx Model A(CUPS)", true},
        {"Orvane Lmx(CUPS)", true},
        {"Other Lmx Model A(CUPS)", false},
        {"Orvane Lmx Model A", false},
        // Shorter than the prefix or the suffix: not a match, never an error.
        {"Orv", false},
        {"", false},
        {"(CUPS)", false},
    };
    for (const auto& m : models) {
        SCOPED_TRACE(m.makeAndModel);
        EXPECT_EQ(m.makers, isMakersModel(m.makeAndModel));
    }

    auto queue = [](std::string id, std::optional<std::string> model, std::optional<bool> remote,
                    std::string uri) {
        PrintQueue q;
        q.identifier = std::move(id);
        q.makeAndModel = std::move(model);
        q.remote = remote;
        q.deviceURI = std::move(uri);
        return q;
    };
    const std::vector<PrintQueue> queues = {
        queue("Lmx_A", "Orvane Lmx Model A(CUPS)", false, "net:127.0.0.3"),
        queue("Shared", "Orvane Lmx Model A(CUPS)", true, "net:127.0.0.4"),
        queue("Unknown", "Orvane Lmx Model A(CUPS)", std::nullopt, "net:127.0.0.5"),
        queue("Office", "Other Laser(CUPS)", false, "net:127.0.0.6"),
        queue("NoModel", std::nullopt, false, "net:127.0.0.7"),
    };
    const PrintQueueSource source = [&queues](std::vector<PrintQueue>* out) {
        *out = queues;
        return true;
    };
    EXPECT_EQ(std::optional<std::string>("net:127.0.0.3"), makersQueueDeviceURI(source, "Lmx_A"));
    for (const char* other : {"Shared", "Unknown", "Office", "NoModel", "Missing"}) {
        EXPECT_EQ(std::nullopt, makersQueueDeviceURI(source, other)) << other;
    }
    const PrintQueueSource unreadable = [](std::vector<PrintQueue>*) { return false; };
    EXPECT_EQ(std::nullopt, makersQueueDeviceURI(unreadable, "Lmx_A"));
}
