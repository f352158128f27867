// The console's device threads through the real printer controller plug-in
// of this build against simulated printers on this test's own loopback
// network: one printer at a time with the gate held through the callbacks,
// the result of each procedure in the registry, printer addresses, a cancel
// during the start-up walk, and a failed write reported after the panel is
// gone. Pauses go through a virtual clock: nothing waits real seconds.

#include "ac_bdl_loader.h"
#include "ac_connect_panel.h"
#include "ac_dvk_operator.h"
#include "ac_sleep_clock.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry_fixture.h"
#include "simControlModel.h"
#include "simPrinter.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <thread>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;
using P = DVKThreadProcs::Procedure;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;

// The calibration and colour-check information of one medium, a method of
// the printer object.
constexpr uint16_t kCalibrationInformationMethod = 16439;

// Puts a single length byte before the text, after whatever prefix bytes the caller gives. For
// example pascal("SN41") gives 4, 'S', 'N', '4', '1', and the model name with prefix {0, 3} gives
// 0, 3, 9 and its nine characters. Only the low eight bits of the length are stored, so the text
// must stay within 255 characters.
Bytes pascal(const std::string& s, Bytes prefix = {}) {
    prefix.push_back(uint8_t(s.size()));
    prefix.insert(prefix.end(), s.begin(), s.end());
    return prefix;
}

// Records every callback with whether the gate was held while it ran.
class Recorder : public DVKThreadSender {
public:
    // Keeps a reference only, so the registry must outlive the recorder.
    explicit Recorder(QVCAPrinterManager& registry) : registry_(registry) {}
    std::vector<std::string> calls;
    std::vector<bool> gateHeld;
    std::vector<int32_t> detailResults;
    // Optional hook for the start-up walk. A test uses it to start the next printer or to close
    // the progress view, and when it is empty the callback is just recorded.
    std::function<void(bool)> onNext;

    // Appends to both lists together, so gateHeld[i] belongs to calls[i]. The gate is sampled
    // inside the callback, because its state after the procedure has ended would say nothing about
    // the moment of the call.
    void note(const char* name) {
        calls.emplace_back(name);
        gateHeld.push_back(registry_.DVKUsing());
    }
    // Records first and runs the hook second, so this call is already in the list before anything
    // that a procedure started by the hook may add.
    void acqireNextPrinter(bool cancelled) override {
        note(cancelled ? "acqireNextPrinter(YES)" : "acqireNextPrinter(NO)");
        if (onNext) {
            onNext(cancelled);
        }
    }
    void updateOutlineDataSource() override { note("updateOutlineDataSource"); }
    void setBtnStateOnDisablePrinter() override { note("setBtnStateOnDisablePrinter"); }
    void setSchedulingIcon() override { note("setSchedulingIcon"); }
    void showPrinterDetailPanel(int32_t r) override {
        note("showPrinterDetailPanel");
        // The name list has no room for the argument, so the result codes go into a list of their
        // own, in call order.
        detailResults.push_back(r);
    }
    void sceheduleSetError() override { note("sceheduleSetError"); }
    void showSchedulePanel() override { note("showSchedulePanel"); }
    void printerConnectionErrorAlert() override { note("printerConnectionErrorAlert"); }

private:
    QVCAPrinterManager& registry_;
};

// A printer that answers each question with a scripted code and records
// the order of the questions.
struct Script {
    std::map<std::string, int32_t> codes; // by method; 0 when absent
    std::vector<std::string> asked;
    // Runs on the thread that asks, before the answer is returned, so whatever it does has taken
    // effect by the time the procedure sees the code.
    std::function<void(const std::string&)> onAsk;
    // Guards the other members while a worker asks. The tests set up and read the script without
    // it, which is sound only before start() or after waitForAll().
    std::mutex mutex;
};

