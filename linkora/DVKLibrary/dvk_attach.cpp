// Attaching a context to its printer's record in the shared table, in the
// one lock order every process uses: the table lock, then a body lock.

#include "dvk_process.h"

#include "DVKResultCodes.h"
#include "dvk_result_map.h"

namespace dvk {

int32_t LocalAttachDevice(CLibPrinterAddress* address, std::unique_ptr<CLibDeviceInfo>* device) {
    CLibSharedInfo* info = processState().sharedInfo.load();
    if (!info) {
        return kDVKNoMemory;
    }
    int32_t rc = info->lock();
    if (rc != kSharedOK) {
        return LocalConvertSharedInfoError(rc);
    }
    auto d = info->deviceInfoForPrinterAddress(address);
    if (!d) {
        info->unlock();
        return kDVKTableFull;
    }
    rc = d->lock();
    info->unlock();
    if (rc != kDeviceOK) {
        return LocalConvertDeviceInfoError(rc);
    }
    d->attach();
    *device = std::move(d);
    return kDVKSuccess;
}

int32_t LocalLockTableAndDevice(CLibDeviceInfo* device) {
    CLibSharedInfo* info = processState().sharedInfo.load();
    if (!info) {
        return kDVKNoMemory;
    }
    int32_t rc = info->lock();
    if (rc != kSharedOK) {
        return LocalConvertSharedInfoError(rc);
    }
    rc = device->lock();
    if (rc != kDeviceOK) {
        info->unlock();
        return LocalConvertDeviceInfoError(rc);
    }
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

} // namespace dvk
