// USB printer access and the I/O worker.
//
// Three things differ from a plain hand-over, each because a printer that is
// slow must not be lost for the rest of the session: a transfer that times out
// counts as 0 bytes and keeps the worker; every transfer, writes included, has
// a time-out, so close never waits on a stalled printer for ever; and a write
// that finds an earlier timed-out write still pending sends its own bytes
// after that one unless they are the same bytes (the protocol repeats whole
// requests after a time-out, and those must go out once).

#include "tavo_usb_multichannel/usbThread.h"

#include "tavo_usb_multichannel/usbStrings.h"

#include <algorithm>
#include <cstring>

using namespace usbio;

namespace {

// How long a transfer may take when the caller gave no time (hundredths).
constexpr int64_t kMinTransferTimeoutCs = 1;
// Pause between attempts to claim an interface held by another client.
constexpr auto kBusyRetryPause = std::chrono::seconds(1);
// Pause between attempts after any other failure to claim.
constexpr auto kRetryPause = std::chrono::milliseconds(10);

// Device-ID keys.
constexpr const char* kIdManufacturer = "MANUFACTURER:";
constexpr const char* kIdMfg = "MFG:";
constexpr const char* kIdModel = "MODEL:";
constexpr const char* kIdMdl = "MDL:";
constexpr const char* kIdSerial = "SERN:";
constexpr size_t kIdMaxCompleted = 1023;

// Hundredths of a second as a duration.
std::chrono::milliseconds zCs(int64_t cs) {
    // One hundredth is 10 ms, so 150 becomes 1500 ms; a negative time counts as zero.
    return std::chrono::milliseconds(std::max<int64_t>(cs, 0) * 10);
}

// A backend status as a result: its positive value.
int32_t zPlatformStatus(int status) {
    return status < 0 ? -status : status;
}

// Appends "<;>KEY:value;" to a device ID while it stays within its limit.
void zAppendField(std::string* id, const char* key, const std::string& value) {
    std::string add;
    // An ID that is empty or lacks a closing ';' gets one first, so the new key does not run into
    // the previous value: "MFG:Acme" plus model X1 gives "MFG:Acme;MDL:X1;".
    if (id->empty() || id->back() != ';') {
        add = ";";
    }
    add += key;
    add += value;
    add += ";";
    // A field goes in whole or not at all, so no cut value is later compared as if it were
    // complete.
    if (id->size() + add.size() <= kIdMaxCompleted) {
        *id += add;
    }
}

// Waits on the I/O block's signal until `done` holds or the deadline passes.
template <class Pred>
bool zWaitUntil(UsbIOBlock* io, std::unique_lock<std::mutex>& lk, UsbClock::time_point deadline,
                Pred done) {
    return io->signal.wait_until(lk, deadline, done);
}

} // namespace

int32_t zCheckTimeOut(UsbClock::time_point start, int64_t timeoutCs) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(UsbClock::now() - start);
    // Whole hundredths are compared, rounded down: with a time-out of 10, 99 ms still count as 9
    // and 100 ms end it.
    return elapsed.count() / 10 >= timeoutCs ? kUsbResultTimeout : kUsbResultOK;
}

int32_t zTryLockTimer(std::timed_mutex* mutex, UsbClock::time_point start, int64_t timeoutCs) {
    if (!mutex) {
        return kUsbResultNoCause;
    }
    // The deadline counts from `start`, so time already spent is taken off; once it has passed,
    // the lock is still tried once.
    return mutex->try_lock_until(start + zCs(timeoutCs)) ? kUsbResultOK : kUsbResultTimeout;
}

std::optional<std::string> zCreateValueFromSearchKey(const char* text, const char* key,
                                                     const char* delimiters) {
    if (!text) {
        return std::nullopt;
    }
    const char* start = text;
    if (key) {
        start = std::strstr(text, key);
        if (!start) {
            return std::nullopt;
        }
        start += std::strlen(key);
    }
    std::string value(start);
    if (!delimiters || !*delimiters) {
        return value;
    }
    // Cut at the first delimiter that follows a character that is not one;
    // delimiters at the start stay part of the value.
    for (size_t i = 1; i < value.size(); ++i) {
        // With "/" as delimiter, "Acme/X1" is cut to "Acme", while "/Acme/X1" gives "/Acme".
        if (std::strchr(delimiters, value[i]) && !std::strchr(delimiters, value[i - 1])) {
            value.resize(i);
            break;
        }
    }
    return value;
}

