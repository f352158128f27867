// The console's device threads and mediator over the test printer controller
// plug-in, for what no simulated printer on the network can give: a
// connection lost in the middle of the calibration pass (the plug-in's
// answer for a USB printer that went away), a USB printer's longer pause,
// and a Bonjour printer's reachability. Pauses go through a virtual clock.

#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "dnssd/ds_source.h"
#include "registry/rg_bonjour_service.h"
#include "registry/rg_dvk_mediator.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry_fixture.h"
#include "stub_access.h"

#include <QCoreApplication>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
using P = DVKThreadProcs::Procedure;
using namespace std::chrono_literals;

namespace {

// A Bonjour resolution that reports `outcome` at once (0: never reports).
class ScriptedResolution : public BonjourService {
public:
    ScriptedResolution(DVKThreadProcs& procs, int32_t outcome) : procs_(procs), outcome_(outcome) {}
    void resolveWithTimeout(std::chrono::milliseconds timeout) override {
        asked = timeout;
        if (outcome_ != 0) {
            procs_.setDidResolve(outcome_);
        }
    }
    void stop() override { ++stops; }
    std::chrono::milliseconds asked{0};
    int stops = 0;

private:
    DVKThreadProcs& procs_;
    int32_t outcome_;
};

class DeviceThreadsStub : public RegistryTest {
protected:
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL_STUB);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    void SetUp() override {
        RegistryTest::SetUp();
        processApplication<QCoreApplication>();
        ASSERT_TRUE(loaded_);
        control_ = loadedStubControl(ORVANE_TEST_PONTREL_STUB, "PontrelStub");
        ASSERT_NE(control_, nullptr);
        std::memset(control_, 0, sizeof *control_);
        reg_ = makeRegistry();
        id_ = reg_->appendManagementPrinter({{kPM_FriendlyNameKey, ""},
                                             {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
                                             {kPM_ModelNameKey, "Lmx T7200"},
                                             {kPM_SerialNumberKey, "SN1"},
                                             {kPM_ConnectionAddressKey, "127.0.0.1"}});
        procs_ = std::make_unique<DVKThreadProcs>(*reg_, &clock_);
    }
    void TearDown() override {
        procs_.reset();
        RegistryTest::TearDown();
    }
    std::unique_ptr<app::DVKOperator> addressedOperator() {
        auto op = app::DVKOperator::create();
        EXPECT_TRUE(op && procs_->createAddress(op.get(), id_));
        return op;
    }

    static inline bool loaded_ = false;
    StubControl* control_ = nullptr;
    std::unique_ptr<QVCAPrinterManager> reg_;
    QString id_;
    app::VirtualSleepClock clock_;
    std::unique_ptr<DVKThreadProcs> procs_;
};

// A lost connection ends the pass with 1 and leaves the shorter list marked
// incomplete, so it is read again; any other failure only skips its entry.
TEST_F(DeviceThreadsStub, CalibrationPassEndedByALostConnection) {
    // Four media with their own names on the panel: the common information
    // is the first call, then one call per medium.
    control_->mitMediaCount = 4;
    for (int i = 0; i < 4; ++i) {
        control_->mitMedia[i].mediaType = 0x11 + i;
        std::strcpy(control_->mitMedia[i].lcdName, "Glossy");
    }
    struct Case {
        const char* name;
        int failFrom;
        PrinterResultCode late;
        int32_t answer;
        bool complete;
        qsizetype entries;
    } cases[] = {
        {"every medium read", 0, kPrinterResultSuccess, kMediatorOk, true, 4},
        {"connection lost at the second medium", 3, kPrinterResultNoConnection,
         kMediatorConnectError, false, 1},
        {"the second medium refused", 3, kPrinterResultFailed, kMediatorOk, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_->calibrationCalls = 0;
        control_->calibrationFailFrom = c.failFrom;
        control_->calibrationLateAnswer = c.late;
        reg_->setPrinterAllCalibrationInfoGetted(false, id_);
        auto op = addressedOperator();
        DVKMediator m(op.get(), id_, *reg_);
        EXPECT_EQ(m.calibrationHistory(false), c.answer);
        EXPECT_EQ(reg_->PrinterCalibrationInformations(id_).size(), c.entries);
        EXPECT_EQ(reg_->PrinterAllCalibrationInfoGetted(id_), c.complete);
    }
}

// A read that fails with something the mediator has no name for answers 2,
// a printer error, never 0: nothing was read.
TEST_F(DeviceThreadsStub, UnexpectedThrowIsAPrinterError) {
    // One medium, so the calibration pass reaches its per-medium read.
    control_->mitMediaCount = 1;
    control_->mitMedia[0].mediaType = 0x11;
    std::strcpy(control_->mitMedia[0].lcdName, "Glossy");
    struct Case {
        const char* throwingExport;
        std::function<int32_t(DVKMediator&)> read;
    } cases[] = {
        {"admin_open", [](DVKMediator& m) { return m.openAdminPort(); }},
        {"get_component_info", [](DVKMediator& m) { return m.printerStatus(false); }},
        {"get_calibration_info", [](DVKMediator& m) { return m.calibrationHistory(false); }},
        {"get_cchk_schedule_info", [](DVKMediator& m) { return m.colorCheckSchedule(false); }},
        {"get_cchk_deltae_info", [](DVKMediator& m) { return m.deltaESetting(false); }},
        {"get_sensor_info", [](DVKMediator& m) { return m.sensorInfo(false); }},
        // Last: its empty answer makes the printer another device for good.
        {"get_printer_basic_info", [](DVKMediator& m) { return m.printerBasicInfo(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throwingExport);
        auto op = addressedOperator();
        DVKMediator m(op.get(), id_, *reg_);
        std::strcpy(control_->throwIn, c.throwingExport);
        EXPECT_EQ(c.read(m), kMediatorPrinterError);
        control_->throwIn[0] = '\0';
        EXPECT_EQ(c.read(m), kMediatorOk) << "the same read without the fault";
    }
}

// A USB printer gets 5 s before its session instead of (or after) the 1 s a
// shown panel takes.
TEST_F(DeviceThreadsStub, UsbPrinterPausesFiveSeconds) {
    control_->interfaceType = kPrinterInterfaceUSB;
    std::strcpy(control_->connectName, kPM_ConTypeNameUSB);
    // Held, so the procedures do not read it (the stub's empty answer would
    // make the printer another device).
    reg_->setPrinterBasicInformation(
        {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "SN1"}, {kPM_PbUnitKey, true}}, id_);
    struct Case {
        const char* name;
        P procedure;
        bool showPanel;
        size_t oneSecond, fiveSeconds;
    } cases[] = {
        {"selection with panel", P::SelectPrinterDidChange, true, 1, 1},
        {"selection without panel", P::SelectPrinterDidChange, false, 0, 1},
        {"schedule (its pause only)", P::ShowSchedule, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t one = clock_.pauseCount(1s), five = clock_.pauseCount(5s);
        auto d = std::make_unique<DVKThreadProcsData>();
        d->setDVKInfo(nullptr, addressedOperator(), nullptr, id_, std::nullopt, c.showPanel);
        procs_->start(c.procedure, std::move(d));
        procs_->waitForAll();
        EXPECT_EQ(clock_.pauseCount(1s) - one, c.oneSecond);
        EXPECT_EQ(clock_.pauseCount(5s) - five, c.fiveSeconds);
    }
}

// A Bonjour printer with a stored address is checked at that address; one
// without is resolved, and given up after seven one-second polls when the
// resolution never reports.
TEST_F(DeviceThreadsStub, BonjourPrinterReachability) {
    std::strcpy(control_->connectName, kPM_ConTypeNameBonjour);
    control_->interfaceType = kPrinterInterfaceBonjour;
    auto op = addressedOperator();

    reg_->setPrinterIPAddress("127.0.0.9", id_);
    EXPECT_TRUE(procs_->isCanConnection(op.get(), nullptr, id_));
    EXPECT_EQ(control_->pingCalls, 1);
    EXPECT_STREQ(control_->pingAddress, "127.0.0.9");

    reg_->setPrinterIPAddress("", id_);
    EXPECT_FALSE(procs_->isCanConnection(op.get(), nullptr, id_)) << "nothing to resolve with";
    struct Case {
        const char* name;
        int32_t outcome;
        bool reachable;
        size_t polls;
    } cases[] = {
        {"resolved", 1, true, 1},
        {"resolved without an address", 2, false, 1},
        {"never reports", 0, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An outcome left from an earlier printer must not count.
        procs_->setDidResolve(1);
        ScriptedResolution service(*procs_, c.outcome);
        const size_t before = clock_.pauseCount(1s);
        EXPECT_EQ(procs_->isCanConnection(op.get(), &service, id_), c.reachable);
        EXPECT_EQ(clock_.pauseCount(1s) - before, c.polls);
        EXPECT_EQ(service.asked,
                  std::chrono::seconds(app::ExternalParamManager().bonjourResolveTimeOut()));
        EXPECT_EQ(service.stops, 1) << "the resolution is ended either way";
    }
    EXPECT_EQ(control_->pingCalls, 1) << "a resolved printer is not pinged";
}

// A Bonjour printer announced by the avahi-daemon in this test's network
// namespace is resolved through the discovery facility on the main thread
// while the worker polls, and counts as reachable.
TEST_F(DeviceThreadsStub, AnnouncedBonjourPrinterIsResolved) {
    ORV_REQUIRE_SERVICE("avahi");
    std::strcpy(control_->connectName, kPM_ConTypeNameBonjour);
    control_->interfaceType = kPrinterInterfaceBonjour;
    const pid_t announced = orv::test::startProgram(
        {"avahi-publish-service", "Sim Printer", "_printer._tcp", "47545", "product=(Lmx T7200)"});
    ASSERT_GT(announced, 0);
    struct Stop {
        pid_t pid;
        ~Stop() { orv::test::stopProgram(pid); }
    } stop{announced};

    auto source = dnssd::makeSystemDNSSDSource();
    ASSERT_TRUE(source);
    std::atomic<int32_t> outcome{0};
    DNSSDBonjourService service(*source, "Sim Printer", "_printer._tcp", "local",
                                [&](int32_t state) {
                                    procs_->setDidResolve(state);
                                    outcome.store(state);
                                });
    // Each of the worker's one-second polls lasts until the resolution has
    // reported (on the real clock, bounded), not a second.
    clock_.setHook([&](size_t, app::SleepClock::Duration d) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (d == 1s && outcome.load() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
    });
    auto op = addressedOperator();
    std::atomic<bool> done{false};
    bool reachable = false;
    std::thread worker([&] {
        reachable = procs_->isCanConnection(op.get(), &service, id_);
        done.store(true);
    });
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
    EXPECT_TRUE(reachable);
    EXPECT_EQ(outcome.load(), kResolveDone);
    ASSERT_FALSE(service.addresses().empty());
    EXPECT_EQ(control_->pingCalls, 0);
}

} // namespace
