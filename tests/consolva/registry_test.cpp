// The registry's entries: the device busy gate, the list-state rules, the
// model and serial check and the system-queue keys.
#include "registry_fixture.h"

#include <QRegularExpression>

#include <atomic>
#include <barrier>
#include <thread>

using namespace orv::consolva;
using namespace orv::consolva::test;

namespace {

// Builds the record a registry entry is made from. For a queue, `friendly` carries the queue's
// name, which then becomes the entry's id; the other tests leave it empty.
QVariantMap record(const char* type, const char* model, const char* serial, const char* address,
                   const char* friendly = "") {
    return {{kPM_FriendlyNameKey, friendly},
            {kPM_ConnectionTypeKey, type},
            {kPM_ModelNameKey, model},
            {kPM_SerialNumberKey, serial},
            {kPM_ConnectionAddressKey, address}};
}

using Registry = RegistryTest;

// Eight threads race for the gate in each of 200 rounds. The winner never gives the gate back
// itself; a release inside the round could let a second thread win and spoil the count.
TEST_F(Registry, ExactlyOneThreadTakesTheGateEachRound) {
    auto reg = makeRegistry();
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> winners{0};
    std::vector<int> winnersPerRound;
    // The completion step runs once per round, after all eight threads have arrived and before any
    // is let go. It can therefore append to the plain vector without a lock and reopen the gate
    // while nobody is trying to take it. std::barrier requires this callable to be noexcept.
    std::barrier sync(kThreads, [&]() noexcept {
        winnersPerRound.push_back(winners.exchange(0));
        reg->setDVKUsing(false);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                if (reg->takeDVKUsing()) {
                    ++winners;
                }
                // Winners and losers alike must arrive, since the barrier waits for all eight; a
                // thread that skipped a round would hang the others.
                sync.arrive_and_wait();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Fatal, because the loop below indexes one entry for every round.
    ASSERT_EQ(winnersPerRound.size(), size_t(kRounds));
    for (int r = 0; r < kRounds; ++r) {
        EXPECT_EQ(winnersPerRound[size_t(r)], 1) << "round " << r;
    }
    // The completion step of the last round reopened the gate.
    EXPECT_FALSE(reg->DVKUsing());
}

// `unit` and `calibration` say whether the details stored before the state changes can still be
// read afterwards. Moving to the other-device or not-IPv6 state loses them, while the read,
// queue-gone and no-address states keep them.
TEST_F(Registry, ListStateRules) {
    struct Case {
        const char* name;
        std::vector<int32_t> states;
        int32_t expected;
        bool unit;
        bool calibration;
    } cases[] = {
        {"read", {kListStateRead}, kListStateRead, true, true},
        {"queue gone", {kListStateQueueGone}, kListStateQueueGone, true, true},
        {"other device", {kListStateOtherDevice}, kListStateOtherDevice, false, false},
        {"other device is final",
         {kListStateOtherDevice, kListStateRead, kListStateNotConnected},
         kListStateOtherDevice,
         false,
         false},
        {"not an IPv6 address", {kListStateNotIPv6Address}, kListStateNotIPv6Address, false, false},
        {"IPv6 state is not final",
         {kListStateNotIPv6Address, kListStateRead},
         kListStateRead,
         false,
         false},
        {"no address", {kListStateNoAddress}, kListStateNoAddress, true, true},
    };
    for (const auto& c : cases) {
        auto reg = makeRegistry();
        // The model and serial equal those in the basic information set below, so the identity
        // check passes and only the listed states can change the entry.
        const QString id =
            reg->appendManagementPrinter(record("IPv4", "Lmx T7200", "S1", "127.0.0.5"));
        EXPECT_EQ(reg->PrinterListState(id), kListStateNotConnected) << c.name;
        reg->setPrinterBasicInformation(
            {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "S1"}, {kPM_PbUnitKey, true}}, id);
        reg->setPrinterCalibrationInformations(QVariantList{QVariantMap{{kPM_CiMediaTypeKey, 41}}},
                                               id);
        // Shows that the calibration data was complete beforehand, so a false answer after the
        // loop comes from the state changes.
        ASSERT_TRUE(reg->PrinterAllCalibrationInfoGetted(id));
        // With the states not-IPv6 then read, the entry ends as read, yet its unit and calibration
        // stay lost: leaving the state does not bring them back. After other-device, the later
        // read and not-connected are ignored.
        for (int32_t s : c.states) {
            reg->setPrinterListState(s, id);
        }
        EXPECT_EQ(reg->PrinterListState(id), c.expected) << c.name;
        EXPECT_EQ(reg->PrinterHasSpectroPhotoMeter(id), c.unit) << c.name;
        EXPECT_EQ(!reg->PrinterCalibrationInformations(id).isEmpty(), c.calibration) << c.name;
        EXPECT_EQ(reg->PrinterAllCalibrationInfoGetted(id), c.calibration) << c.name;
    }
}

// Basic information must agree with the registered model and serial, or the entry becomes another
// device; a missing value counts as a difference. A system queue is checked by model only and
// takes over the serial the device reports.
TEST_F(Registry, ModelAndSerialCheck) {
    struct Case {
        const char* name;
        const char* type;
        QVariantMap basic;
        int32_t state;
        const char* serial;
    } cases[] = {
        {"same printer",
         "IPv4",
         {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "S1"}},
         kListStateNotConnected,
         "S1"},
        {"another serial",
         "IPv4",
         {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "S2"}},
         kListStateOtherDevice,
         "S1"},
        {"another model",
         "USB",
         {{kPM_PbModelKey, "Lmx S5400"}, {kPM_PbSerialKey, "S1"}},
         kListStateOtherDevice,
         "S1"},
        {"no serial", "IPv4", {{kPM_PbModelKey, "Lmx T7200"}}, kListStateOtherDevice, "S1"},
        {"queue adopts the device serial",
         "System_Installed",
         {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "DEVICE"}},
         kListStateNotConnected,
         "DEVICE"},
        {"queue without model",
         "System_Installed",
         {{kPM_PbSerialKey, "S1"}},
         kListStateOtherDevice,
         "S1"},
    };
    queues_ = {{"Queue_A", "Queue A", "lpd://127.0.0.5/"}};
    for (const auto& c : cases) {
        auto reg = makeRegistry();
        // Wrapping the type in a std::string compares the text rather than pointers.
        const bool queue = std::string(c.type) == kPM_ConTypeNameSystem;
        const QString id = reg->appendManagementPrinter(
            record(c.type, "Lmx T7200", "S1", "127.0.0.5", queue ? "Queue_A" : ""));
        reg->setPrinterBasicInformation(c.basic, id);
        EXPECT_EQ(reg->PrinterListState(id), c.state) << c.name;
        // A refused device does not overwrite the registered serial: S1 stays when the device
        // reports S2. Only the queue case changes it, from S1 to DEVICE.
        EXPECT_EQ(reg->printerSerialNumber(id), c.serial) << c.name;
        // The reported information is stored even when the check fails, so the Lmx S5400 case
        // returns that model. Where no model was given, both sides are invalid variants and
        // compare equal.
        EXPECT_EQ(reg->PrinterBasicInformation(id).value(kPM_PbModelKey),
                  c.basic.value(kPM_PbModelKey))
            << c.name;
    }
}

