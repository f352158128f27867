// Bonjour discovery driven by a scripted service-discovery source: browse
// windows, the resolution chain, address choice and the TXT model.

#include "DVKLibrary/bonjour_search.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <thread>

using orv::pl::Array;
using orv::pl::Dictionary;

namespace {

// Starting from zeroed storage leaves the fields not set here at zero. The text has to be a valid
// dotted address, since the result of inet_pton is not looked at.
sockaddr_storage v4(const char* text) {
    sockaddr_storage ss{};
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    in->sin_family = AF_INET;
    in->sin_port = htons(515);
    inet_pton(AF_INET, text, &in->sin_addr);
    return ss;
}

// A link-local address such as fe80::1 names a host only together with an interface, so the caller
// passes the interface index as `scope`.
sockaddr_storage v6(const char* text, uint32_t scope) {
    sockaddr_storage ss{};
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(515);
    in6->sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &in6->sin6_addr);
    return ss;
}

// Builds the DNS TXT layout: one length byte, then that many characters, with no terminator.
// "product=()" becomes the byte 10 followed by its ten characters. The length is cast to one byte,
// so an entry may hold at most 255.
std::vector<uint8_t> txt(std::initializer_list<std::string> entries) {
    std::vector<uint8_t> out;
    for (const auto& e : entries) {
        out.push_back(uint8_t(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// Serves scripted services: names per type for the browse, and per name a
// service that resolves (or never does).
class ScriptedSource final : public dvk::DNSSDSource {
public:
    // Keys carry the trailing dot, as in "_printer._tcp.". A type without an entry browses as an
    // empty list.
    std::map<std::string, std::vector<std::string>> names;               // by type
    // The key is the type directly followed by the name, such as "_printer._tcp.Both". An absent
    // key and a nullopt value act alike: the resolution starts but does not report.
    std::map<std::string, std::optional<dvk::ResolvedService>> services; // by type + name
    // Holds one key per resolve() call, answered or not, so a test can show that a name was not
    // even tried.
    std::vector<std::string> resolveLog;

    // Registers itself with the source while it exists, so destroying the handle cancels the
    // operation. It keeps a raw pointer, so the source must outlive its operations.
    struct Op final : dvk::DNSSDOperation {
        ScriptedSource* src;
        std::function<void()> deliver;
        explicit Op(ScriptedSource* s) : src(s) { src->ops.push_back(this); }
        ~Op() override { std::erase(src->ops, this); }
    };
    std::vector<Op*> ops;

    std::unique_ptr<dvk::DNSSDOperation> browse(const std::string& type, const std::string&,
                                                BrowseReport report) override {
        auto op = std::make_unique<Op>(this);
        auto list = names[type];
        // The names are captured by value and reported from run(), not from inside browse(), so
        // the caller already holds the handle when they arrive.
        op->deliver = [list, report] {
            for (const auto& n : list) {
                report(n, true);
            }
        };
        return op;
    }

    std::unique_ptr<dvk::DNSSDOperation> resolve(const std::string& name, const std::string& type,
                                                 const std::string& domain, int,
                                                 ResolveReport report) override {
        resolveLog.push_back(type + name);
        auto op = std::make_unique<Op>(this);
        auto it = services.find(type + name);
        if (it != services.end() && it->second) {
            // Name, type and domain are filled in from the request, so the scripted entries need
            // not supply them.
            dvk::ResolvedService svc = *it->second;
            svc.name = name;
            svc.type = type;
            svc.domain = domain;
            op->deliver = [svc, report] { report(&svc); };
        }
        return op;
    }

    void run(int ms) override {
        // Callbacks may start or destroy operations, which changes `ops`, so the loop walks a
        // copy.
        std::vector<Op*> now = ops;
        for (Op* op : now) {
            // An earlier callback may have destroyed this operation and left a dangling pointer in
            // the copy. It must be found in the live list before it is dereferenced.
            if (std::find(ops.begin(), ops.end(), op) != ops.end() && op->deliver) {
                // Moving the callback out first keeps it alive if it destroys its own operation,
                // and clearing the member makes an operation deliver once at most.
                auto d = std::move(op->deliver);
                op->deliver = nullptr;
                d();
            }
        }
        // Sleeping at most 2 ms lets the caller's time windows run down without spinning and
        // without waiting out a long slice.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 2)));
    }
};

// Short windows keep a stalled resolution to a fraction of a second. The environment refers to
// `src` without owning it, and a test that needs a fixed reachability answer sets `probe` itself.
dvk::BonjourSearchEnvironment fastEnv(ScriptedSource* src) {
    dvk::BonjourSearchEnvironment env;
    env.browseWindowMs = 20;
    env.resolveWindowMs = 150;
    env.resolveTimeoutMs = 150;
    env.sliceMs = 2;
    env.source = src;
    env.echoBroadcast = [] {};
    return env;
}

// A missing key, a value that is not a string and an element that is not a dictionary all read as
// "<absent>", which stays distinct from an empty string.
std::string field(const Array& records, size_t i, const char* key) {
    const auto* d = orv::pl::as<Dictionary>(records.at(i));
    const auto* s = d ? orv::pl::as<orv::pl::String>(d->get(key)) : nullptr;
    return s ? s->value() : "<absent>";
}

// A missing closing parenthesis is tolerated, while a non-ASCII byte empties the model. In the
// "Late" row two length bytes and 250 characters put "product=" at offset 252, too far in to be
// found.
TEST(BonjourTXT, ModelFromProductEntry) {
    const struct {
        std::vector<uint8_t> record;
        const char* model;
    } cases[] = {
        {txt({"txtvers=1", "product=(Model A)"}), "Model A"},
        {txt({"txtvers=1", "note=x"}), ""},
        {txt({"product=(Model A"}), "Model A"},
        {txt({"product=()"}), ""},
        // A partial match just before the real one must not hide it.
        {txt({"pproduct=(Model B)"}), "Model B"},
        {txt({std::string(250, 'x'), "product=(Late)"}), ""},
        {txt({"product=(Mod\xc3\xa9l)"}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dvk::LocalModelFromTXT(c.record.data(), c.record.size()), c.model);
    }
    EXPECT_EQ(dvk::LocalModelFromTXT(nullptr, 0), "");
}

TEST(BonjourSearch, AddressChoiceAndRecords) {
    // The index is looked up at run time so that the search can turn it back into the "%lo" suffix
    // expected below.
    const uint32_t lo = if_nametoindex("lo");
    ScriptedSource src;
    src.names["_printer._tcp."] = {"Both", "V6 only", "Unreachable"};
    src.services["_printer._tcp.Both"] = dvk::ResolvedService{
        {}, {}, {}, txt({"product=(Model A)"}), {v6("fe80::1", lo), v4("192.168.1.20")}};
    src.services["_printer._tcp.V6 only"] =
        dvk::ResolvedService{{}, {}, {}, txt({"product=(Model B)"}), {v6("fe80::1", lo)}};
    src.services["_printer._tcp.Unreachable"] =
        dvk::ResolvedService{{}, {}, {}, txt({"product=(Model C)"}), {v4("10.9.9.9")}};

    auto env = fastEnv(&src);
    env.probe = [](const sockaddr* sa) {
        if (sa->sa_family != AF_INET) {
            return true;
        }
        char buf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
        return std::strcmp(buf, "10.9.9.9") != 0; // as if EHOSTUNREACH
    };
    auto records = orv::pl::make<Array>();
    EXPECT_EQ(dvk::SearchBonjourPrinterAddressList(records.get(), env), 0);
    ASSERT_EQ(records->size(), 3u);
    // The service lists its IPv6 address first, so this result shows that the family decides and
    // not the order.
    EXPECT_EQ(field(*records, 0, "PrinterAddress"), "net:192.168.1.20");
    EXPECT_EQ(field(*records, 0, "IPv4"), "192.168.1.20");
    EXPECT_EQ(field(*records, 0, "MODEL:"), "Model A");
    EXPECT_EQ(field(*records, 0, "Location"), "local.");
    EXPECT_EQ(field(*records, 1, "PrinterAddress"), "net6:fe80::1%lo");
    EXPECT_EQ(field(*records, 2, "ServiceName"), "Unreachable");
    EXPECT_EQ(field(*records, 2, "MODEL:"), "Model C");
    // A service whose sole address fails the probe still gets a record with its name and model;
    // just the address key is left out.
    EXPECT_EQ(field(*records, 2, "PrinterAddress"), "<absent>");
}

TEST(BonjourSearch, StalledResolutionEndsTheChainAndDuplicatesMerge) {
    ScriptedSource src;
    src.names["_printer._tcp."] = {"A", "Stalls", "Never reached"};
    src.names["_pdl-datastream._tcp."] = {"A"};
    dvk::ResolvedService a{{}, {}, {}, txt({"product=(Model A)"}), {v4("127.0.0.2")}};
    src.services["_printer._tcp.A"] = a;
    src.services["_pdl-datastream._tcp.A"] = a;
    src.services["_printer._tcp.Stalls"] = std::nullopt;
    // This service could resolve, so its absence from the result can come only from the chain
    // ending at "Stalls".
    src.services["_printer._tcp.Never reached"] = a;

    auto env = fastEnv(&src);
    env.probe = [](const sockaddr*) { return true; };
    auto records = orv::pl::make<Array>();
    EXPECT_EQ(dvk::SearchBonjourPrinterAddressList(records.get(), env), 0);
    // "A" under both types with equal data is reported once.
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(field(*records, 0, "PrinterAddress"), "net:127.0.0.2");
    EXPECT_EQ(
        std::count(src.resolveLog.begin(), src.resolveLog.end(), "_printer._tcp.Never reached"), 0);
}

TEST(BonjourSearch, NothingFoundAndSingleResolution) {
    ScriptedSource src;
    auto env = fastEnv(&src);
    auto records = orv::pl::make<Array>();
    EXPECT_EQ(dvk::SearchBonjourPrinterAddressList(records.get(), env), 0);
    EXPECT_EQ(records->size(), 0u);

    // The first type's record wins even without an address.
    src.services["_printer._tcp.P"] = dvk::ResolvedService{{}, {}, {}, txt({}), {}};
    src.services["_pdl-datastream._tcp.P"] =
        dvk::ResolvedService{{}, {}, {}, txt({}), {v4("127.0.0.2")}};
    auto r = dvk::bonjourPrinterAddress("P", env);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->contains("PrinterAddress"));
    EXPECT_FALSE(dvk::bonjourPrinterAddress(nullptr, env));
    // No service is scripted for this name, so its operations stay silent and the lookup has to
    // end by its own time limit.
    EXPECT_FALSE(dvk::bonjourPrinterAddress("unknown", env));
}

TEST(BonjourSearch, ProbeRejectsOnlyUnreachable) {
    // A closed port on loopback is refused later, not at once: accepted.
    sockaddr_storage ss = v4("127.0.0.1");
    // Overrides the port 515 set by v4() with one where normally nothing listens.
    reinterpret_cast<sockaddr_in*>(&ss)->sin_port = htons(1);
    EXPECT_TRUE(dvk::LocalIsConnect(reinterpret_cast<sockaddr*>(&ss)));
}

} // namespace
