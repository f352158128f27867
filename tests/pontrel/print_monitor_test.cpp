// Print-monitor preferences and launch against this executable's private
// preferences folder, with a stub monitor program.

#include "PrintMonitor.h"
#include "plist/pl_codec.h"
#include "printmonitor/print_monitor_prefs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pontrel;
using orv::pl::Array;
using orv::pl::Dictionary;
namespace fs = std::filesystem;

namespace {

// An address read from an address file: how a USB address is made without
// a USB printer attached.
CLibPrinterAddress* addressFromFile(const std::string& name, const std::string& uri, int type) {
    auto d = orv::pl::make<Dictionary>();
    d->set("MODEL:", orv::pl::str(name));
    d->set("printer URI", orv::pl::str(uri));
    d->set("connectionType", orv::pl::num(type));
    const std::string path = orv::test::makeTempDir("address") + "/a.plist";
    EXPECT_TRUE(orv::pl::writeFile(path, *d, orv::pl::Format::Xml));
    CLibPrinterAddress* a = nullptr;
    EXPECT_EQ(DVK_ReadPrinterAddressFromFile(&a, ("file://" + path).c_str()), kDVKSuccess);
    return a;
}

// Null when the key is missing or holds something other than an array. The pointer is borrowed
// from prefs, so the dictionary has to stay alive while it is used.
const Array* list(const Dictionary& prefs, const char* key) {
    return orv::pl::as<Array>(prefs.get(key));
}

// A missing or non-string value becomes a visible placeholder, so a comparison fails with a
// readable message instead of dereferencing null.
std::string text(const Dictionary& d, const char* key) {
    const auto* s = orv::pl::as<orv::pl::String>(d.get(key));
    return s ? s->value() : "<none>";
}

// -1 stands for missing or not an integer; the network types expected below are 1 and 2, so it
// cannot match by accident.
int64_t number(const Dictionary& d, const char* key) {
    const auto* n = orv::pl::as<orv::pl::Integer>(d.get(key));
    return n ? n->value() : -1;
}

class PrintMonitor : public ::testing::Test {
protected:
    void SetUp() override {
        // Preferences outlive a single test, so each one starts by clearing the domain; checks on
        // entry counts and on an empty domain depend on this.
        orv::defaults::removeDomain(printmonitor::domain());
        dir_ = orv::test::makeTempDir("monitor");
        marker_ = dir_ + "/started";
        // The settings object is shared by the tests in this process. Pointing it at a file that
        // is never created undoes an earlier stubMonitor, so nothing can start until a test asks
        // for it.
        printMonitorSettings().executablePath = dir_ + "/none";
        usb_ = addressFromFile("Model A", "usb://Orvane/Model%20A?serial=1", 0);
        lpr_ = addressFromFile("127.0.0.9", "lpd://127.0.0.9/", 1);
    }
    void TearDown() override {
        DVK_PrinterAddressDispose(usb_);
        DVK_PrinterAddressDispose(lpr_);
    }
    // A monitor program that notes each start with its argument count.
    void stubMonitor() {
        const std::string path = dir_ + "/monitor";
        // The temporary stream closes at the end of this statement, before the script can be run.
        // Starts are appended one line each, so two launches without arguments would read "0\n0\n"
        // and comparing with "0\n" also proves there was just one.
        std::ofstream(path) << "#!/bin/sh\necho \"$#\" >> '" << marker_ << "'\n";
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        printMonitorSettings().executablePath = path;
    }
    // The starts noted so far, waiting for a detached one to finish its line: the
    // shell creates the marker before it writes to it, so an existing file can
    // still be empty.
    std::string starts(bool expectOne) {
        auto read = [this] {
            std::ifstream in(marker_);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        std::string noted = read();
        // Polls for up to about 10 seconds (1000 times 10 ms) until the text ends in a newline.
        // With expectOne false the marker is read once, without waiting.
        for (int i = 0; expectOne && i < 1000 && (noted.empty() || noted.back() != '\n'); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            noted = read();
        }
        return noted;
    }
    orv::pl::Ref<Dictionary> prefs() { return orv::defaults::read(printmonitor::domain()); }

    std::string dir_, marker_;
    CLibPrinterAddress* usb_ = nullptr;
    CLibPrinterAddress* lpr_ = nullptr;
};

} // namespace

TEST_F(PrintMonitor, SameUSBPrinterTwiceIsOneEntryAndCurrentBothTimes) {
    PrintMonitorPrinter p{kPrinterInterfaceUSB, true, "Model A", usb_};
    ASSERT_TRUE(orv::defaults::set(printmonitor::domain(), "OtherKey", *orv::pl::str("kept")));
    ASSERT_TRUE(recordPrinterForPrintMonitor(p, "Orvane_Lmx_Model_A"));
    // A null list leaves the stored USB list alone and changes only the current printer, so the
    // next call has something to switch back from.
    ASSERT_TRUE(updateValkorePlist(kPrinterInterfaceUSB, nullptr, "someone else"));
    // The address is already listed, so its stored name wins: the current printer returns to
    // "Orvane_Lmx_Model_A", and "another queue name" appears nowhere.
    ASSERT_TRUE(recordPrinterForPrintMonitor(p, "another queue name"));
    auto d = prefs();
    const Array* usb = list(*d, printmonitor::kUSBList);
    ASSERT_NE(usb, nullptr);
    ASSERT_EQ(usb->size(), 1u);
    const auto& e = *orv::pl::as<Dictionary>(usb->at(0));
    EXPECT_EQ(text(e, printmonitor::kPrinterName), "Orvane_Lmx_Model_A");
    EXPECT_EQ(text(e, printmonitor::kQueueName), "Orvane_Lmx_Model_A");
    EXPECT_EQ(number(e, printmonitor::kNetworkType), 2);
    ASSERT_NE(orv::pl::as<orv::pl::Data>(e.get(printmonitor::kAddress)), nullptr);
    EXPECT_EQ(text(*d, printmonitor::kCurrentPrinter), "Orvane_Lmx_Model_A");
    EXPECT_EQ(text(*d, "OtherKey"), "kept");
    EXPECT_EQ(printerListOfValkorePlist(kPrinterInterfaceUSB)->size(), 1u);
    EXPECT_FALSE(printerListOfValkorePlist(kPrinterInterfaceIPv4));
}

TEST_F(PrintMonitor, IPv4PrinterFromAConnectionDescription) {
    // With the second field false, the entry takes its names from the object name, not from the
    // queue argument.
    PrintMonitorPrinter p{kPrinterInterfaceIPv4, false, "127.0.0.9", lpr_};
    ASSERT_TRUE(recordPrinterForPrintMonitor(p, "ignored for a described printer"));
    auto d = prefs();
    const Array* lpr = list(*d, printmonitor::kLPRList);
    ASSERT_TRUE(lpr && lpr->size() == 1);
    const auto& e = *orv::pl::as<Dictionary>(lpr->at(0));
    EXPECT_EQ(text(e, printmonitor::kPrinterName), "127.0.0.9");
    EXPECT_EQ(text(e, printmonitor::kQueueName), "127.0.0.9");
    EXPECT_EQ(number(e, printmonitor::kNetworkType), 1);
    EXPECT_EQ(text(*d, printmonitor::kCurrentPrinter), "127.0.0.9");

    // The same address stored with another NetworkType is another printer.
    auto changed = orv::pl::deepCopy(*lpr);
    // Edits a deep copy, leaving the dictionary that was read untouched. The value 6 matters only
    // in being different from the 1 that recording writes.
    orv::pl::as<Dictionary>(orv::pl::as<Array>(changed.get())->at(0))
        ->set(printmonitor::kNetworkType, orv::pl::num(6));
    ASSERT_TRUE(updateValkorePlist(kPrinterInterfaceIPv4, orv::pl::as<Array>(changed.get()), "x"));
    // The stored entry has type 6 and the new one type 1, so they do not match and the list grows
    // to two.
    ASSERT_TRUE(recordPrinterForPrintMonitor(p, "q"));
    EXPECT_EQ(list(*prefs(), printmonitor::kLPRList)->size(), 2u);
}

TEST_F(PrintMonitor, NothingRecordedWithoutTypeQueueNameOrAddress) {
    struct Case {
        PrinterInterfaceType type;
        const char* queue;
        bool withAddress;
        // Each case spoils one input: the interface type, a null queue name, a null address, an
        // empty object name, or one that is not valid UTF-8. The queue name is required even for a
        // described printer, which does not use it in its entry.
        std::string objectName;
    } cases[] = {
        {kPrinterInterfaceFireWire, "q", true, "n"}, {kPrinterInterfaceUnknown, "q", true, "n"},
        {kPrinterInterfaceIPv4, nullptr, true, "n"}, {kPrinterInterfaceIPv4, "q", false, "n"},
        {kPrinterInterfaceIPv4, "q", true, ""},      {kPrinterInterfaceIPv4, "q", true, "\xff"},
    };
    // Installed before the loop so that the single "0\n" expected at the end also shows that
    // recording alone starts nothing.
    stubMonitor();
    for (const auto& c : cases) {
        PrintMonitorPrinter p{c.type, false, c.objectName, c.withAddress ? lpr_ : nullptr};
        EXPECT_FALSE(recordPrinterForPrintMonitor(p, c.queue)) << c.type;
    }
    EXPECT_EQ(prefs()->size(), 0u);
    // The monitor is brought up all the same, with no arguments.
    launchValkore({kPrinterInterfaceFireWire, false, "n", lpr_}, "q");
    EXPECT_EQ(starts(true), "0\n");
    EXPECT_EQ(prefs()->size(), 0u);
}

TEST_F(PrintMonitor, StartsOnlyAConfiguredProgramThatIsNotRunning) {
    PrintMonitorPrinter p{kPrinterInterfaceUSB, true, "Model A", usb_};
    launchValkore(p, "Q"); // no program configured: recorded, nothing started
    EXPECT_EQ(text(*prefs(), printmonitor::kCurrentPrinter), "Q");
    EXPECT_FALSE(startPrintMonitor());

    // A running program of a bundle with the monitor's identifier and name.
    const std::string app = dir_ + "/Monitor.app/Contents";
    fs::create_directories(app + "/MacOS");
    // A copy of sleep gives a real, long-lived process whose executable lies inside the bundle.
    fs::copy_file("/bin/sleep", app + "/MacOS/Monitor");
    auto info = orv::pl::make<Dictionary>();
    info->set("CFBundleIdentifier", orv::pl::str(printMonitorSettings().bundleIdentifier));
    info->set("CFBundleName", orv::pl::str(printMonitorSettings().applicationName));
    info->set("CFBundleExecutable", orv::pl::str("Monitor"));
    ASSERT_TRUE(orv::pl::writeFile(app + "/Info.plist", *info, orv::pl::Format::Xml));
    // The bundle is complete on disk but has no process yet, so its presence alone must not count
    // as running.
    EXPECT_FALSE(isExistsValkore(printMonitorSettings().applicationName.c_str(),
                                 printMonitorSettings().bundleIdentifier.c_str()));
    pid_t running = orv::test::startProgram({app + "/MacOS/Monitor", "30"});
    ASSERT_GT(running, 0);
    bool seen = false;
    // The new process may take a moment to become visible, so look for up to about 2 seconds, well
    // within its 30 second life.
    for (int i = 0; i < 200 && !seen; ++i) {
        seen = isExistsValkore(printMonitorSettings().applicationName.c_str(),
                               printMonitorSettings().bundleIdentifier.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
    // A matching identifier is not enough; the name has to match too, and a null name matches
    // nothing.
    EXPECT_FALSE(isExistsValkore("Another Name", printMonitorSettings().bundleIdentifier.c_str()));
    EXPECT_FALSE(isExistsValkore(nullptr, "x"));
    // A startable program is configured only now, leaving the running process as the one reason
    // for the next launch to start nothing.
    stubMonitor();
    launchValkore(p, "Q");
    orv::test::stopProgram(running);
    EXPECT_EQ(starts(false), "");
    // The same call with the process stopped does start the stub, once and without arguments.
    launchValkore(p, "Q");
    EXPECT_EQ(starts(true), "0\n");
}
