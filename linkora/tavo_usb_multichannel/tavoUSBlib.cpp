// The USB transport: transport handles for "usb://" addresses. All handles
// made for one printer share one device context, found in a process-wide
// cache of 16 by the decoded address text; each handle opens its own IEEE
// 1284.4 channel on it, and the context's operation lock keeps the channels'
// traffic from interleaving.
//
// Decoding keeps a malformed escape ("%zz", "%G1", a trailing "%2") and an
// escape of byte 0 as literal text, so an odd address can never turn into a
// shorter one that names another printer.

#include "tavowrapper/tavoUSBlib.h"

#include "bytes/by_bytes.h"
#include "tavo_usb_multichannel/multichannel.h"
#include "tavo_usb_multichannel/usbThread.h"
#include "tavowrapper/tavoTypes.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kCacheSlots = 16;
// The event information of open: 40 bytes, the first u16 names the family.
constexpr size_t kEventInfoSize = 40;
constexpr uint16_t kEventFamilyUSB = 15;

std::mutex g_cacheLock;
UsbDeviceContext* g_ctxCache[kCacheSlots] = {};

// A transport result from a cause of the layers below.
int32_t zTransportResult(int32_t r) {
    if (r == kUsbResultOK || r == kUsbResultNoCause) {
        return r;
    }
    return kTavoErrBase | r;
}

// The channel an open mode asks for; 0 for an unknown mode.
uint32_t zChannelForMode(int32_t mode, uint32_t port, uint8_t flag) {
    switch (mode) {
    case kTavoModeJob:
        return flag ? port : kMcChannelJob;
    case kTavoModeDatagram:
        return kMcChannelManagement;
    case kTavoModeStream:
        return kMcChannelResources;
    default:
        return 0;
    }
}

// Runs `op` under the context's operation lock, waiting at most `timeoutCs`.
template <class F>
int32_t zUnderOperationLock(UsbDeviceContext* ctx, int64_t timeoutCs, F&& op) {
    if (zTryLockTimer(&ctx->operationLock, UsbClock::now(), timeoutCs) != kUsbResultOK) {
        return kTavoErrBase | kUsbResultTimeout;
    }
    int32_t r = op();
    ctx->operationLock.unlock();
    return zTransportResult(r);
}

} // namespace

std::string LocalDecodeUsbAddress(const char* text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] == '%' && text[i + 1] && text[i + 2]) {
            int hi = orv::bytes::hexValue(text[i + 1]);
            int lo = orv::bytes::hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

size_t LocalUsbContextsInUse() {
    std::lock_guard<std::mutex> lk(g_cacheLock);
    size_t n = 0;
    for (auto* c : g_ctxCache) {
        n += c ? 1 : 0;
    }
    return n;
}

void* tavoUSBlibCreate(const char* address) {
    if (!address) {
        return nullptr;
    }
    try {
        auto handle = std::make_unique<UsbTransportHandle>();
        std::string decoded = LocalDecodeUsbAddress(address);
        std::lock_guard<std::mutex> lk(g_cacheLock);
        for (auto* ctx : g_ctxCache) {
            if (ctx && ctx->text == decoded) {
                ++ctx->refCount;
                handle->context = ctx;
                return handle.release();
            }
        }
        for (auto*& slot : g_ctxCache) {
            if (!slot) {
                auto ctx = std::make_unique<UsbDeviceContext>();
                ctx->text = decoded;
                ctx->refCount = 1;
                // Writing to a vanished peer must give an error, not end the process.
                if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
                    return nullptr;
                }
                slot = ctx.release();
                handle->context = slot;
                return handle.release();
            }
        }
        return nullptr; // every slot holds another printer
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void tavoUSBlibDestroy(void* h) {
    auto* handle = static_cast<UsbTransportHandle*>(h);
    if (!handle) {
        return;
    }
    UsbDeviceContext* freed = nullptr;
    {
        std::lock_guard<std::mutex> lk(g_cacheLock);
        UsbDeviceContext* ctx = handle->context;
        if (ctx && --ctx->refCount == 0) {
            for (auto*& slot : g_ctxCache) {
                if (slot == ctx) {
                    slot = nullptr;
                }
            }
            freed = ctx;
        }
    }
    if (freed) {
        USBThreadClose(freed); // only when a caller destroyed without closing
        delete freed;
    }
    delete handle;
}

int32_t tavoUSBlibOpen(void* h, int32_t mode, uint32_t port, uint8_t flag, void* eventInfo,
                       char** nameOut, int64_t timeoutCs) {
    auto* handle = static_cast<UsbTransportHandle*>(h);
    if (!handle || !handle->context) {
        return kTavoErrNoCause;
    }
    if (eventInfo) {
        std::memset(eventInfo, 0, kEventInfoSize);
        std::memcpy(eventInfo, &kEventFamilyUSB, sizeof kEventFamilyUSB);
    }
    uint32_t channel = zChannelForMode(mode, port, flag);
    if (channel == 0) {
        return kTavoErrNoCause;
    }
    UsbDeviceContext* ctx = handle->context;
    int32_t r = zUnderOperationLock(ctx, timeoutCs,
                                    [&] { return MultichannelOpen(handle, channel, timeoutCs); });
    if (r == kTavoOK && nameOut) {
        *nameOut = strdup(ctx->text.c_str());
    }
    return r;
}

// Runs a channel read or write on the handle: *length in and out, checked
// and converted to the channel layer's signed count.
template <class F>
static int32_t zTransfer(void* h, void* buffer, uint64_t* length, int64_t timeoutCs, F&& op) {
    auto* handle = static_cast<UsbTransportHandle*>(h);
    if (!handle || !handle->context || !buffer || !length ||
        *length > uint64_t(std::numeric_limits<int64_t>::max())) {
        return kTavoErrNoCause;
    }
    int64_t n = int64_t(*length);
    int32_t r = zUnderOperationLock(handle->context, timeoutCs, [&] { return op(handle, &n); });
    if (r == kTavoOK) {
        *length = uint64_t(n);
    }
    return r;
}

int32_t tavoUSBlibRead(void* h, uint32_t, uint8_t* buffer, uint64_t* length, int64_t timeoutCs) {
    return zTransfer(h, buffer, length, timeoutCs, [&](UsbTransportHandle* handle, int64_t* n) {
        return MultichannelRead(handle, buffer, n, timeoutCs);
    });
}

int32_t tavoUSBlibWrite(void* h, uint32_t, const uint8_t* buffer, uint64_t* length,
                        int64_t timeoutCs) {
    return zTransfer(h, const_cast<uint8_t*>(buffer), length, timeoutCs,
                     [&](UsbTransportHandle* handle, int64_t* n) {
                         return MultichannelWrite(handle, buffer, n, timeoutCs);
                     });
}

int32_t tavoUSBlibClose(void* h, uint32_t) {
    auto* handle = static_cast<UsbTransportHandle*>(h);
    if (!handle || !handle->context) {
        return kTavoErrNoCause;
    }
    // Close must always release the channel: wait for the lock as long as it takes.
    std::lock_guard<std::timed_mutex> lk(handle->context->operationLock);
    MultichannelClose(handle);
    return kTavoOK;
}