int zCompareValue(const char* textA, const char* keyA, const char* delimitersA, const char* textB,
                  const char* keyB) {
    // A missing text is no match: it would make any printer the right one.
    if (!textA || !textB) {
        return 0;
    }
    // The second text is a device ID, whose fields end in ';'. A key absent from either text gives
    // 0, so two missing values do not count as equal.
    auto a = zCreateValueFromSearchKey(textA, keyA, delimitersA);
    auto b = zCreateValueFromSearchKey(textB, keyB, ";");
    return a && b && *a == *b ? 1 : 0;
}

int zDeviceRequest(const UsbInterfaceInfo& intf, uint8_t requestType, uint8_t request,
                   uint16_t value, uint16_t index, void* data, uint16_t* length) {
    return usbBackend().controlRequest(intf, requestType, request, value, index,
                                       static_cast<uint8_t*>(data), length, kUsbControlTimeoutMs);
}

std::optional<std::string> zUsbGetString(const UsbInterfaceInfo& intf, uint8_t index) {
    return readStringDescriptor(intf, index, kUsbStringBufferSize, kUsbControlTimeoutMs);
}

std::string zCompleteDeviceId(const UsbInterfaceInfo& intf, std::string id,
                              bool* descriptorFailed) {
    *descriptorFailed = false;
    bool noMfg =
        id.find(kIdManufacturer) == std::string::npos && id.find(kIdMfg) == std::string::npos;
    bool noMdl = id.find(kIdModel) == std::string::npos && id.find(kIdMdl) == std::string::npos;
    bool noSern = id.find(kIdSerial) == std::string::npos;
    // An ID that already has all three fields costs no further requests to the printer.
    if (!noMfg && !noMdl && !noSern) {
        return id;
    }
    uint8_t desc[kUsbDeviceDescLength] = {};
    if (!readDeviceDescriptor(intf, kUsbControlTimeoutMs, desc)) {
        *descriptorFailed = true;
        return id;
    }
    struct Missing {
        bool missing;
        size_t offset;
        const char* key;
    } fields[] = {{noMfg, kUsbDeviceDescManufacturer, kIdMfg},
                  {noMdl, kUsbDeviceDescProduct, kIdMdl},
                  {noSern, kUsbDeviceDescSerial, kIdSerial}};
    for (const auto& f : fields) {
        if (!f.missing) {
            continue;
        }
        // A text that cannot be read leaves its field out and the others are still tried. With the
        // serial text 42, "MFG:Acme;MDL:X1;" becomes "MFG:Acme;MDL:X1;SERN:42;".
        if (auto s = zUsbGetString(intf, desc[f.offset])) {
            zAppendField(&id, f.key, *s);
        }
    }
    return id;
}

// The address is read as maker/model?parameters: "Acme/X1?serial=42" matches
// "MFG:Acme;MDL:X1;SERN:42;". Maker and model may each match under either spelling of their key.
bool zDeviceIdMatchesAddress(const std::string& deviceId, const std::string& address) {
    const char* a = address.c_str();
    const char* id = deviceId.c_str();
    bool maker = zCompareValue(a, nullptr, "/", id, kIdManufacturer) ||
                 zCompareValue(a, nullptr, "/", id, kIdMfg);
    bool model = zCompareValue(a, "/", "?", id, kIdModel) || zCompareValue(a, "/", "?", id, kIdMdl);
    // The address side has no delimiter, so everything after "serial=" is compared as the serial.
    bool serial = zCompareValue(a, "serial=", nullptr, id, kIdSerial) != 0;
    if (!serial) {
        auto wanted = zCreateValueFromSearchKey(a, "serial=", nullptr);
        // An address may leave the serial open: an empty one or "0" accepts any serial, and so
        // does "location=" without "serial=". The location itself is not compared. An address with
        // neither parameter matches no printer.
        serial = wanted ? (wanted->empty() || *wanted == "0")
                        : address.find("location=") != std::string::npos;
    }
    return maker && model && serial;
}

