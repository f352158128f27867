// The wizard's printers come from the one print-queue source with its one
// remote rule: a remote, discovered or untyped queue of the maker is never
// listed; a source that cannot list gives no printers.
#include "run_printer_data.h"

#include <gtest/gtest.h>

using orv::printqueue::PrintQueue;
using orv::wizmora::PrinterDataManager;

namespace {

PrintQueue queue(const std::string& id, std::optional<bool> remote,
                 const std::string& makeAndModel = "Orvane Lmx T7200 (CUPS)") {
    PrintQueue q;
    q.identifier = id;
    q.displayName = "Name of " + id;
    q.makeAndModel = makeAndModel;
    q.remote = remote;
    q.deviceURI = "lpd://127.0.0.2/";
    return q;
}

std::vector<std::string> listed(const PrinterDataManager& printers) {
    std::vector<std::string> ids;
    for (const auto& e : printers.PrintersAllInfo()) {
        ids.push_back(e.id);
    }
    return ids;
}

} // namespace

TEST(PrinterQueueSource, TheWizardListsOnlyTheMakersLocalQueues) {
    const std::vector<PrintQueue> queues = {
        queue("local", false),          queue("remote", true),
        queue("untyped", std::nullopt), queue("other_maker", false, "Other Laser 5 (CUPS)"),
        queue("no_model", false, ""),
    };
    const PrinterDataManager printers([&](std::vector<PrintQueue>* out) {
        *out = queues;
        return true;
    });
    EXPECT_EQ(std::vector<std::string>{"local"}, listed(printers));
    EXPECT_EQ("Name of local", printers.PrinterName("local"));
    EXPECT_EQ("lpd://127.0.0.2/", printers.DeviceURI("local"));

    const PrinterDataManager failing([](std::vector<PrintQueue>* out) {
        out->push_back(queue("half", false));
        return false;
    });
    EXPECT_TRUE(listed(failing).empty()) << "a failed listing is not used";
    EXPECT_TRUE(listed(PrinterDataManager(orv::printqueue::PrintQueueSource{})).empty());
}