// A queue entry is usable only while its name is in a queue list that could be read. In the
// unreadable case Queue_A is still in the list, so the false return alone makes the queue count as
// gone.
TEST_F(Registry, SystemQueueKeysFollowTheQueueList) {
    struct Case {
        const char* name;
        std::vector<SystemQueue> queues;
        bool readable;
        bool usable;
        int32_t state;
        const char* uri;
    } cases[] = {
        {"found",
         {{"Other", "O", "lpd://1/"}, {"Queue_A", "Queue A", "lpd://127.0.0.5/"}},
         true,
         true,
         kListStateNotConnected,
         "lpd://127.0.0.5/"},
        {"gone", {{"Other", "O", "lpd://1/"}}, true, false, kListStateQueueGone, ""},
        {"list unreadable",
         {{"Queue_A", "Queue A", "lpd://127.0.0.5/"}},
         false,
         false,
         kListStateQueueGone,
         ""},
    };
    for (const auto& c : cases) {
        queues_ = c.queues;
        queuesReadable_ = c.readable;
        auto reg = makeRegistry();
        const QString id = reg->appendManagementPrinter(
            record("System_Installed", "Lmx T7200", "S1", "lpd://x/", "Queue_A"));
        // A queue's id is its queue name, not a made hexadecimal one.
        EXPECT_EQ(id, "Queue_A") << c.name;
        EXPECT_EQ(reg->updateSystemPrinterInfomation(id), c.usable) << c.name;
        EXPECT_EQ(reg->PrinterListState(id), c.state) << c.name;
        EXPECT_EQ(reg->printerUri(id), c.uri) << c.name;
        // The name joins the model and the id, so it reads the same whether or not the queue was
        // found.
        EXPECT_EQ(reg->displayPrinterName(id), "Lmx T7200(Queue_A)") << c.name;
        if (c.usable) {
            EXPECT_EQ(reg->systemPrinterName(id), "Queue A");
            EXPECT_EQ(reg->connectionName(id), "LPD");
            // The scripted address lookup hands the URI back unchanged as the address, which is
            // why the object name equals it.
            EXPECT_EQ(reg->printerObjectName(id), c.uri);
        }
    }
    // Printers that are not queues need no queue.
    queuesReadable_ = false;
    auto reg = makeRegistry();
    const QString id = reg->appendManagementPrinter(record("USB", "Lmx S5400", "S", "usb-1"));
    EXPECT_TRUE(reg->updateSystemPrinterInfomation(id));
    EXPECT_EQ(reg->PrinterListState(id), kListStateNotConnected);
    EXPECT_EQ(reg->displayPrinterName(id), "WID774 Lmx S5400 USB");
    EXPECT_EQ(reg->printerObjectName(id), "usb-1");
    EXPECT_EQ(reg->printerLongName(id), "Orvane Lmx S5400");
    // An unknown id fails even though a registered USB printer passes with the same unreadable
    // list.
    EXPECT_FALSE(reg->updateSystemPrinterInfomation("nobody"));
}

