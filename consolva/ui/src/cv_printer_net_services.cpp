#include "consolva_ui/cv_printer_net_services.h"

#include "dnssd/ds_source.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace orv::consolva {
namespace {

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

std::unique_ptr<BonjourService> PrinterNetServices::makeService(const QString& printerId,
                                                                Outcome outcome) {
    if (!source_ || registry_.connectionType(printerId) != QLatin1String(kPM_ConTypeNameBonjour)) {
        return nullptr;
    }
    // A Bonjour printer's address is its service name.
    const QString name = registry_.printerObjectName(printerId);
    if (name.isEmpty()) {
        return nullptr;
    }
    if (!outcome) {
        DVKThreadProcs* procs = &procs_;
        outcome = [procs](int32_t state, const QString&, const QStringList&) {
            procs->setDidResolve(state);
        };
    }
    // The outcome reads the addresses of the service it belongs to.
    auto self = std::make_shared<DNSSDBonjourService*>(nullptr);
    auto service = std::make_unique<DNSSDBonjourService>(
        *source_, name.toStdString(), kPrinterServiceType, kPrinterServiceDomain,
        [self, name, outcome](int32_t state) {
            const QStringList ipv4 =
                (state == kResolveDone && *self) ? ipv4Texts((*self)->addresses()) : QStringList();
            outcome(state, name, ipv4);
        });
    *self = service.get();
    return service;
}

} // namespace orv::consolva
