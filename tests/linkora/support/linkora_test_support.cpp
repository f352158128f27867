/*
 * Alters the device service's shared settings and table for tests: it shortens lock waits, exposes
 * a ticket's dictionary, and keeps a USB printer record registered for as long as a HeldUSBPrinter
 * lives.
 */
#include "linkora_test_support.h"

#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_storage.h"
#include "DVKLibrary/dvk_ticket.h"

#include <memory>

namespace linkora::test {

void shortenLockWaits(double seconds) {
    // Bound by reference, so the new waits stay in force after the call; nothing here restores
    // them.
    auto& t = dvk::dvkTimeouts();
    t.tableLock = t.bodyLock = t.queueLock = t.completionLock = seconds;
}

orv::pl::Dictionary* ticketContents(Ticket* ticket) {
    return dvk::toTkt(ticket);
}

struct HeldUSBPrinter::State {
    std::unique_ptr<dvk::CLibSharedInfo> table;
    CLibPrinterAddress* address = nullptr;
    std::unique_ptr<dvk::CLibDeviceInfo> record;
};

HeldUSBPrinter::HeldUSBPrinter(const std::string& name, const std::string& uri)
    : state_(new State) {
    state_->table = dvk::CLibSharedInfo::initWithGroupName(dvk::kDefaultGroupName);
    if (!state_->table) {
        return;
    }
    state_->address = CLibPrinterAddress::initWithConnectionType(dvk::kConnectionUSB, name, uri);
    // Both early returns leave `record` null, which makes held() false and keeps the destructor
    // from using the table.
    if (state_->table->lock() != dvk::kSharedOK) {
        return;
    }
    state_->record = state_->table->deviceInfoForPrinterAddress(state_->address);
    state_->table->unlock();
}

HeldUSBPrinter::~HeldUSBPrinter() {
    // The table is changed only under its lock, and the record is freed after it was unregistered.
    if (state_->record && state_->table->lock() == dvk::kSharedOK) {
        state_->table->unregisterDevice(state_->record.get());
        state_->table->unlock();
    }
    state_->record.reset();
    if (state_->address) {
        state_->address->release();
    }
    delete state_;
}

bool HeldUSBPrinter::held() const {
    return state_->record != nullptr;
}

} // namespace linkora::test
