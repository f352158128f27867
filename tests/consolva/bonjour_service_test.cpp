// The console's Bonjour network service over a scripted discovery source:
// what each way a resolution ends tells the device threads, and that a
// stopped resolution reports nothing.

#include "registry/rg_bonjour_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <optional>

using namespace orv::consolva;
namespace dnssd = orv::dnssd;

namespace {

// Qt allows one application object per process, so both tests share this one, built on the first
// call. QCoreApplication keeps references to argc and argv, which is why they are static too.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bonjour_service_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

enum class Script { CannotStart, Addresses, NoService, NoAddresses, Silent };

// Delivers its one scripted report on the first run() after resolve().
class ScriptedSource final : public dnssd::DNSSDSource {
public:
    explicit ScriptedSource(Script script) : script_(script) {}

    // Stands for a running resolution: live points at it from construction to destruction, so a
    // null live tells a test that the service has let go of it. The destructor compares first
    // because a newer Op may already have taken its place, and an older one must not clear that.
    struct Op final : dnssd::DNSSDOperation {
        ScriptedSource* src;
        explicit Op(ScriptedSource* s) : src(s) { src->live = this; }
        ~Op() override {
            if (src->live == this) {
                src->live = nullptr;
            }
        }
    };

    std::unique_ptr<dnssd::DNSSDOperation> browse(const std::string&, const std::string&,
                                                  BrowseReport) override {
        return nullptr;
    }

    std::unique_ptr<dnssd::DNSSDOperation> resolve(const std::string& name, const std::string& type,
                                                   const std::string& domain, int timeoutMs,
                                                   ResolveReport report) override {
        // Type and domain are joined without a dot, so the expected text in the test reads
        // "_tcplocal.".
        asked = name + "." + type + domain;
        askedTimeoutMs = timeoutMs;
        if (script_ == Script::CannotStart) {
            // Returns before the report is stored, so in this script nothing can arrive through
            // run(); the service has to notice the null operation itself.
            return nullptr;
        }
        report_ = std::move(report);
        return std::make_unique<Op>(this);
    }

    void run(int) override {
        // Counted before the early return, so a call made after the operation has ended still
        // shows up in runs.
        ++runs;
        if (!live || !report_) {
            return;
        }
        // The report is taken out before it is called, so it is delivered at most once even if the
        // callback ends the operation or starts another. The explicit null is needed because a
        // moved-from std::function has an unspecified state, and the check above relies on it
        // being empty.
        auto report = std::move(report_);
        report_ = nullptr;
        dnssd::ResolvedService svc;
        svc.name = "Printer";
        if (script_ == Script::Addresses) {
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_port = htons(9100);
            inet_pton(AF_INET, "127.0.0.61", &in.sin_addr);
            // Addresses travel as sockaddr_storage, which has room for IPv6 too; the IPv4
            // structure is copied into its front and the rest stays zero.
            sockaddr_storage st{};
            std::memcpy(&st, &in, sizeof in);
            svc.addresses.push_back(st);
        }
        switch (script_) {
        case Script::Addresses:
        case Script::NoAddresses:
            // The service object lives on this stack frame, so the pointer is valid only during
            // the call.
            report(&svc);
            break;
        case Script::NoService:
            report(nullptr);
            break;
        default:
            break;
        }
    }

    Op* live = nullptr;
    std::string asked;
    int askedTimeoutMs = -1;
    int runs = 0;

private:
    Script script_;
    ResolveReport report_;
};

// Runs the event loop until `done` or 2 s (a hang fails, never blocks).
template <class Pred>
void spinUntil(Pred done) {
    // QElapsedTimer gives elapsed time, so the limit does not depend on the wall clock being left
    // alone.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(BonjourService, ResolutionOutcomes) {
    application();
    struct Case {
        const char* what;
        Script script;
        // The exact sequence expected, so a duplicate report fails as surely as a missing one.
        std::vector<int32_t> outcomes;
        size_t addresses;
    } cases[] = {
        {"resolved with an address", Script::Addresses, {kResolveDone}, 1},
        {"facility cannot start", Script::CannotStart, {kResolveFailed}, 0},
        {"completed without a service", Script::NoService, {kResolveFailed}, 0},
        {"completed without addresses", Script::NoAddresses, {kResolveFailed}, 0},
        {"no report (the device threads time out)", Script::Silent, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSource source(c.script);
        // Declared before the service so that it outlives it: the callback holds a reference to
        // this vector.
        std::vector<int32_t> seen;
        DNSSDBonjourService service(source, "Printer", "_pdl-datastream._tcp", "local.",
                                    [&](int32_t s) { seen.push_back(s); });
        service.resolveWithTimeout(std::chrono::seconds(5));
        EXPECT_EQ(source.asked, "Printer._pdl-datastream._tcplocal.");
        EXPECT_EQ(source.askedTimeoutMs, 5000);
        // The silent script never fills seen, so the wait also ends after three runs. A report
        // would be due on the first run, which makes three enough to show that none comes.
        spinUntil([&] { return !seen.empty() || source.runs >= 3; });
        service.stop();
        EXPECT_EQ(seen, c.outcomes);
        // Read after stop(), so the address found must survive the end of the resolution.
        EXPECT_EQ(service.addresses().size(), c.addresses);
        EXPECT_EQ(source.live, nullptr) << "stop() must end the resolution";
    }
}

TEST(BonjourService, StoppedResolutionReportsNothing) {
    application();
    ScriptedSource source(Script::Addresses);
    std::vector<int32_t> seen;
    DNSSDBonjourService service(source, "Printer", "_pdl-datastream._tcp", "local.",
                                [&](int32_t s) { seen.push_back(s); });
    service.resolveWithTimeout(std::chrono::seconds(5));
    // No events are processed between start and stop, so the scripted address is still undelivered
    // here; one further run() on a live operation would report it.
    service.stop();
    const int runsAtStop = source.runs;
    QElapsedTimer t;
    t.start();
    // The loop keeps turning for 100 ms to give a timer left running by the service the chance to
    // fire and be noticed, either as a report or as a higher run count.
    while (t.elapsed() < 100) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(source.runs, runsAtStop) << "the facility is not pumped after stop()";
}

} // namespace
