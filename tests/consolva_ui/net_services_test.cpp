// The Bonjour services of managed printers: made only for printers reached
// over Bonjour, for the name, type and domain of the Bonjour record the
// printer controller plug-in (here the test plug-in) gives, and their outcome
// handed to the device threads that wait for it.
#include "console_ui_fixture.h"
#include "consolva_ui/cv_printer_net_services.h"

#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "ac_param_manager.h"
#include "ac_sleep_clock.h"
#include "dnssd/ds_source.h"
#include "stub_access.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace orv::consolva::test {
namespace {

// Answers every resolution at the next run: with an address or without a
// service.
class AnsweringSource final : public dnssd::DNSSDSource {
public:
    struct Op final : dnssd::DNSSDOperation {};
    std::unique_ptr<dnssd::DNSSDOperation> browse(const std::string&, const std::string&,
                                                  BrowseReport) override {
        return nullptr;
    }
    std::unique_ptr<dnssd::DNSSDOperation> resolve(const std::string& name, const std::string& type,
                                                   const std::string& domain, int,
                                                   ResolveReport report) override {
        asked.push_back(name + "|" + type + "|" + domain);
        report_ = std::move(report);
        return std::make_unique<Op>();
    }
    void run(int) override {
        if (!report_) {
            return;
        }
        auto report = std::move(report_);
        report_ = nullptr;
        if (!found) {
            report(nullptr);
            return;
        }
        dnssd::ResolvedService svc;
        sockaddr_in in{};
        in.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.62", &in.sin_addr);
        sockaddr_storage st{};
        std::memcpy(&st, &in, sizeof in);
        svc.addresses.push_back(st);
        report(&svc);
    }
    std::vector<std::string> asked;
    bool found = true;

private:
    ResolveReport report_;
};

// Fills a record text field; `text` may fill it to the end without a NUL.
template <size_t N>
void fill(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

class NetServices : public ConsoleUiTest {
protected:
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL_STUB);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }

