// The Bonjour services of managed printers: named by the registry entry,
// made only for Bonjour printers, and their outcome handed to the device
// threads that wait for it.
#include "console_ui_fixture.h"
#include "consolva_ui/cv_printer_net_services.h"

#include "ac_sleep_clock.h"
#include "dnssd/ds_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>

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

class NetServices : public ConsoleUiTest {};

TEST_F(NetServices, BonjourPrintersResolveForTheDeviceThreads) {
    auto registry = makeRegistry();
    app::VirtualSleepClock clock;
    DVKThreadProcs procs(*registry, &clock);
    AnsweringSource source;
    PrinterNetServices services(*registry, procs, &source);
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

    EXPECT_EQ(nullptr, services.makeService(network));
    EXPECT_EQ(nullptr, services.makeService("unknown"));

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
        std::unique_ptr<BonjourService> service = services.makeService(bonjour, walk);
        ASSERT_NE(nullptr, service);
        service->resolveWithTimeout(std::chrono::seconds(3));
        // The service pumps the source from a short timer: serve events
        // until it reports (at most 2 s, so a hang fails).
        QElapsedTimer waited;
        waited.start();
        while (procs.didResolve() == kResolvePending && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        EXPECT_EQ(c.state, procs.didResolve());
        EXPECT_EQ(c.address, registry->PrinterIPAddress(bonjour));
    }
    EXPECT_EQ((std::vector<std::string>(4, "Lmx T7200 (Hall 2)|_printer._tcp.|local.")),
              source.asked);
}

} // namespace
} // namespace orv::consolva::test
