// Set-up and tear-down of the process state, the context handle, and the
// housekeeping exports.
//
// The storage folder is the user's
// private storage root (see dvk_storage.h), made 0700 without touching the
// process's file-creation mask, instead of a world-writable caches folder.

#include "DVKLibrary/dvk_process.h"
#include "DVKLibrary/dvk_guard.h"

#include "DVKLibrary/CLibAdminThread.h"
#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_result_map.h"
#include "DVKLibrary/dvk_storage.h"
#include "bundle/bd_bundle.h"

#include <cctype>
#include <cstdlib>

#ifndef LINKORA_VERSION_STRING
#define LINKORA_VERSION_STRING "1.0"
#endif

namespace dvk {
namespace {

constexpr uint32_t kNoConnectionCount = 0x7fffffff;
constexpr char kDefaultAppGroup[] = "VOLQTEAM.Vux.ZULLib";

// Sets the state up; the caller holds the mutex.
int32_t LocalInitialize(ProcessState& ps) {
    const std::string group = storageGroupName(ps.appSandbox);
    // Making the lock folder makes the storage and group folders too.
    if (storageSubfolder(group, kLockFolder).empty()) {
        return kDVKStorageFolder;
    }
    auto attachment = CLibSharedInfo::initWithGroupName(group);
    if (!attachment) {
        return kDVKNoMemory;
    }
    ps.multiDeviceControlInfo.clear();
    ps.attachment = std::move(attachment);
    ps.sharedInfo = ps.attachment.get();
    return kDVKSuccess;
}

// Tears the state down when nothing uses it; the caller holds the mutex
// through `held`, which is released while workers end and the table is
// left, so no other call waits on those.
void LocalTerminateIfUnused(ProcessState& ps, std::unique_lock<std::mutex>& held) {
    if (ps.openCount != 0 || ps.callsInProgress != 0 || !ps.attachment) {
        return;
    }
    ps.sharedInfo = nullptr; // workers leave their loops
    auto uses = std::move(ps.multiDeviceControlInfo);
    ps.multiDeviceControlInfo.clear();
    auto attachment = std::move(ps.attachment);
    held.unlock();
    for (auto& [uri, use] : uses) {
        if (use.adminThread) {
            use.adminThread->abort();
        }
    }
    uses.clear();
    attachment.reset(); // workers have ended: nothing maps the table any more
    held.lock();
}

int leadingInteger(const std::string& text, size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < text.size() && i < from + count && std::isdigit(uint8_t(text[i]));
         ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0xFFFF) {
            break;
        }
    }
    return value;
}

uint32_t connectionCount(const char* iomName) {
    if (!iomName || std::string(iomName) != kIOMUSB) {
        return kNoConnectionCount;
    }
    CLibSharedInfo* info = processState().sharedInfo.load();
    if (!info || info->lock() != kSharedOK) {
        return kNoConnectionCount;
    }
    uint32_t n = info->deviceCountForConnectionType(
        CLibSharedInfo::connectionTypeForPrinterConnectionType(kConnectionUSB));
    info->unlock();
    return n;
}

} // namespace

ProcessState& processState() {
    static ProcessState* state = new ProcessState; // outlives static destructors
    return *state;
}

std::string storageGroupName(bool sandbox) {
    if (!sandbox) {
        return kDefaultGroupName;
    }
    const char* group = std::getenv("ORVANE_DVK_APP_GROUP");
    std::string name = group && *group ? group : kDefaultAppGroup;
    return name.find('/') == std::string::npos && name != "." && name != ".." ? name
                                                                              : kDefaultAppGroup;
}

int32_t LocalAcquireState() {
    auto& ps = processState();
    std::lock_guard<std::mutex> g(ps.mutex);
    if (!ps.attachment) {
        int32_t rc = LocalInitialize(ps);
        if (rc != kDVKSuccess) {
            return rc;
        }
    }
    ++ps.callsInProgress;
    return kDVKSuccess;
}

void LocalReleaseState(int openedContexts) {
    auto& ps = processState();
    std::unique_lock<std::mutex> g(ps.mutex);
    --ps.callsInProgress;
    ps.openCount += uint32_t(openedContexts);
    LocalTerminateIfUnused(ps, g);
}

void LocalContextClosed() {
    auto& ps = processState();
    std::unique_lock<std::mutex> g(ps.mutex);
    if (ps.openCount > 0) {
        --ps.openCount;
    }
    LocalTerminateIfUnused(ps, g);
}

int32_t versionNumberFromString(const std::string& version) {
    if (version.empty()) {
        return 0;
    }
    size_t dot = version.find('.');
    int32_t high = (leadingInteger(version, 0, std::string::npos) * 256) & 0xFFFF;
    int32_t low = 0;
    if (dot != std::string::npos && dot + 1 < version.size() && version[dot + 1] != '.') {
        low = (leadingInteger(version, dot + 1, 1) * 16) & 0xF0;
        if (dot + 2 < version.size() && version[dot + 2] != '.') {
            low += leadingInteger(version, dot + 2, 1);
        }
        low &= 0xFF;
    }
    return high | low;
}

} // namespace dvk

using namespace dvk;

void CLibContext::bind(int64_t contextType, std::unique_ptr<CLibDeviceInfo> device,
                       CLibPrinterAddress* address) noexcept {
    type = contextType;
    deviceInfo = std::move(device);
    address->retain();
    printerAddress = address;
}

CLibContext::~CLibContext() {
    if (printerAddress) {
        printerAddress->release();
    }
}

// Nothing to set up: the process state is made by the first session.
LINKORA_API int32_t DVK_Initialize(void) {
    return guardedCall([] { return int32_t(kDVKSuccess); });
}

// Nothing to end: the process state goes with the last context.
LINKORA_API void DVK_Terminate(void) {
    guardedVoid([] {});
}

LINKORA_API int32_t DVK_GetVersion(void) {
    return guardedCall([&]() -> int32_t {
        auto bundle = orv::bundle::bundleOfAddress(reinterpret_cast<const void*>(&DVK_GetVersion));
        std::string version = bundle ? bundle->version() : std::string();
        return versionNumberFromString(version.empty() ? LINKORA_VERSION_STRING : version);
    });
}

LINKORA_API uint32_t DVK_GetConnectionCount(const char* iomName) {
    return guardedValue<uint32_t>(kNoConnectionCount, [&]() -> uint32_t {
        if (LocalAcquireState() != kDVKSuccess) {
            return kNoConnectionCount;
        }
        uint32_t n = connectionCount(iomName);
        LocalReleaseState(0);
        return n;
    });
}

LINKORA_API uint32_t DVK_GetConnectionCountOnSandbox(const char* iomName) {
    return guardedValue<uint32_t>(kNoConnectionCount, [&]() -> uint32_t {
        {
            std::lock_guard<std::mutex> g(processState().mutex);
            processState().appSandbox = true;
        }
        return DVK_GetConnectionCount(iomName);
    });
}
