// The network services of the managed printers reached over Bonjour: a
// resolver per read of such a printer, for the service record the printer
// controller gives for the printer's address, whose outcome the device
// threads wait for before they talk to the printer.
#pragma once

#include "registry/rg_bonjour_service.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orv::app {
class DVKOperator;
}
namespace orv::dnssd {
class DNSSDSource;
}

namespace orv::consolva {

class DVKThreadProcs;
class QVCAPrinterManager;

class PrinterNetServices {
public:
    // How a resolution ended: kResolveDone with the service's name and its
    // IPv4 addresses, or kResolveFailed.
    using Outcome =
        std::function<void(int32_t state, const QString& serviceName, const QStringList& ipv4)>;

    // `source` must outlive this; the system's discovery when null.
    PrinterNetServices(QVCAPrinterManager& registry, DVKThreadProcs& procs,
                       dnssd::DNSSDSource* source = nullptr);
    ~PrinterNetServices();

    // A service for printer `printerId`, whose address `op` holds, with the
    // name, type and domain of the operator's Bonjour record; null for a
    // printer that is not reached over Bonjour or a record without a service
    // name. Without `outcome` the device threads are told the state directly.
    std::unique_ptr<BonjourService> makeService(app::DVKOperator& op, const QString& printerId,
                                                Outcome outcome = {});

private:
    QVCAPrinterManager& registry_;
    DVKThreadProcs& procs_;
    std::unique_ptr<dnssd::DNSSDSource> ownSource_;
    dnssd::DNSSDSource* source_;
};

} // namespace orv::consolva