    void SetUp() override {
        ConsoleUiTest::SetUp();
        ASSERT_TRUE(loaded_);
        control_ = loadedStubControl(ORVANE_TEST_PONTREL_STUB, "PontrelStub");
        ASSERT_NE(control_, nullptr);
        std::memset(control_, 0, sizeof *control_);
        op_ = app::DVKOperator::create();
        ASSERT_NE(op_, nullptr);
    }
    void TearDown() override {
        op_.reset();
        ConsoleUiTest::TearDown();
    }
    // The plug-in's Bonjour record of the printer.
    void announce(const std::string& name, const std::string& type, const std::string& domain) {
        control_->hasBonjour = 1;
        fill(control_->bonjour.serviceName, name);
        fill(control_->bonjour.serviceType, type);
        fill(control_->bonjour.serviceDomain, domain);
    }
    // Serves events until the device threads learn an outcome (at most
    // `limitMs`, so a hang fails).
    static void serveUntilOutcome(DVKThreadProcs& procs, int limitMs) {
        QElapsedTimer waited;
        waited.start();
        while (procs.didResolve() == kResolvePending && waited.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    static inline bool loaded_ = false;
    StubControl* control_ = nullptr;
    std::unique_ptr<app::DVKOperator> op_;
};

TEST_F(NetServices, BonjourPrintersResolveForTheDeviceThreads) {
    auto registry = makeRegistry();
    app::VirtualSleepClock clock;
    DVKThreadProcs procs(*registry, &clock);
    AnsweringSource source;
    PrinterNetServices services(*registry, procs, &source);
    // The record the suite's plug-in gives a Bonjour printer: its address
    // with the printers' service type and the local domain.
    announce("Lmx T7200 (Hall 2)", "_printer._tcp.", "local.");
    const QString bonjour =
        registry->appendManagementPrinter({{kPM_ConnectionTypeKey, "Bonjour"},
                                           {kPM_ModelNameKey, "Lmx T7200"},
                                           {kPM_SerialNumberKey, "S1"},
                                           {kPM_ConnectionAddressKey, "Lmx T7200 (Hall 2)"}});
    const QString network =
        registry->appendManagementPrinter({{kPM_ConnectionTypeKey, "IPv4"},
                                           {kPM_ModelNameKey, "Lmx T7200"},
                                           {kPM_SerialNumberKey, "S2"},
                                           {kPM_ConnectionAddressKey, "10.0.0.2"}});

    EXPECT_EQ(nullptr, services.makeService(*op_, network));
    EXPECT_EQ(nullptr, services.makeService(*op_, "unknown"));

    struct Case {
        bool found;
        bool ownOutcome; // the walk's outcome instead of the plain state
        int32_t state;
        const char* address; // stored as the printer's address by the walk
    };
    const Case cases[] = {
        {true, false, kResolveDone, ""},
        {false, false, kResolveFailed, ""},
        {true, true, kResolveDone, "127.0.0.62"},
        {false, true, kResolveFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.found << c.ownOutcome);
        source.found = c.found;
        procs.setDidResolve(kResolvePending);
        registry->setPrinterIPAddress({}, bonjour);
        PrinterNetServices::Outcome walk;
        if (c.ownOutcome) {
            walk = [&](int32_t state, const QString& name, const QStringList& ipv4) {
                EXPECT_EQ("Lmx T7200 (Hall 2)", name);
                for (const QString& a : ipv4) {
                    registry->setPrinterIPAddress(a, bonjour);
                }
                procs.setDidResolve(state);
            };
        }
        std::unique_ptr<BonjourService> service = services.makeService(*op_, bonjour, walk);
        ASSERT_NE(nullptr, service);
        service->resolveWithTimeout(std::chrono::seconds(3));
        // The service pumps the source from a short timer.
        serveUntilOutcome(procs, 2000);
        EXPECT_EQ(c.state, procs.didResolve());
        EXPECT_EQ(c.address, registry->PrinterIPAddress(bonjour));
    }
    EXPECT_EQ((std::vector<std::string>(4, "Lmx T7200 (Hall 2)|_printer._tcp.|local.")),
              source.asked);
}

// The service is the one the plug-in's record names, whatever its type and
// domain; a plug-in that holds no printer gives no record and so no
// service, and texts that fill their fields are read to the field's end only.
TEST_F(NetServices, TheRecordNamesTheService) {
    // A print queue reached over Bonjour counts as a Bonjour printer.
    queues_ = {{"Q1", "Q1", "dnssd://Queue%20Printer._ipp._tcp.local./"}};
    RegistryServices withQueue = services();
    withQueue.queueAddress = [](const QString&) {
        return std::optional(std::pair{QStringLiteral("Bonjour"), QStringLiteral("Queue Printer")});
    };
    QVCAPrinterManager registry(withQueue);
    app::VirtualSleepClock clock;
    DVKThreadProcs procs(registry, &clock);
    AnsweringSource source;
    PrinterNetServices services(registry, procs, &source);
    const QString bonjour =
        registry.appendManagementPrinter({{kPM_ConnectionTypeKey, "Bonjour"},
                                          {kPM_ModelNameKey, "Lmx T7200"},
                                          {kPM_SerialNumberKey, "S1"},
                                          {kPM_ConnectionAddressKey, "Lmx T7200 (Hall 2)"}});
    const QString queue =
        registry.appendManagementPrinter({{kPM_FriendlyNameKey, "Q1"},
                                          {kPM_ConnectionTypeKey, "System_Installed"},
                                          {kPM_ModelNameKey, "Lmx T7200"},
                                          {kPM_SerialNumberKey, "S3"}});
    ASSERT_EQ("Bonjour", registry.connectionName(queue));

    struct Case {
        const char* what;
        const QString* printer;
        bool record; // whether the plug-in fills the record
        std::string name, type, domain;
        const char* asked; // nullptr: no service
    };
    const Case cases[] = {
        {"another type and domain", &bonjour, true, "Lmx T7200 (Hall 2)", "_ipp._tcp.",
         "example.org.", "Lmx T7200 (Hall 2)|_ipp._tcp.|example.org."},
        {"no printer in the plug-in", &bonjour, false, "", "", "", nullptr},
        {"an empty service name", &bonjour, true, "", "_printer._tcp.", "local.", nullptr},
        {"type and domain filling their fields", &bonjour, true, "Lmx T7200 (Hall 2)",
         "_abcdefghijklm._tcp.", "abcdefghijklmnopqrs.",
         "Lmx T7200 (Hall 2)|_abcdefghijklm._tcp.|abcdefghijklmnopqrs."},
        {"a print queue over Bonjour", &queue, true, "Queue Printer", "_ipp._tcp.", "local.",
         "Queue Printer|_ipp._tcp.|local."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&control_->bonjour, 0, sizeof control_->bonjour);
        control_->hasBonjour = 0;
        if (c.record) {
            announce(c.name, c.type, c.domain);
        }
        source.asked.clear();
        procs.setDidResolve(kResolvePending);
        registry.setPrinterIPAddress({}, *c.printer);
        QString reported;
        std::unique_ptr<BonjourService> service = services.makeService(
            *op_, *c.printer, [&](int32_t state, const QString& name, const QStringList&) {
                reported = name;
                procs.setDidResolve(state);
            });
        if (!c.asked) {
            EXPECT_EQ(nullptr, service);
            continue;
        }
        ASSERT_NE(nullptr, service);
        service->resolveWithTimeout(std::chrono::seconds(3));
        serveUntilOutcome(procs, 2000);
        EXPECT_EQ(kResolveDone, procs.didResolve());
        EXPECT_EQ(std::vector<std::string>{c.asked}, source.asked);
        EXPECT_EQ(QString::fromStdString(c.name), reported);
    }
}

// A printer announced under a type other than the printers' usual one, by the
// avahi-daemon of this test's network namespace, is resolved under the
// type its record names, and its IPv4 address reaches the walk.
TEST_F(NetServices, AnnouncedUnderTheRecordsTypeIsResolved) {
    ORV_REQUIRE_SERVICE("avahi");
    const pid_t announced = orv::test::startProgram(
        {"avahi-publish-service", "Sim Printer", "_ipp._tcp", "47545", "product=(Lmx T7200)"});
    ASSERT_GT(announced, 0);
    struct Stop {
        pid_t pid;
        ~Stop() { orv::test::stopProgram(pid); }
    } stop{announced};

    auto registry = makeRegistry();
    app::VirtualSleepClock clock;
    DVKThreadProcs procs(*registry, &clock);
    PrinterNetServices services(*registry, procs); // the system's discovery
    const QString bonjour =
        registry->appendManagementPrinter({{kPM_ConnectionTypeKey, "Bonjour"},
                                           {kPM_ModelNameKey, "Lmx T7200"},
                                           {kPM_SerialNumberKey, "S1"},
                                           {kPM_ConnectionAddressKey, "Sim Printer"}});
    announce("Sim Printer", "_ipp._tcp.", "local.");
    procs.setDidResolve(kResolvePending);
    QStringList addresses;
    std::unique_ptr<BonjourService> service = services.makeService(
        *op_, bonjour, [&](int32_t state, const QString&, const QStringList& ipv4) {
            addresses = ipv4;
            procs.setDidResolve(state);
        });
    ASSERT_NE(nullptr, service);
    service->resolveWithTimeout(
        std::chrono::seconds(app::ExternalParamManager().bonjourResolveTimeOut()));
    serveUntilOutcome(procs, 10000);
    EXPECT_EQ(kResolveDone, procs.didResolve());
    EXPECT_FALSE(addresses.isEmpty());
}

} // namespace
} // namespace orv::consolva::test
