// Bonjour discovery: browse each printer service type for a short window,
// then resolve the names found one after another within a window per type.
//
// The search state is process-wide in spirit (one search per process at a
// time); a mutex enforces that instead of leaving it to the caller. The
// model is found with a plain substring search of the TXT bytes: a scan
// that restarts after a partial match misses overlapping occurrences.

#include "DVKLibrary/bonjour_search.h"

#include "DVKLibrary/lpr_echo_search.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <string_view>
#include <unistd.h>

namespace dvk {
namespace {

using orv::pl::Array;
using orv::pl::Dictionary;
using orv::pl::Ref;
using Clock = std::chrono::steady_clock;

// The order matters: bonjourPrinterAddress returns the first record collected, so a result from
// the first type wins over one from the second.
const char* const kServiceTypes[] = {"_printer._tcp.", "_pdl-datastream._tcp."};
const char kDomain[] = "local.";
constexpr size_t kTXTScanBytes = 255;
constexpr size_t kAddressTextMax = 255;

// Both entry points hold this for the whole search. With the default windows that is about 2 x
// (500 + 10000) ms, or 21 s, during which a second caller waits. The mutex is not recursive, so
// the probe and echo hooks must not start a search themselves.
std::mutex g_searchLock;

// State of one service type's browse and resolution chain.
struct SearchState {
    std::string type;
    std::string domain;
    std::vector<std::string> names; // in order of first report, no repeats
    Ref<Array> records = orv::pl::make<Array>();
    // Index of the name being resolved; it moves on only after a complete report.
    size_t nextIndex = 0;
    bool allResolved = false;
    bool startNext = false; // set by a completion report, acted on by the driver
    // The running resolution, whose callback refers to this state, so it is reset before the
    // results are read.
    std::unique_ptr<DNSSDOperation> resolving;
};

std::string addressText(const sockaddr* sa) {
    char buf[INET6_ADDRSTRLEN] = {};
    std::string text;
    if (sa->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
        text = buf;
    } else {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
        char ifname[IF_NAMESIZE] = {};
        text = std::string(buf) + "%";
        if (in6->sin6_scope_id != 0 && if_indextoname(in6->sin6_scope_id, ifname)) {
            text += ifname;
        }
    }
    // Callers pass only IPv4 or IPv6 addresses; a scoped IPv6 one reads like "fe80::1%en0".
    if (text.size() > kAddressTextMax) {
        text.resize(kAddressTextMax);
    }
    return text;
}

class Search {
public:
    // The environment is kept by reference and must outlive this object. An injected source is
    // borrowed, while the system source is owned here and therefore has to outlast the operations
    // it created.
    explicit Search(const BonjourSearchEnvironment& env) : env_(env) {
        if (!env_.source) {
            owned_ = makeSystemDNSSDSource();
            source_ = owned_.get();
        } else {
            source_ = env_.source;
        }
    }

    DNSSDSource* source() const { return source_; }

    void sendEcho() {
        if (env_.echoBroadcast) {
            env_.echoBroadcast();
        } else {
            sendLPRHRMPEchoBroadCast();
        }
    }

    // Lets reports arrive for `ms`, acting on completion reports in between.
    void pump(SearchState& s, int ms, bool untilResolved) {
        // The deadline is fixed once, so names resolved in a chain share one window: at 3 s each
        // in a 10 s window, three finish and the fourth is cancelled. With untilResolved false the
        // loop runs the full time, since browsing has no natural end.
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!(untilResolved && s.allResolved)) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) {
                break;
            }
            // Short slices let a completion be acted on quickly; the last one shrinks to the time
            // left, e.g. 3 ms instead of 10.
            source_->run(int(std::min<int64_t>(left, env_.sliceMs)));
            // The next resolution starts here because startResolve destroys the current operation,
            // which must not happen while that operation's own callback is still running.
            if (s.startNext) {
                s.startNext = false;
                startResolve(s, s.names[s.nextIndex]);
            }
        }
    }

    // Cancels a running resolution and starts resolving `name`.
    void startResolve(SearchState& s, const std::string& name) {
        // Resetting first cancels the old operation before the new one is created; plain
        // assignment would let the two overlap.
        s.resolving.reset();
        s.resolving =
            source_->resolve(name, s.type, s.domain, env_.resolveTimeoutMs,
                             [this, &s](const ResolvedService* svc) { onResolved(s, svc); });
    }

    void onResolved(SearchState& s, const ResolvedService* svc) {
        if (!svc) {
            // Neither nextIndex nor allResolved changes, so pump keeps waiting until its window
            // ends.
            return; // incomplete report: no record, the chain stops here
        }
        ++s.nextIndex;
        auto record = orv::pl::make<Dictionary>();
        record->set("ServiceName", orv::pl::str(svc->name));
        record->set("Location", orv::pl::str(svc->domain));
        std::string model = LocalModelFromTXT(svc->txt.data(), svc->txt.size());
        if (!model.empty()) {
            record->set("MODEL:", orv::pl::str(model));
        }

        const sockaddr* chosen = nullptr;
        const sockaddr* reserve = nullptr;
        // The first IPv4 address that passes the probe ends the scan; the first such IPv6 address
        // is only held in reserve. For IPv6 good, IPv4 bad, IPv4 good, the third is chosen. Once a
        // reserve exists, further IPv6 addresses are not probed.
        for (const auto& ss : svc->addresses) {
            const auto* sa = reinterpret_cast<const sockaddr*>(&ss);
            if (sa->sa_family == AF_INET && probe(sa)) {
                chosen = sa;
                break;
            }
            if (sa->sa_family == AF_INET6 && !reserve && probe(sa)) {
                reserve = sa;
            }
        }
        if (!chosen) {
            chosen = reserve;
        }
        if (chosen) {
            std::string text = addressText(chosen);
            bool v4 = chosen->sa_family == AF_INET;
            record->set(v4 ? "IPv4" : "IPv6", orv::pl::str(text));
            record->set("PrinterAddress", orv::pl::str((v4 ? "net:" : "net6:") + text));
        }
        // A service without a reachable address is still recorded, just without "PrinterAddress";
        // code that builds a URI from the record must expect that.
        s.records->append(record);

        // With two names, the first report makes nextIndex 1 and requests another start; the
        // second makes it 2 and ends the chain. A lookup by name leaves the list empty, so its
        // first report finishes it.
        if (s.names.size() > s.nextIndex) {
            s.startNext = true; // the driver starts it once this report returns
        } else {
            s.allResolved = true;
        }
    }

    bool probe(const sockaddr* sa) const {
        return env_.probe ? env_.probe(sa) : LocalIsConnect(sa);
    }

    // Drops records equal in content to one already held, such as a service announced identically
    // under both types. Records that differ in any entry, for example the model, are both kept.
    static void addUnique(Array& all, const Array& records) {
        for (const auto& r : records.items()) {
            bool dup = false;
            for (const auto& have : all.items()) {
                dup = dup || orv::pl::equal(*have, *r);
            }
            if (!dup) {
                all.append(r);
            }
        }
    }

    const BonjourSearchEnvironment& env_;