// Callers fill in a request under the lock and set its flag; the worker clears the flag once the
// result is in the block, then wakes them. While a flag is set, callers must not change that
// buffer. Reads and writes share this one thread, so a write requested during a read waits until
// that read ends.
void zIOProc(UsbIOBlock* io) {
    std::unique_lock<std::mutex> lk(io->lock);
    io->signal.notify_all(); // the opener waits for the worker to hold the lock
    for (;;) {
        io->signal.wait(lk, [io] { return io->stop || io->readRequested || io->writeRequested; });
        // Stop is looked at only here: a request not yet begun is dropped, but a write waiting
        // behind a running read still goes out before the worker ends.
        if (io->stop) {
            return;
        }
        if (io->readRequested) {
            if (!io->interface || io->bulkIn == 0) {
                io->readCount = 0;
                io->readResult = kUsbResultNoCause;
            } else {
                size_t got = 0;
                uint32_t want = io->readCount;
                unsigned timeoutMs = io->readTimeoutMs;
                // The transfer runs without the lock, so a caller can give up at its deadline and
                // close can set `stop`. The values it needs are copied first.
                lk.unlock();
                int st = io->interface->bulkTransfer(io->bulkIn, io->readBuffer.data(), want, &got,
                                                     timeoutMs);
                lk.lock();
                io->readOffset = 0;
                // From here the count means bytes held, no longer bytes wanted; the cap keeps it
                // within what was asked for.
                io->readCount = uint32_t(std::min<size_t>(got, want));
                // A time-out that still brought 40 bytes is a success with 40, so they are not
                // lost; one that brought none is reported but leaves the worker usable.
                if (st == kUsbOK || (st == kUsbErrTimeout && got > 0)) {
                    io->readResult = kUsbResultOK;
                } else if (st == kUsbErrTimeout) {
                    io->readResult = kUsbResultTimeout;
                } else {
                    io->readResult = zPlatformStatus(st);
                    // Any other failure sticks: later reads and writes return this status without
                    // a transfer until the printer is closed and opened again.
                    io->broken = io->readResult;
                }
            }
            io->readRequested = false;
            io->signal.notify_all();
        }
        if (io->writeRequested) {
            if (!io->interface || io->bulkOut == 0) {
                io->writeDone = 0;
                io->writeResult = kUsbResultNoCause;
            } else {
                size_t done = 0;
                uint32_t len = io->writeLength;
                unsigned timeoutMs = io->writeTimeoutMs;
                lk.unlock();
                int st = io->interface->bulkTransfer(io->bulkOut, io->writeBuffer.data(), len,
                                                     &done, timeoutMs);
                lk.lock();
                io->writeDone = uint32_t(std::min<size_t>(done, len));
                // A partly sent write is a success with a smaller count, from which the caller
                // learns how much is left to send.
                if (st == kUsbOK || (st == kUsbErrTimeout && done > 0)) {
                    io->writeResult = kUsbResultOK;
                } else if (st == kUsbErrTimeout) {
                    io->writeResult = kUsbResultTimeout;
                } else {
                    io->writeResult = zPlatformStatus(st);
                    io->broken = io->writeResult;
                }
            }
            io->writeRequested = false;
            io->signal.notify_all();
        }
    }
}

// Finds the interface of the printer named by `address`: 0, 54 or a platform status.
static int32_t zFindPrinter(const std::string& address, UsbInterfaceInfo* found) {
    std::vector<UsbInterfaceInfo> all;
    int st = usbBackend().enumerate(&all);
    if (st != kUsbOK) {
        return zPlatformStatus(st);
    }
    for (const auto& intf : all) {
        if (intf.interfaceClass != kUsbClassPrinter ||
            intf.interfaceSubClass != kUsbSubClassPrinter) {
            continue;
        }
        auto id = readDeviceId(intf, kUsbControlTimeoutMs, kUsbDeviceIdMaxText);
        if (!id) {
            return kUsbResultNoDevice;
        }
        bool descriptorFailed = false;
        std::string complete = zCompleteDeviceId(intf, *id, &descriptorFailed);
        if (descriptorFailed) {
            return kUsbResultNoDevice;
        }
        // The first match wins, so between two printers that both fit the address the order of
        // enumeration decides.
        if (zDeviceIdMatchesAddress(complete, address)) {
            *found = intf;
            return kUsbResultOK;
        }
    }
    return kUsbResultNoDevice;
}