// Replaces the questions of the real mediator, so a procedure's choice of steps can be tested
// without traffic to the printer. An answer is only a code: nothing is written to the registry
// here, so a registry change seen by a test comes from the procedure itself. The script belongs to
// the fixture and outlives each mediator.
class ScriptedMediator : public DVKMediator {
public:
    ScriptedMediator(app::DVKOperator* op, const QString& id, QVCAPrinterManager& reg, Script& s)
        : DVKMediator(op, id, reg), s_(s) {}
    // Notes the question, then looks up its code: with codes {{"status", 2}}, "status" answers 2
    // and "open" answers 0. The hook is copied under the lock but called after its release, since
    // the cancel test's hook blocks until another thread has run, and a hook that touched the
    // script under the lock would deadlock.
    int32_t ask(const char* name) {
        std::function<void(const std::string&)> hook;
        int32_t code = 0;
        {
            std::lock_guard g(s_.mutex);
            s_.asked.emplace_back(name);
            // Looks before indexing, because operator[] would insert an entry for each method that
            // has no scripted code.
            code = s_.codes.count(name) ? s_.codes[name] : 0;
            hook = s_.onAsk;
        }
        if (hook) {
            hook(name);
        }
        return code;
    }
    int32_t openAdminPort() override { return ask("open"); }
    int32_t closeAdminPort() override { return ask("close"); }
    int32_t printerBasicInfo(bool) override { return ask("basic"); }
    int32_t printerStatus(bool) override { return ask("status"); }
    int32_t loadedMediaType(bool) override { return ask("media"); }
    int32_t calibrationHistory(bool) override { return ask("calibration"); }
    // Recorded under a name of its own, so the expected lists can tell the read of one medium from
    // the read of the whole history. The medium asked for is not recorded.
    int32_t calibrationHistoryWithMedia(int32_t, bool) override {
        return ask("calibrationOfMedia");
    }
    int32_t colorCheckSchedule(bool) override { return ask("schedule"); }
    int32_t setcolorCheckSchedule(const QVariantMap&, bool) override { return ask("setSchedule"); }
    int32_t deltaESetting(bool) override { return ask("deltaE"); }
    int32_t setdeltaESetting(const QVariantMap&, bool) override { return ask("setDeltaE"); }
    int32_t sensorInfo(bool) override { return ask("sensor"); }

private:
    Script& s_;
};

// Each test adds its printers, calls makeProcs, starts procedures with data from dataFor and then
// waits for the workers. makeProcs has to come before dataFor, which creates the address through
// procs_.
class DeviceThreads : public RegistryTest {
protected:
    // The plug-in is bound once for the whole suite. The outcome is kept in a static so that SetUp
    // can fail each test with a clear message instead of letting it call unbound exports.
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    // The order matters: the application object must exist before the panel, which is a widget,
    // and the registry must exist before makeProcs dereferences it.
    void SetUp() override {
        RegistryTest::SetUp();
        processApplication<QApplication>();
        ASSERT_TRUE(loaded_) << "the printer controller plug-in binds all its exports";
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        reg_ = makeRegistry();
        // The gate poll yields for real so that a waiting worker does not spin.
        clock_.setHook([](size_t, app::SleepClock::Duration d) {
            // Only the 100 ms pause takes real time, and then just 1 ms. The 1 s and 5 s pauses
            // pass straight through the hook and are merely counted.
            if (d == 100ms) {
                std::this_thread::sleep_for(1ms);
            }
        });
        panel_ = std::make_unique<app::PrinterConnectViewController>();
    }
    // The procedures go first, because they hold a reference to the registry and plain pointers to
    // the clock and the panel. The printers are stopped only when no procedure can talk to them
    // any more.
    void TearDown() override {
        procs_.reset();
        panel_.reset();
        for (auto& p : printers_) {
            p->stop();
        }
        RegistryTest::TearDown();
    }

