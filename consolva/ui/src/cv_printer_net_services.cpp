#include "consolva_ui/cv_printer_net_services.h"

#include "ac_dvk_operator.h"
#include "consolva_ui/cv_printer_walk.h"
#include "dnssd/ds_source.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_printer_manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace orv::consolva {
namespace {

// A text field of the plug-in's record: up to its first NUL, and never past
// the field when the plug-in filled it to the end.
template <size_t N>
std::string recordText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

QStringList ipv4Texts(const std::vector<sockaddr_storage>& addresses) {
    QStringList out;
    for (const sockaddr_storage& a : addresses) {
        if (a.ss_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            out << QString::fromLatin1(text);
        }
    }
    return out;
}

} // namespace

PrinterNetServices::PrinterNetServices(QVCAPrinterManager& registry, DVKThreadProcs& procs,
                                       dnssd::DNSSDSource* source)
    : registry_(registry), procs_(procs),
      ownSource_(source ? nullptr : dnssd::makeSystemDNSSDSource()),
      source_(source ? source : ownSource_.get()) {}

PrinterNetServices::~PrinterNetServices() = default;

std::unique_ptr<BonjourService>
PrinterNetServices::makeService(app::DVKOperator& op, const QString& printerId, Outcome outcome) {
    if (!source_ || printerConnectKind(registry_, printerId) != kConnectBonjour) {
        return nullptr;
    }
    // The printer controller knows under which name, type and domain the
    // printer announces itself; it leaves the record empty when it holds no
    // printer, and then there is nothing to resolve.
    s_bonjour record{};
    op.bonjourPrinterInfomation(&record);
    std::string name = recordText(record.serviceName);
    if (name.empty()) {
        return nullptr;
    }
    const QString serviceName = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (!outcome) {
        DVKThreadProcs* procs = &procs_;
        outcome = [procs](int32_t state, const QString&, const QStringList&) {
            procs->setDidResolve(state);
        };
    }
    // The outcome reads the addresses of the service it belongs to.
    auto self = std::make_shared<DNSSDBonjourService*>(nullptr);
    auto service = std::make_unique<DNSSDBonjourService>(
        *source_, std::move(name), recordText(record.serviceType), recordText(record.serviceDomain),
        [self, serviceName, outcome](int32_t state) {
            const QStringList ipv4 =
                (state == kResolveDone && *self) ? ipv4Texts((*self)->addresses()) : QStringList();
            outcome(state, serviceName, ipv4);
        });
    *self = service.get();
    return service;
}

} // namespace orv::consolva