// Claims the interface, retrying until the time-out; 0 or 16.
static int32_t zClaim(const UsbInterfaceInfo& intf, int64_t timeoutCs, UsbIOBlock* io) {
    auto start = UsbClock::now();
    for (;;) {
        std::unique_ptr<UsbClaimedInterface> claimed;
        int st = usbBackend().claim(intf, &claimed);
        if (st == kUsbOK) {
            std::vector<UsbEndpointInfo> eps;
            if (claimed->endpoints(&eps) != kUsbOK) {
                return kUsbResultBusy;
            }
            // With several bulk endpoints in one direction, the last one listed is used.
            for (const auto& ep : eps) {
                if (!ep.bulk) {
                    continue;
                }
                (ep.in ? io->bulkIn : io->bulkOut) = ep.address;
            }
            io->interface = std::move(claimed);
            return kUsbResultOK;
        }
        // Tested after the attempt, so a time-out of 0 still tries once.
        if (zCheckTimeOut(start, timeoutCs) != kUsbResultOK) {
            return kUsbResultBusy;
        }
        // Held by another client: wait a second; any other failure: a short
        // pause, so the retries do not spin. Never past the time-out.
        auto pause = (st == kUsbErrBusy || st == kUsbErrTimeout) ? kBusyRetryPause : kRetryPause;
        auto left = start + zCs(timeoutCs) - UsbClock::now();
        // With a time-out of 250 and an interface that stays busy, attempts come at about 0, 1, 2
        // and 2.5 seconds, as the last pause is cut to what is left.
        std::this_thread::sleep_for(std::min<UsbClock::duration>(pause, left));
    }
}

// The block stays local until the worker runs, so a failed open leaves the context as it was and
// releases any claimed interface with the block. `timeoutCs` bounds the claim alone; the search
// before it runs on the control requests' own time-outs.
int32_t USBThreadOpen(UsbDeviceContext* ctx, int64_t timeoutCs) {
    if (!ctx) {
        return kUsbResultNoCause;
    }
    if (ctx->running) {
        return kUsbResultOK;
    }
    if (ctx->text.empty()) {
        return kUsbResultNoCause;
    }
    auto io = std::make_unique<UsbIOBlock>();
    io->readBuffer.assign(kUsbReadBufferSize, 0);
    io->writeBuffer.assign(kUsbWriteBufferSize, 0);

    UsbInterfaceInfo intf;
    int32_t r = zFindPrinter(ctx->text, &intf);
    if (r != kUsbResultOK) {
        return r;
    }
    r = zClaim(intf, timeoutCs, io.get());
    if (r != kUsbResultOK) {
        return r;
    }
    {
        // Taken before the thread starts, so the worker cannot signal until the wait below
        // releases the lock; a signal sent earlier would be lost and the wait could hang.
        std::unique_lock<std::mutex> lk(io->lock);
        UsbIOBlock* raw = io.get();
        try {
            io->worker = std::thread(zIOProc, raw);
        } catch (const std::system_error& e) {
            return zPlatformStatus(e.code().value());
        }
        io->signal.wait(lk);
    }
    ctx->io = std::move(io);
    ctx->readPending = false;
    ctx->writePending = false;
    ctx->running = true;
    return kUsbResultOK;
}

// Bytes left from a transfer are handed out first: after one of 300 bytes, two reads of 200 return
// 200 and then 100, and the third starts a new transfer.
int32_t USBThreadRead(UsbDeviceContext* ctx, uint8_t* buffer, uint64_t* length,
                      uint32_t timeoutCs) {
    if (!ctx || !buffer || !length) {
        return kUsbResultNoCause;
    }
    UsbIOBlock* io = ctx->io.get();
    if (!ctx->running || !io) {
        *length = 0;
        return kUsbResultNoCause;
    }
    auto deadline = UsbClock::now() + zCs(timeoutCs);
    std::unique_lock<std::mutex> lk(io->lock);
    if (io->broken) {
        *length = 0;
        return io->broken;
    }
    if (!ctx->readPending) {
        if (io->readCount == 0 || io->readRequested) {
            io->readRequested = true;
            io->readCount = kUsbReadBufferSize;
            io->readOffset = 0;
            // The transfer gets at least 10 ms even when the caller gives 0; that call may return
            // a time-out and a later one collects the bytes.
            io->readTimeoutMs = unsigned(std::max<int64_t>(timeoutCs, kMinTransferTimeoutCs) * 10);
            io->signal.notify_all();
            ctx->readPending = true;
        }
    }
    if (ctx->readPending) {
        if (!zWaitUntil(io, lk, deadline, [io] { return !io->readRequested; })) {
            *length = 0;
            return kUsbResultTimeout; // stays pending: the next read collects it
        }
        ctx->readPending = false;
        // A collected transfer that itself timed out ends this call too; the next call starts a
        // new one, as no read is pending any more.
        if (io->readResult != kUsbResultOK) {
            *length = 0;
            return io->readResult;
        }
    }
    uint64_t n = std::min<uint64_t>(*length, io->readCount);
    std::memcpy(buffer, io->readBuffer.data() + io->readOffset, size_t(n));
    io->readOffset += uint32_t(n);
    io->readCount -= uint32_t(n);
    *length = n;
    return kUsbResultOK;
}