    // A simulated printer at loopback host `host` and its registry entry.
    QString addPrinter(int host,
                       const std::function<void(printersim::PrinterConfig&)>& tweak = {}) {
        // The host number gives both the address and the serial number, so addPrinter(41) makes
        // the printer "SN41". The registry entry repeats the model, serial number and address that
        // the simulator uses. Numbers must differ within a test, since earlier printers keep
        // running until TearDown.
        printersim::PrinterConfig c;
        c.address = orv::test::loopbackAddress(host);
        const std::string serial = "SN" + std::to_string(host);
        c.model.attributes[101][1056] = pascal("Lmx T7200", {0, 3});
        c.model.attributes[101][1071] = pascal(serial);
        // Runs after the defaults and before the start, so a test can override any of them and the
        // printer never serves a half-made configuration.
        if (tweak) {
            tweak(c);
        }
        auto sim = std::make_unique<printersim::SimPrinter>(c);
        std::string error;
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
        // cannot be used in a function that returns the identifier.
        EXPECT_TRUE(sim->start(&error)) << error;
        printers_.push_back(std::move(sim));
        return reg_->appendManagementPrinter(
            {{kPM_FriendlyNameKey, ""},
             {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv4},
             {kPM_ModelNameKey, "Lmx T7200"},
             {kPM_SerialNumberKey, QString::fromStdString(serial)},
             {kPM_ConnectionAddressKey, QString::fromStdString(c.address)}});
    }

    // With scripted set, each session gets a ScriptedMediator that shares script_. Otherwise the
    // factory stays empty and the requests go to the simulated printers. A second call replaces
    // the earlier procedures, so no worker may be running then, and the panel must already be the
    // one the test wants to use.
    void makeProcs(bool scripted) {
        DVKThreadProcs::MediatorFactory factory;
        if (scripted) {
            factory = [this](app::DVKOperator* op, const QString& id, QVCAPrinterManager& reg) {
                return std::make_unique<ScriptedMediator>(op, id, reg, script_);
            };
        }
        procs_ = std::make_unique<DVKThreadProcs>(*reg_, &clock_, factory);
        procs_->setPrinterConnectViewObject(panel_.get());
        // Answers yes for each printer, so the outcome of a test depends on the session and not on
        // a network probe.
        procs_->setReachability([](auto*, auto*, const QString&) { return true; });
    }

    // Builds what one start() consumes: a new operator with its address already created, the
    // callback receiver, and the optional settings to write. The address is made while op is still
    // held here, because the move leaves op empty. The sender is passed as a plain pointer and
    // must live until waitForAll() returns. The last argument asks for the panel.
    std::unique_ptr<DVKThreadProcsData> dataFor(const QString& id, DVKThreadSender* sender,
                                                std::optional<QVariantMap> dict = std::nullopt) {
        auto op = app::DVKOperator::create();
        EXPECT_TRUE(op);
        EXPECT_TRUE(procs_->createAddress(op.get(), id));
        auto d = std::make_unique<DVKThreadProcsData>();
        d->setDVKInfo(sender, std::move(op), nullptr, id, dict, true);
        return d;
    }

    static inline bool loaded_ = false;
    // The procedures are declared after the registry, clock and panel they point to, so even the
    // implicit destruction, which runs in reverse order, removes them first.
    std::unique_ptr<QVCAPrinterManager> reg_;
    app::VirtualSleepClock clock_;
    std::unique_ptr<app::PrinterConnectViewController> panel_;
    std::unique_ptr<DVKThreadProcs> procs_;
    std::vector<std::unique_ptr<printersim::SimPrinter>> printers_;
    Script script_;
    // What the cancel test's hook saw of the panel. It is written on the panel's thread while the
    // worker waits, and read after waitForAll().
    QString shownText_;
    bool cancelOffered_ = false;
    std::string shot_;
};