TEST_F(Registry, UnknownIdsGiveDefaultsAndChangeNothing) {
    auto reg = makeRegistry();
    // Writing to an unknown id must not create an entry, which the count of 0 confirms.
    reg->setPrinterListState(kListStateRead, "nobody");
    reg->replaceObject(1, kPM_LoadedMediaKey, "nobody");
    EXPECT_EQ(reg->count(), 0);
    EXPECT_EQ(reg->PrinterListState("nobody"), kListStateNotConnected);
    EXPECT_FALSE(reg->PrinterConnectionFlag("nobody"));
    EXPECT_EQ(reg->PrinterLoadedMediaTypeEx("nobody"), 0);
    EXPECT_FALSE(reg->PrinterHasSpectroPhotoMeter("nobody"));
    EXPECT_TRUE(reg->printerLongName("nobody").isEmpty());

    // A connection type the registry does not know is still registered, but starts out as another
    // device.
    const QString id = reg->appendManagementPrinter(record("Unknown", "Lmx T7200", "S", "a"));
    EXPECT_EQ(reg->PrinterListState(id), kListStateOtherDevice);
    EXPECT_TRUE(reg->PrinterConnectionFlag(id));
    // Storing an invalid variant leaves no valid value to read back under the key.
    reg->replaceObject(QVariant(), kPM_DoConnection, id);
    EXPECT_FALSE(reg->printerInformationFromKey(kPM_DoConnection, id).isValid());
}

TEST_F(Registry, MadeIdsAreEightHexDigitsAndUnique) {
    auto reg = makeRegistry();
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}$"));
    QSet<QString> seen;
    // The same record is added 200 times: equal printers are not merged, and each gets an id of
    // its own.
    for (int i = 0; i < 200; ++i) {
        const QString id = reg->appendManagementPrinter(record("IPv4", "Lmx T7200", "S", "a"));
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        // The id is two 16-bit halves in hexadecimal, at most 10000 (2710) and 10001 (2711), so
        // the highest one accepted is 27102711.
        const uint32_t v = id.toUInt(nullptr, 16);
        EXPECT_LE(v >> 16, 10000u);
        EXPECT_LE(v & 0xFFFF, 10001u);
        EXPECT_FALSE(seen.contains(id));
        seen.insert(id);
    }
    // The same seed makes the same first id.
    EXPECT_EQ(makeRegistry()->searchPrinterID(), makeRegistry()->searchPrinterID());
}

} // namespace