// The bytes are copied into the block, so the caller may reuse its buffer even after a time-out. A
// time-out reports 0 bytes although the transfer may still be running, and `writePending` carries
// that to the next call.
int32_t USBThreadWrite(UsbDeviceContext* ctx, const uint8_t* data, uint32_t* length,
                       int64_t timeoutCs) {
    if (!ctx || !data || !length) {
        return kUsbResultNoCause;
    }
    UsbIOBlock* io = ctx->io.get();
    if (!ctx->running || !io) {
        *length = 0;
        return kUsbResultNoCause;
    }
    auto deadline = UsbClock::now() + zCs(timeoutCs);
    std::unique_lock<std::mutex> lk(io->lock);
    if (io->broken) {
        *length = 0;
        return io->broken;
    }
    if (ctx->writePending) {
        // The lengths are compared first, so the byte comparison stays within what the earlier
        // write holds.
        bool same =
            io->writeLength == *length && std::memcmp(io->writeBuffer.data(), data, *length) == 0;
        if (!zWaitUntil(io, lk, deadline, [io] { return !io->writeRequested; })) {
            *length = 0;
            return kUsbResultTimeout;
        }
        ctx->writePending = false;
        // A repeat whose first attempt sent nothing falls through and is sent again. The result of
        // a different earlier write is dropped unless it left the block broken.
        if (same && io->writeResult == kUsbResultOK) {
            // The caller repeats the write that timed out: it has gone once.
            *length = io->writeDone;
            return kUsbResultOK;
        }
        if (io->broken) {
            *length = 0;
            return io->broken;
        }
    }
    try {
        // Growing may move the buffer, which the worker reads without the lock, so this has to
        // come after the pending write has ended.
        if (io->writeBuffer.size() < *length) {
            io->writeBuffer.resize(*length);
        }
    } catch (const std::bad_alloc&) {
        *length = 0;
        return kUsbResultNoCause;
    }
    std::memcpy(io->writeBuffer.data(), data, *length);
    io->writeLength = *length;
    io->writeTimeoutMs = unsigned(std::max<int64_t>(timeoutCs, kMinTransferTimeoutCs) * 10);
    io->writeRequested = true;
    io->signal.notify_all();
    ctx->writePending = true;
    if (!zWaitUntil(io, lk, deadline, [io] { return !io->writeRequested; })) {
        *length = 0;
        return kUsbResultTimeout;
    }
    ctx->writePending = false;
    if (io->writeResult != kUsbResultOK) {
        *length = 0;
        return io->writeResult;
    }
    *length = io->writeDone;
    return kUsbResultOK;
}

int32_t USBThreadClose(UsbDeviceContext* ctx) {
    if (!ctx) {
        return kUsbResultNoCause;
    }
    if (!ctx->running) {
        return kUsbResultOK;
    }
    if (UsbIOBlock* io = ctx->io.get()) {
        {
            // Set under the lock, so the worker cannot miss it between testing its condition and
            // going to sleep.
            std::lock_guard<std::mutex> lk(io->lock);
            io->stop = true;
            io->signal.notify_all();
        }
        // A transfer in flight ends within its own time-out.
        if (io->worker.joinable()) {
            io->worker.join();
        }
        // Released only after the join, because the worker uses the interface without holding the
        // lock.
        io->interface.reset();
    }
    ctx->io.reset();
    ctx->readPending = false;
    ctx->writePending = false;
    ctx->running = false;
    return kUsbResultOK;
}