// Starts three real sessions at once and checks, from the printers' side as well as from the
// callbacks, that the gate lets only one through at a time.
TEST_F(DeviceThreads, ThreePrintersAreTalkedToOneAtATime) {
    const QString ids[] = {addPrinter(41), addPrinter(42), addPrinter(43)};
    makeProcs(false);
    Recorder sender(*reg_);
    // No wait between the starts, so the workers really compete for the gate. With a wait in the
    // loop the spans below would be separate even without it.
    for (const QString& id : ids) {
        procs_->start(P::ShowPrintInfomation, dataFor(id, &sender));
    }
    procs_->waitForAll();

    // Each printer's requests, by its own time stamps, lie wholly before or
    // after every other printer's.
    std::vector<
        std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>>
        spans;
    for (const auto& p : printers_) {
        std::vector<std::chrono::steady_clock::time_point> at;
        for (const auto& e : p->events()) {
            if (e.kind == printersim::SimEvent::Kind::Request) {
                at.push_back(e.at);
            }
        }
        // Has to be fatal: min_element on an empty list returns the end iterator, which must not
        // be dereferenced.
        ASSERT_FALSE(at.empty());
        spans.emplace_back(*std::min_element(at.begin(), at.end()),
                           *std::max_element(at.begin(), at.end()));
    }
    // Once sorted by first request, comparing neighbours is enough. Spans 0-5, 6-9 and 8-12 fail
    // at the last pair, because 9 is not before 8. The workers may take the gate in any order, so
    // the order of the starts is not assumed.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
        EXPECT_LT(spans[i - 1].second, spans[i].first) << "sessions " << i - 1 << " and " << i;
    }
    // Every callback ran with the gate held (the detail panel comes after
    // the release, when the next printer's worker may already hold it).
    ASSERT_EQ(sender.calls.size(), 9u);
    // Of the nine calls three are showPrinterDetailPanel, as the three results below confirm,
    // which leaves six whose gate state is checked.
    for (size_t i = 0; i < sender.calls.size(); ++i) {
        if (sender.calls[i] != "showPrinterDetailPanel") {
            EXPECT_TRUE(sender.gateHeld[i]) << sender.calls[i];
        }
    }
    EXPECT_EQ(sender.detailResults, (std::vector<int32_t>{0, 0, 0}));
    for (const QString& id : ids) {
        EXPECT_EQ(reg_->PrinterListState(id), kListStateRead);
        EXPECT_EQ(reg_->PrinterBasicInformation(id).value(kPM_PbModelKey).toString(), "Lmx T7200");
    }
    EXPECT_FALSE(reg_->DVKUsing());
    EXPECT_FALSE(panel_->isVisible());
    // At least one 1 s pause for each of the three network sessions, counted by the virtual clock.
    EXPECT_GE(clock_.pauseCount(1s), 3u);
}

