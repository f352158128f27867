// Attaching a context to its printer's record in the shared table, in the
// one lock order every process uses: the table lock, then a body lock.

#include "DVKLibrary/dvk_process.h"

#include "DVKLibrary/dvk_result_map.h"
#include "linkora/DVKResultCodes.h"

namespace dvk {

int32_t LocalAttachDevice(CLibPrinterAddress* address, std::unique_ptr<CLibDeviceInfo>* device) {
    CLibSharedInfo* info = processState().sharedInfo.load();
    if (!info) {
        return kDVKNoMemory;
    }
    ScopedLock table(*info, info->lock(), kSharedOK);
    if (!table.held()) {
        return LocalConvertSharedInfoError(table.result());
    }
    auto d = info->deviceInfoForPrinterAddress(address);
    if (!d) {
        return kDVKTableFull;
    }
    ScopedLock body(*d, d->lock(), kDeviceOK);
    table.unlock();
    if (!body.held()) {
        return LocalConvertDeviceInfoError(body.result());
    }
    d->attach();
    body.keep(); // the caller unlocks the body once it has set the session up
    *device = std::move(d);
    return kDVKSuccess;
}

int32_t LocalLockTableAndDevice(CLibDeviceInfo* device) {
    CLibSharedInfo* info = processState().sharedInfo.load();
    if (!info) {
        return kDVKNoMemory;
    }
    ScopedLock table(*info, info->lock(), kSharedOK);
    if (!table.held()) {
        return LocalConvertSharedInfoError(table.result());
    }
    ScopedLock body(*device, device->lock(), kDeviceOK);
    if (!body.held()) {
        return LocalConvertDeviceInfoError(body.result());
    }
    // Both stay held until LocalUnlockTableAndDevice.
    body.keep();
    table.keep();
    return kDVKSuccess;
}

void LocalUnlockTableAndDevice(CLibDeviceInfo* device) {
    device->unlock();
    if (CLibSharedInfo* info = processState().sharedInfo.load()) {
        info->unlock();
    }
}

void LocalDetachLocked(CLibDeviceInfo* device) {
    if (device->detach() == 0) {
        if (CLibSharedInfo* info = processState().sharedInfo.load()) {
            info->unregisterDevice(device);
        }
    }
}

void LocalDetachDevice(CLibDeviceInfo* device) {
    if (LocalLockTableAndDevice(device) != kDVKSuccess) {
        return;
    }
    LocalDetachLocked(device);
    LocalUnlockTableAndDevice(device);
}

ScopedAttachment::~ScopedAttachment() {
    if (!device_) {
        return;
    }
    unlockBody();
    try {
        LocalDetachDevice(device_.get());
    } catch (...) {
        // Memory ran out again while the locks were taken: the attachment
        // stays, as when they time out, rather than ending the process.
    }
}

void ScopedAttachment::unlockBody() noexcept {
    if (bodyLocked_) {
        device_->unlock();
        bodyLocked_ = false;
    }
}

std::unique_ptr<CLibDeviceInfo> ScopedAttachment::release() noexcept {
    unlockBody();
    return std::move(device_);
}

} // namespace dvk
