/*
 * Reads a list of printers one after another on a worker procedure, starting at a chosen one and
 * going round the list once. start sets the position, DVKStartOperation begins one read, and
 * acqireNextPrinter moves on or ends the walk. Printers whose connection flag is down are skipped,
 * and the flag is lowered as a read begins, so each is read once per load. A Bonjour printer also
 * gets a service object, held for that one read and dropped before the next.
 */
#include "consolva_ui/cv_printer_walk.h"

#include "ac_dvk_operator.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_bonjour_service.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

namespace orv::consolva {

PrinterWalk::PrinterWalk(QVCAPrinterManager& registry, DVKThreadProcs& procs, Hooks hooks)
    : registry_(registry), procs_(procs), hooks_(std::move(hooks)) {
    // Without a hook for it, the walk makes the standard operator, so DVKStartOperation can call
    // makeOperator unchecked.
    if (!hooks_.makeOperator) {
        hooks_.makeOperator = [] { return app::DVKOperator::create(); };
    }
}

PrinterWalk::~PrinterWalk() {
    dropNetService();
}

void PrinterWalk::start(const QStringList& printers, int startIndex) {
    printers_ = printers;
    // A start index outside the list falls back to the first printer. firstIndex_ stays fixed
    // afterwards and marks where the round ends.
    firstIndex_ = currentIndex_ =
        (startIndex >= 0 && startIndex < printers.size()) ? startIndex : 0;
    // Lifts a cancel left by stop() or by another procedure; it has to be down before the first
    // read begins.
    procs_.setProcCancelFlag(false);
    walking_ = true;
    DVKStartOperation();
}

void PrinterWalk::DVKStartOperation() {
    if (printers_.isEmpty()) {
        // Ending the walk here keeps acqireNextPrinter from taking a remainder by a list size of
        // zero. An empty list reports noPrinters and not walkEnded.
        walking_ = false;
        if (hooks_.noPrinters) {
            hooks_.noPrinters();
        }
        return;
    }
    const QString id = printers_.at(currentIndex_);
    if (!registry_.PrinterConnectionFlag(id)) {
        acqireNextPrinter(false); // read since the last load
        return;
    }
    // Lowered before the read, so a printer for which no procedure data can be made is passed over
    // and not tried again in this walk.
    registry_.setPrinterConnectionFlag(false, id);
    dropNetService();
    // A Bonjour printer is resolved before it is read: its service is made
    // once the operator has the printer's address.
    auto data = deviceProcData(procs_, hooks_.makeOperator(), id, this, true, std::nullopt,
                               [this, id](app::DVKOperator& op) -> BonjourService* {
                                   if (printerConnectType(currentIndex_) != kConnectBonjour ||
                                       !hooks_.bonjourService) {
                                       return nullptr;
                                   }
                                   netServiceObj_ = hooks_.bonjourService(op, id);
                                   // Marks the address as awaited until one of the two netService
                                   // callbacks below reports done or failed.
                                   procs_.setDidResolve(kResolvePending);
                                   return netServiceObj_.get();
                               });
    if (!data) {
        acqireNextPrinter(false);
        return;
    }
    procs_.start(DVKThreadProcs::Procedure::ApplicationStarted, std::move(data));
}

// Entered after a read and also straight from DVKStartOperation for a skipped printer, so the two
// call each other until a read starts or the round ends.
void PrinterWalk::acqireNextPrinter(bool cancelled) {
    dropNetService();
    // After stop() a late call still drops the service but starts nothing and does not report
    // walkEnded.
    if (!walking_) {
        return;
    }
    if (!cancelled) {
        // Wraps at the end of the list. With 3 printers and a start at 1 the order is 1, 2, 0; the
        // next step gives 1 again, which ends the walk.
        currentIndex_ = (currentIndex_ + 1) % int(printers_.size());
        if (currentIndex_ != firstIndex_) {
            DVKStartOperation();
            return;
        }
    } else {
        // Nothing more is read until the next load.
        for (const QString& id : printers_) {
            registry_.setPrinterConnectionFlag(false, id);
        }
    }
    finish();
}

void PrinterWalk::stop() {
    walking_ = false;
    procs_.setProcCancelFlag(true);
}

void PrinterWalk::finish() {
    walking_ = false;
    if (hooks_.walkEnded) {
        hooks_.walkEnded();
    }
}

int printerConnectKind(const QVCAPrinterManager& registry, const QString& printerId) {
    QString type = registry.connectionType(printerId);
    // For a system queue the type says nothing of the link behind it, so the connection name is
    // compared instead.
    if (type == QLatin1String(kPM_ConTypeNameSystem)) {
        type = registry.connectionName(printerId);
        if (type.isEmpty()) {
            return kConnectOther;
        }
    }
    if (type == QLatin1String(kPM_ConTypeNameUSB)) {
        return kConnectUSB;
    }
    if (type == QLatin1String(kPM_ConTypeNameBonjour)) {
        return kConnectBonjour;
    }
    return kConnectOther;
}

int PrinterWalk::printerConnectType(int index) const {
    if (index < 0 || index >= printers_.size()) {
        return kConnectOther;
    }
    return printerConnectKind(registry_, printers_.at(index));
}

void PrinterWalk::netServiceDidResolveAddress(const QString& serviceName, const QStringList& ipv4) {
    if (printers_.isEmpty()) {
        return;
    }
    const QString id = printers_.at(currentIndex_);
    const QString object = registry_.printerObjectName(id);
    // The empty name has to be ruled out first, because every string ends with an empty one and
    // any service would match.
    if (object.isEmpty() || !serviceName.endsWith(object)) {
        return; // another printer's service
    }
    for (const QString& address : ipv4) {
        registry_.setPrinterIPAddress(address, id);
    }
    procs_.setDidResolve(kResolveDone);
}

void PrinterWalk::netServiceDidNotResolve() {
    procs_.setDidResolve(kResolveFailed);
}

void PrinterWalk::dropNetService() {
    // The service is stopped before it is destroyed; calling this with none held does nothing.
    if (netServiceObj_) {
        netServiceObj_->stop();
        netServiceObj_.reset();
    }
}

// Both name and serial number have to match. With no match it returns 0, which a caller cannot
// tell from a match on the first printer but can use as a start index.
int PrinterWalk::printerListIndexWithDisplayName(const QVCAPrinterManager& registry,
                                                 const QStringList& printers, const QString& name,
                                                 const QString& serial) {
    for (int i = 0; i < printers.size(); ++i) {
        if (registry.displayPrinterName(printers[i]) == name &&
            registry.printerSerialNumber(printers[i]) == serial) {
            return i;
        }
    }
    return 0;
}

} // namespace orv::consolva