// Table of procedures against scripted failures. Code 1 is a lost connection and ends the pass;
// code 2 is a printer error and the pass goes on. Each row checks the exact questions asked and
// what the procedure leaves in the registry.
TEST_F(DeviceThreads, ResultsReachTheRegistry) {
    const QString id = addPrinter(44);
    makeProcs(true);
    struct Case {
        const char* name;
        P procedure;
        std::map<std::string, int32_t> codes;
        int32_t listState;
        // True when the procedure must reset the loaded media type to 0. Otherwise the 7 set
        // before each case has to survive.
        bool mediaZero;
        // True when the procedure must also clear the spectrophotometer flag, which in this table
        // only the information procedure does after losing the connection.
        bool unitOff;
        std::vector<std::string> asked;
    };
    // The question lists show where a pass stops. With "status" answering 2, all nine questions
    // are still asked. With "media" answering 1, the pass goes straight to "close". With "open"
    // answering 1, there is no session, so "close" is not asked either.
    const Case cases[] = {
        {"information, all read",
         P::ShowPrintInfomation,
         {},
         0,
         false,
         false,
         {"open", "basic", "status", "media", "calibrationOfMedia", "schedule", "deltaE", "sensor",
          "close"}},
        {"information, printer error",
         P::ShowPrintInfomation,
         {{"status", 2}},
         0,
         false,
         false,
         {"open", "basic", "status", "media", "calibrationOfMedia", "schedule", "deltaE", "sensor",
          "close"}},
        {"information, connection lost",
         P::ShowPrintInfomation,
         {{"media", 1}},
         1,
         true,
         true,
         {"open", "basic", "status", "media", "close"}},
        {"information, no session", P::ShowPrintInfomation, {{"open", 1}}, 1, true, true, {"open"}},
        {"update, connection lost",
         P::UpdateCalibrationHistory,
         {{"calibration", 1}},
         1,
         true,
         false,
         {"open", "media", "calibration", "close"}},
        {"update, printer error",
         P::UpdateCalibrationHistory,
         {{"media", 2}},
         0,
         false,
         false,
         {"open", "media", "calibration", "close"}},
        {"measurement, connection lost",
         P::ChangeViewToMeasurement,
         {{"schedule", 1}},
         1,
         true,
         false,
         {"open", "schedule", "close"}},
        {"selection, media lost",
         P::SelectPrinterDidChange,
         {{"media", 1}},
         1,
         true,
         false,
         {"open", "media", "close"}},
        {"selection, calibration lost",
         P::SelectPrinterDidChange,
         {{"calibration", 1}},
         1,
         true,
         false,
         {"open", "media", "calibration", "close"}},
        {"show schedule, connection lost",
         P::ShowSchedule,
         {{"schedule", 1}},
         1,
         false,
         false,
         {"open", "schedule", "close"}},
        {"start-up, all read",
         P::ApplicationStarted,
         {},
         0,
         false,
         false,
         {"open", "basic", "status", "media", "calibration", "schedule", "close"}},
        {"start-up, connection lost",
         P::ApplicationStarted,
         {{"status", 1}},
         1,
         false,
         false,
         {"open", "basic", "status", "close"}},
    };
    // The basic information is held, so the update, selection and
    // measurement procedures do not read it again.
    reg_->setPrinterBasicInformation(
        {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "SN44"}, {kPM_PbUnitKey, true}}, id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_.codes = c.codes;
        script_.asked.clear();
        // Every case starts from the same values, because an earlier one may have cleared the
        // media type or the unit flag. Starting from "not connected" also means that a successful
        // read has to change the state itself.
        reg_->setPrinterListState(kListStateNotConnected, id);
        reg_->setPrinterLoadedMediaTypeEx(7, id);
        reg_->setPrinterBasicInformation(
            {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "SN44"}, {kPM_PbUnitKey, true}}, id);
        Recorder sender(*reg_);
        // There is no further printer in these cases, so the hook ends the start-up walk by
        // closing the progress view.
        sender.onNext = [this](bool) { procs_->closeProgressView(); };
        procs_->start(c.procedure, dataFor(id, &sender));
        // Must return before the sender leaves scope at the end of the loop body, since the worker
        // calls it through a plain pointer.
        procs_->waitForAll();
        EXPECT_EQ(script_.asked, c.asked);
        EXPECT_EQ(reg_->PrinterListState(id), c.listState);
        EXPECT_EQ(reg_->PrinterLoadedMediaTypeEx(id), c.mediaZero ? 0 : 7);
        EXPECT_EQ(reg_->PrinterHasSpectroPhotoMeter(id), !c.unitOff);
        EXPECT_FALSE(reg_->DVKUsing());
    }
}