private:
    std::unique_ptr<DNSSDSource> owned_;
    DNSSDSource* source_ = nullptr;
};

} // namespace

std::string LocalModelFromTXT(const uint8_t* txt, size_t length) {
    if (!txt) {
        return {};
    }
    // The raw bytes are searched without interpreting the TXT length prefixes, and the scan stops
    // at the first zero byte or after 255 bytes.
    size_t n = std::min(length, kTXTScanBytes);
    std::string_view text(reinterpret_cast<const char*>(txt), n);
    text = text.substr(0, text.find('\0'));
    static constexpr std::string_view kPattern = "product=(";
    size_t at = text.find(kPattern);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = text.substr(at + kPattern.size());
    // "product=(Laser 5)" gives "Laser 5". Without a closing parenthesis the rest of the scanned
    // text is taken, and "product=()" gives the same empty result as no match.
    std::string_view model = rest.substr(0, rest.find(')'));
    for (unsigned char c : model) {
        if (c >= 0x80) {
            return {}; // the model is read as ASCII text
        }
    }
    return std::string(model);
}

bool LocalIsConnect(const sockaddr* address) {
    int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Failures to set up the probe count as reachable, so a local shortage does not hide a
    // printer.
    if (fd < 0) {
        return true;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        close(fd);
        return true;
    }
    socklen_t len = address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    // The socket is non-blocking, so this normally returns at once with EINPROGRESS, which counts
    // as reachable; no answer from the peer is awaited.
    int rc = connect(fd, address, len);
    // Saved before close, which may overwrite errno.
    int err = errno;
    close(fd);
    return !(rc != 0 && (err == EADDRNOTAVAIL || err == EHOSTUNREACH));
}

int32_t SearchBonjourPrinterAddressList(orv::pl::Array* records,
                                        const BonjourSearchEnvironment& env) {
    std::lock_guard<std::mutex> lock(g_searchLock);
    if (!records) {
        return 0;
    }
    Search search(env);
    search.sendEcho();
    // Duplicates are removed within this search only; entries the caller already had in the array
    // are not compared.
    auto all = orv::pl::make<Array>();
    for (const char* type : kServiceTypes) {
        SearchState s;
        s.type = type;
        s.domain = kDomain;
        auto browse =
            search.source()->browse(type, kDomain, [&s](const std::string& name, bool added) {
                // The same name can be reported more than once, for instance on several
                // interfaces, and must be resolved only once.
                auto it = std::find(s.names.begin(), s.names.end(), name);
                if (!added) {
                    if (it != s.names.end()) {
                        s.names.erase(it);
                    }
                } else if (it == s.names.end()) {
                    s.names.push_back(name);
                }
            });
        if (!browse) {
            continue;
        }
        // Names are gathered for the whole browse window before the first resolution starts. The
        // browse stays active during resolving, so later names can still join the chain.
        search.pump(s, env.browseWindowMs, false);
        if (!s.names.empty()) {
            search.startResolve(s, s.names.front());
        }
        search.pump(s, env.resolveWindowMs, true);
        s.resolving.reset();
        Search::addUnique(*all, *s.records);
        browse.reset();
    }
    for (const auto& r : all->items()) {
        records->append(r);
    }
    return 0;
}

orv::pl::Ref<orv::pl::Dictionary> bonjourPrinterAddress(const char* name,
                                                        const BonjourSearchEnvironment& env) {
    std::lock_guard<std::mutex> lock(g_searchLock);
    Search search(env);
    search.sendEcho();
    if (!name) {
        return {};
    }
    auto all = orv::pl::make<Array>();
    for (const char* type : kServiceTypes) {
        SearchState s;
        s.type = type;
        s.domain = kDomain;
        // No browse is running here; the window only passes time after the echo before the name is
        // resolved directly.
        search.pump(s, env.browseWindowMs, false);
        search.startResolve(s, name);
        search.pump(s, env.resolveWindowMs, true);
        s.resolving.reset();
        Search::addUnique(*all, *s.records);
    }
    // Both types are tried even when the first succeeds; the earliest record is then returned.
    if (all->size() == 0) {
        return {};
    }
    return Ref<Dictionary>(orv::pl::as<Dictionary>(all->at(0)));
}

} // namespace dvk
