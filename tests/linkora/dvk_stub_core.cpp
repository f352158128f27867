/*
 * Puts an in-memory printer behind dvk::coreInterface(), so the code above the protocol core runs
 * without a network or USB device. installStubCore() resets the printer's settings and fills the
 * interface with small functions; it must run before code under test creates a context. A context
 * holds just its URI and which sessions it has open. Errors to return, limits and counters live in
 * the one StubPrinter, which tests set and read through stubPrinter().
 */
#include "dvk_stub_core.h"

#include "DVKTicketLibrary/TktLib.h"

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>

namespace dvktest {
namespace {

// Per thread, so a forced failure hits the thread that asked for it while others go on creating
// contexts.
thread_local bool contextAllocationFails = false;

// The flags record a successful start, so that an end lowers the matching counter once at most.
struct StubContext {
    std::string uri;
    bool admin = false;
    bool job = false;
};

// True when `text` ends with `suffix` (a key with a vendor prefix).
bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first; without it the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

StubContext* ctx(dvk::CoreContextRef c) {
    return static_cast<StubContext*>(c);
}

// Kind 0 answers the keys of the request, kinds 1 and 2 succeed without touching the response, and
// higher kinds fail with 1.
int32_t operate(dvk::CoreContextRef c, uint32_t kind, TktLibTicket* request,
                TktLibTicket* response) {
    if (!c || !request || !response) {
        return 1;
    }
    auto& p = stubPrinter();
    // Sleeps on the calling thread before any kind is handled, which lets a test keep an operation
    // busy.
    if (int ms = p.operationDelayMs.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    if (kind != 0) {
        return kind <= 2 ? 0 : 1;
    }
    // Each known key is answered under the very name it was asked by. An unknown key is simply
    // absent from the response, and the result is still 0.
    for (const auto& [key, value] : request->items()) {
        if (endsWith(key, ".DeviceNumber")) {
            // The unit's serial: the one its device URI names.
            const std::string& uri = ctx(c)->uri;
            const size_t at = uri.find("serial=");
            const std::string serial = at == std::string::npos ? "" : uri.substr(at + 7);
            TktLibSetCString(response, key.c_str(), serial.c_str());
        } else if (endsWith(key, ".ComponentModel")) {
            TktLibSetCString(response, key.c_str(), "StubModel");
        } else if (endsWith(key, ".SpectrophotometerState")) {
            TktLibSetSInt32(response, key.c_str(), 0);
        } else if (key == "ComponentModel") {
            TktLibSetCString(response, key.c_str(), "StubModel");
        } else if (endsWith(key, ".PrinterOnline")) {
            TktLibSetBoolean(response, key.c_str(), p.online ? kTktLibBoolTrue : kTktLibBoolFalse);
        } else if (endsWith(key, ".PrinterDetailCode")) {
            TktLibSetSInt32(response, key.c_str(), p.detailCode);
        } else if (key == "ServedBy") {
            // The pid shows which process carried out the operation.
            TktLibSetSInt32(response, key.c_str(), int32_t(getpid()));
        }
    }
    return 0;
}

} // namespace

void failContextAllocationsOnThisThread(bool fail) {
    contextAllocationFails = fail;
}

// One instance per process. A forked child works on its own copy, so its counters do not reach the
// parent.
StubPrinter& stubPrinter() {
    static StubPrinter p;
    return p;
}

void installStubCore() {
    auto& p = stubPrinter();
    p.online = true;
    p.detailCode = 0;
    p.openError = 0;
    p.jobStartError = 0;
    p.takeLimit = ~0ull;
    p.jobWriteError = 0;
    p.bytesWritten = 0;
    p.sessionsStarted = 0;
    p.operationDelayMs = 0;
    contextAllocationFails = false;
    auto& core = dvk::coreInterface();
    core.createContext = [](const char* uri) -> dvk::CoreContextRef {
        // Tested before the URI, so a forced failure throws even for a URI that would otherwise
        // give null.
        if (contextAllocationFails) {
            throw std::bad_alloc();
        }
        if (!uri || std::string(uri).find("://") == std::string::npos) {
            return nullptr;
        }
        return new StubContext{uri};
    };
    core.deleteContext = [](dvk::CoreContextRef c) { delete ctx(c); };
    core.adminInitialize = [](dvk::CoreContextRef c) { return c ? 0 : 1; };
    core.adminStart = [](dvk::CoreContextRef c) -> int32_t {
        // A forced error returns before the flag and counters change, so a failed start needs no
        // end.
        if (int32_t e = stubPrinter().openError) {
            return e;
        }
        ctx(c)->admin = true;
        ++stubPrinter().openSessions;
        ++stubPrinter().sessionsStarted;
        return 0;
    };
    core.adminOperate = operate;
    core.adminEnd = [](dvk::CoreContextRef c) -> int32_t {
        if (ctx(c)->admin) {
            ctx(c)->admin = false;
            --stubPrinter().openSessions;
        }
        return 0;
    };
    core.adminTerminate = [](dvk::CoreContextRef) {};
    core.jobInitialize = [](dvk::CoreContextRef c) { return c ? 0 : 1; };
    core.jobStart = [](dvk::CoreContextRef c, uint32_t port, uint8_t flag) -> int32_t {
        auto& p = stubPrinter();
        // Stored before the error check, so a test can see the requested port and flag even when
        // the start fails.
        p.lastJobPort = port;
        p.lastJobFlag = flag;
        if (int32_t e = p.jobStartError) {
            return e;
        }
        ctx(c)->job = true;
        ++p.openJobs;
        return 0;
    };
    core.jobWrite = [](dvk::CoreContextRef c, const uint8_t*, uint64_t* length) -> int32_t {
        auto& p = stubPrinter();
        if (!ctx(c)->job) {
            return 1;
        }
        *length = std::min<uint64_t>(*length, p.takeLimit);
        // The length goes in as offered and comes back as taken: with a limit of 100, a block of
        // 1000 reports 100. The bytes are counted even when jobWriteError then makes the call
        // fail.
        p.bytesWritten += *length;
        return p.jobWriteError;
    };
    core.jobEnd = [](dvk::CoreContextRef c) -> int32_t {
        if (ctx(c)->job) {
            ctx(c)->job = false;
            --stubPrinter().openJobs;
        }
        return 0;
    };
    core.jobTerminate = [](dvk::CoreContextRef) {};
}

} // namespace dvktest