// The 1 s pause before a network session goes with the panel: selecting a printer pauses once with
// it and not at all without it. The schedule procedure pauses even when the caller asks for no
// panel.
TEST_F(DeviceThreads, PausesBeforeTheSession) {
    const QString id = addPrinter(49);
    makeProcs(true);
    struct Case {
        const char* name;
        P procedure;
        bool showPanel;
        size_t networkPauses; // of 1 s
    };
    const Case cases[] = {
        {"selection with panel", P::SelectPrinterDidChange, true, 1},
        {"selection without panel", P::SelectPrinterDidChange, false, 0},
        {"measurement without panel", P::ChangeViewToMeasurement, false, 0},
        {"schedule (panel always)", P::ShowSchedule, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock counts over the whole test, so each case compares with the count taken just
        // before it.
        const size_t before = clock_.pauseCount(1s);
        auto d = dataFor(id, nullptr);
        // Fills the data a second time to set the panel choice, which dataFor fixes at true. This
        // brings in a new operator without an address, so the address has to be created again
        // before the start.
        d->setDVKInfo(nullptr, app::DVKOperator::create(), nullptr, id, std::nullopt, c.showPanel);
        ASSERT_TRUE(procs_->createAddress(d->dvkOperator(), id));
        procs_->start(c.procedure, std::move(d));
        procs_->waitForAll();
        EXPECT_EQ(clock_.pauseCount(1s) - before, c.networkPauses);
        // An absolute count and not a difference: no case so far may have used the 5 s pause.
        EXPECT_EQ(clock_.pauseCount(5s), 0u) << "no USB printer here";
    }
}

TEST_F(DeviceThreads, PrinterAddresses) {
    const QString v4 = addPrinter(45);
    // The entry claims IPv6 but carries an IPv4 literal, so creating its address has to fail on
    // the form of the name alone.
    const QString v6 = reg_->appendManagementPrinter({{kPM_FriendlyNameKey, ""},
                                                      {kPM_ConnectionTypeKey, kPM_ConTypeNameIPv6},
                                                      {kPM_ModelNameKey, "Lmx T7200"},
                                                      {kPM_SerialNumberKey, "SN"},
                                                      {kPM_ConnectionAddressKey, "127.0.0.45"}});
    makeProcs(true);
    struct Case {
        const char* name;
        QString id;
        int32_t stateBefore;
        bool made;
        int32_t stateAfter;
    };
    // The second row has to change the list state, which records the reason for the failure. In
    // the third row the state set beforehand is itself the reason for refusing, and it stays as it
    // was.
    const Case cases[] = {
        {"IPv4", v4, kListStateNotConnected, true, kListStateNotConnected},
        {"IPv6 with a name that is not IPv6", v6, kListStateNotConnected, false,
         kListStateNotIPv6Address},
        {"another device at the address", v4, kListStateOtherDevice, false, kListStateOtherDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reg_->setPrinterListState(c.stateBefore, c.id);
        auto op = app::DVKOperator::create();
        ASSERT_TRUE(op);
        EXPECT_EQ(procs_->createAddress(op.get(), c.id), c.made);
        EXPECT_EQ(op->isAddressCreated(), c.made);
        EXPECT_EQ(reg_->PrinterListState(c.id), c.stateAfter);
    }
    // The second case left this entry at kListStateNotIPv6Address, so finding
    // kListStateNotConnected afterwards shows that the call without an operator sets the state too
    // and does not merely return false.
    EXPECT_FALSE(procs_->createAddress(nullptr, v6));
    EXPECT_EQ(reg_->PrinterListState(v6), kListStateNotConnected);

    struct Code {
        int32_t plugin;
        int32_t state;
    };
    // The mapping is a static function of the plug-in's result code, so it is checked without a
    // session. Only the busy USB port has a state of its own here; the other two failures both
    // become "not connected".
    for (const Code& c : {Code{kPrinterResultUSBInUse, kListStateNoAddress},
                          Code{kPrinterResultNoConnection, kListStateNotConnected},
                          Code{kPrinterResultFailed, kListStateNotConnected}}) {
        EXPECT_EQ(DVKThreadProcs::listStateForAddressFailure(c.plugin), c.state) << c.plugin;
    }
    // Only the real IPv6 literal passes. An IPv4 literal, an empty name and a name that does not
    // resolve are refused; the .invalid domain is reserved, so that last name cannot come to
    // exist.
    EXPECT_TRUE(DVKThreadProcs::isIPv6Address("::1"));
    EXPECT_FALSE(DVKThreadProcs::isIPv6Address("127.0.0.45"));
    EXPECT_FALSE(DVKThreadProcs::isIPv6Address(""));
    EXPECT_FALSE(DVKThreadProcs::isIPv6Address("no-such-host.invalid"));
}

TEST_F(DeviceThreads, CancelDuringTheWalkStopsAtTheNextCheck) {
    orv::app::installStringTable({}); // the panel as a person reads it
    // SetUp built its panel before this string table was installed, so a new one is made to pick
    // up the texts. It must come before makeProcs, which hands over the plain pointer.
    panel_ = std::make_unique<app::PrinterConnectViewController>();
    const QString ids[] = {addPrinter(46), addPrinter(47)};
    makeProcs(true);
    // The user presses cancel while the first printer's status is read.
    script_.onAsk = [this](const std::string& name) {
        if (name == "status") {
            // Runs on the panel's thread while the worker blocks, so the click has been handled
            // before "status" is answered and the next check is sure to see it. A blocking queued
            // call deadlocks when made from the receiver's own thread, so this hook relies on
            // being called by a worker while the test thread handles events in waitForAll().
            QMetaObject::invokeMethod(
                panel_.get(),
                [this] {
                    // What the user sees while the walk runs: the connecting
                    // text and an enabled cancel button.
                    shownText_ = panel_->windowTitle() + " | " +
                                 panel_->findChild<QLabel*>("oConnectLabel")->text();
                    auto* cancel = panel_->findChild<QPushButton*>("oCancelBtn");
                    cancelOffered_ = cancel->isVisible() && cancel->isEnabled();
                    // The path is printed if the text comparison fails, so the picture can be
                    // looked at. It is taken before the click, because cancelling disables the
                    // button.
                    shot_ = orv::test::makeTempDir("panel") + "/walk.png";
                    panel_->grab().save(QString::fromStdString(shot_));
                    cancel->click();
                },
                Qt::BlockingQueuedConnection);
        }
    };
    Recorder sender(*reg_);
    // Index of the printer to start next; ids[0] is started directly below.
    size_t next = 1;
    sender.onNext = [&](bool cancelled) {
        // A cancelled walk takes the other branch although ids[1] is still waiting, so the second
        // printer is never started.
        if (!cancelled && next < std::size(ids)) {
            procs_->start(P::ApplicationStarted, dataFor(ids[next++], &sender));
        } else {
            procs_->closeProgressView(); // the walk ends
        }
    };
    // Clears the cancel flag before the walk begins, so the only cancel in this test is the click
    // made in the hook.
    procs_->setProcCancelFlag(false);
    procs_->start(P::ApplicationStarted, dataFor(ids[0], &sender));
    procs_->waitForAll();
    // The question in progress is finished and the session is closed properly, but "media", which
    // follows "status" in an uncancelled start-up pass, is not asked.
    EXPECT_EQ(script_.asked, (std::vector<std::string>{"open", "basic", "status", "close"}));
    EXPECT_EQ(shownText_, "Printer | Connecting to the printer...") << shot_;
    EXPECT_TRUE(cancelOffered_);
    EXPECT_EQ(sender.calls, (std::vector<std::string>{"acqireNextPrinter(YES)"}));
    EXPECT_FALSE(panel_->findChild<QPushButton*>("oCancelBtn")->isEnabled());
    EXPECT_EQ(reg_->PrinterListState(ids[0]), kListStateRead);
    EXPECT_EQ(reg_->PrinterListState(ids[1]), kListStateNotConnected) << "never read";
    EXPECT_FALSE(reg_->DVKUsing());
}

TEST_F(DeviceThreads, FailedScheduleWriteIsReportedAfterThePanelAndGate) {
    // The printer refuses every schedule write.
    const QString id = addPrinter(
        48, [](printersim::PrinterConfig& c) { c.model.control.refuseScheduleWrite = true; });
    makeProcs(false);
    // Both start as true, so the checks at the end also fail if the error callback never comes.
    bool panelUp = true;
    bool gateHeld = true;
    // Samples the panel and the gate at the moment of the error callback; after waitForAll() both
    // would be down whatever the order had been. onError has to be set before the start, because
    // calling an empty std::function throws.
    struct Late : Recorder {
        using Recorder::Recorder;
        std::function<void()> onError;
        void sceheduleSetError() override {
            Recorder::sceheduleSetError();
            onError();
        }
    } late(*reg_);
    late.onError = [&] {
        panelUp = panel_->isVisible();
        gateHeld = reg_->DVKUsing();
    };
    procs_->start(P::SetSchedule,
                  dataFor(id, &late, QVariantMap{{kPM_CcshTimingKey, 2}, {kPM_CcshHourKey, 9}}));
    procs_->waitForAll();
    // The exact list also fixes the order: the icon is updated first and the error comes last,
    // with no connection alert in between.
    EXPECT_EQ(late.calls, (std::vector<std::string>{"setSchedulingIcon", "sceheduleSetError"}));
    EXPECT_FALSE(panelUp);
    EXPECT_FALSE(gateHeld);
    EXPECT_EQ(reg_->PrinterListState(id), kListStateRead) << "a refusal is no connection error";
    EXPECT_TRUE(reg_->PrinterCalibrationSchedule(id).isEmpty()) << "a refused schedule is not kept";
}

// The mediator's reads through the plug-in against a simulated printer. A
// reply lost once is sent again; a printer that stops answering times out,
// which the plug-in reports as a printer failure, not a lost connection: the
// entry is skipped and the pass goes on. The extended-warning detail code in
// the printer's list sets the status flag.
TEST_F(DeviceThreads, MediatorReadsFromThePrinter) {
    // A dropped reply costs the protocol's time budget: keep it short.
    setenv("ORVANE_HRMP_TIMING", "50,10", 1);
    using Kind = printersim::FaultRule::Kind;
    // Five media in the printer's table: the common information is read
    // once, then each medium's own (six calls).
    const auto dropCalibrationReads = [](int after, int count) {
        // Lets the first `after` matching requests through and then drops the replies to the next
        // `count`, with -1 for no limit. (2, 1) hits the third call, the second medium, once, so
        // the repeat succeeds and five entries remain. (5, -1) hits the sixth call, the fifth
        // medium, each time it is sent, which leaves four.
        return std::vector<printersim::FaultRule>{{.kind = Kind::DropReply,
                                                   .opcode = printersim::kOpExecuteMethod,
                                                   .count = count,
                                                   .after = after,
                                                   .method = kCalibrationInformationMethod}};
    };
    struct Case {
        const char* name;
        std::vector<printersim::FaultRule> faults;
        qsizetype entries;
    } cases[] = {
        {"every entry read", {}, 5},
        {"a reply lost once is sent again", dropCalibrationReads(2, 1), 5},
        {"no answer to the last medium", dropCalibrationReads(5, -1), 4},
    };
    // Counts on through both loops, giving hosts 50 to 52 and then 53 to 55, because the printers
    // of earlier cases are still running on their addresses.
    int host = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id =
            addPrinter(host++, [&](printersim::PrinterConfig& p) { p.faults = c.faults; });
        makeProcs(false);
        auto op = app::DVKOperator::create();
        ASSERT_TRUE(procs_->createAddress(op.get(), id));
        // Starts as false, so finding it true afterwards shows that the pass set it, even when one
        // medium was skipped.
        reg_->setPrinterAllCalibrationInfoGetted(false, id);
        // Used directly on the test thread, without a procedure or the gate. It holds a plain
        // pointer to the operator, so the operator is declared first and destroyed last.
        DVKMediator m(op.get(), id, *reg_);
        ASSERT_EQ(m.openAdminPort(), kMediatorOk);
        EXPECT_EQ(m.calibrationHistory(false), kMediatorOk);
        m.closeAdminPort();
        EXPECT_EQ(reg_->PrinterCalibrationInformations(id).size(), c.entries);
        EXPECT_TRUE(reg_->PrinterAllCalibrationInfoGetted(id));
    }
    // Environment variables belong to the process, so without this the short time budget would
    // also apply to the status reads below and to later tests.
    unsetenv("ORVANE_HRMP_TIMING");

    // One exact code sets the flag: 0x018A1001 does, while its neighbours ending in 1000 and 1002
    // do not. In the second row it stands second, so the whole list has to be searched, yet the
    // reported detail code is still the first of the list.
    struct Status {
        std::vector<uint32_t> detailCodes;
        bool extendedWarning;
    } statuses[] = {
        {{0x02000000}, false},
        {{0x02000000, 0x018A1001}, true},
        {{0x018A1000, 0x018A1002}, false},
    };
    for (const Status& st : statuses) {
        const QString id = addPrinter(host++, [&](printersim::PrinterConfig& p) {
            p.model.device.detailCodes = st.detailCodes;
        });
        auto op = app::DVKOperator::create();
        ASSERT_TRUE(procs_->createAddress(op.get(), id));
        DVKMediator m(op.get(), id, *reg_);
        ASSERT_EQ(m.openAdminPort(), kMediatorOk);
        EXPECT_EQ(m.printerStatus(false), kMediatorOk);
        m.closeAdminPort();
        const QVariantMap status = reg_->PrinterStatusCodeDict(id);
        EXPECT_EQ(status.value(kPM_StatusonExtWarnKey).toBool(), st.extendedWarning)
            << st.detailCodes.size();
        EXPECT_EQ(status.value(kPM_StatusDetailKey).toUInt(), st.detailCodes.front());
    }
}

} // namespace
