// Core contexts, the administration path and the job path.

#include "DVKCore/CoreContext.h"

#include "DVKCore/AdminCommon.h"
#include "DVKCore/AdminDispatch.h"
#include "DVKCore/CoreCommon.h"
#include "DVKCore/lib_hrmpGlue.h"
#include "tavowrapper/tavowrapper.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Makes a context from a device URI and runs two separate paths on it. The administration path
// keeps its transport and protocol session in a session block: initialise builds the blocks, start
// opens the session through LocalHrmpOpen, operate passes tickets to the get, set or control
// dispatcher, end closes, and terminate frees the blocks. The job path keeps its transport in the
// context itself, from a successful start until the job's end. Contexts share only the timing
// override, which a mutex guards.
constexpr uint32_t kSessionOpen = 0x1; // bit 0 of the session flag word

// The session block: one management connection to the printer.
struct SessionBlock {
    char* transportUri = nullptr;
    TavoObject* transport = nullptr;
    // Holds kSessionOpen from a completed start until CoreAdminEnd. It can be set while `session`
    // is null, so the flag alone does not prove that operations can run.
    uint32_t flags = 0;
    GlueSession* session = nullptr; // null when the open answered a status
};

// The administration block.
struct AdminBlock {
    SessionBlock* session = nullptr;
};

std::mutex gTimingMutex;
// False means gTiming is not to be read, whatever values it still holds from an earlier override.
bool gTimingSet = false;
HrmpTiming gTiming;

// The timing the next start uses, or false for the defaults.
bool sessionTiming(HrmpTiming* out) {
    // An override set by CoreSetSessionTiming wins over the environment variable. It is copied out
    // under the lock, so a concurrent change cannot leave the caller with half of each timing.
    std::lock_guard<std::mutex> lock(gTimingMutex);
    if (gTimingSet) {
        *out = gTiming;
        return true;
    }
    return CoreTimingFromText(std::getenv("ORVANE_HRMP_TIMING"), out);
}

// A malloc'd copy of `text`, or null.
char* copyText(const char* text) {
    // The count includes the terminating zero. `text` must not be null, and the copy is released
    // with std::free.
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy) {
        std::memcpy(copy, text, n);
    }
    return copy;
}

// A protocol status from the printer during the open does not fail the
// start (the session then stays unstored and every operation answers 3);
// status 12 is a sequence mismatch, a fault of the exchange itself, and is
// reported rather than hidden behind a started context.
bool isClearableStatus(int32_t rc) {
    // Statuses 11 and 13 pass, while 0, 12, 34 and negative codes do not; the caller tests for
    // success separately.
    return (rc >= 1 && rc <= 11) || (rc >= 13 && rc <= 33);
}

constexpr int32_t kStatusMismatch = 12;

// Opens the protocol session of the block.
int32_t LocalHrmpOpen(SessionBlock* block, const char* contextUri) {
    if (!contextUri) {
        return kCoreErrParam;
    }
    if (!block->transportUri) {
        block->transportUri = copyText(contextUri);
        if (!block->transportUri) {
            return kCoreErrMemory;
        }
    }
    // Records whether this call made the transport, because a failed open destroys only what it
    // created itself.
    bool madeTransport = false;
    if (!block->transport) {
        block->transport = tavoCreate(block->transportUri);
        if (!block->transport) {
            return kCoreErrMemory;
        }
        madeTransport = true;
    }
    if (block->flags & kSessionOpen) {
        return kCoreNoErr;
    }
    HrmpTiming timing;
    // With no usable override, a null timing goes to the open, which then uses the protocol's
    // defaults.
    bool custom = sessionTiming(&timing);
    GlueSession* session = nullptr;
    int32_t rc = glue_hrmpOpen(block->transportUri, block->transport, kHrmpBindManagement, &session,
                               custom ? &timing : nullptr);
    if (rc == kGlueOK || isClearableStatus(rc)) {
        block->session = rc == kGlueOK ? session : nullptr;
        // Set for a clearable status too, so a repeated start returns success without contacting
        // the printer again. Only after CoreAdminEnd does a start try a new open.
        block->flags |= kSessionOpen;
        return kCoreNoErr;
    }
    int32_t code = rc == kStatusMismatch ? kCoreErrMismatch : ConvertGlueErrToCoreErr(rc);
    if (madeTransport) {
        // Forgotten as well as destroyed, so that a retried start makes a
        // fresh one instead of using a freed object.
        tavoDestroy(block->transport);
        block->transport = nullptr;
    }
    return code;
}

} // namespace

struct CoreContext {
    char* deviceUri = nullptr;
    char* transportUri = nullptr;
    AdminBlock* admin = nullptr;
    uint32_t jobChannel = 0;
    TavoObject* jobTransport = nullptr;
};

void CoreSetSessionTiming(const HrmpTiming* timing) {
    std::lock_guard<std::mutex> lock(gTimingMutex);
    // Null only clears the flag. A new timing affects later opens, not a session already running,
    // and the caller's structure is copied, so it need not outlive the call.
    gTimingSet = timing != nullptr;
    if (timing) {
        gTiming = *timing;
    }
}

bool CoreTimingFromText(const char* text, HrmpTiming* out) {
    if (!text || !out) {
        return false;
    }
    const HrmpTiming defaults;
    int64_t budget = 0, io = 0;
    const char* end = text + std::strlen(text);
    // Parsing is strict: from_chars skips no leading blanks, and the second number must end the
    // text, so "20, 10" and "20,10x" are both refused.
    auto [comma, e1] = std::from_chars(text, end, budget);
    if (e1 != std::errc() || comma == end || *comma != ',') {
        return false;
    }
    auto [last, e2] = std::from_chars(comma + 1, end, io);
    if (e2 != std::errc() || last != end || budget < 1 || budget > defaults.budgetCs || io < 1 ||
        io > defaults.ioTimeoutCs) {
        return false;
    }
    // Written only once everything has passed, so a refused text leaves *out untouched. If the
    // defaults are no smaller, "20,10" gives a budget of 20, an I/O time-out of 10 and an open
    // time-out of 20, since the open may not outlast the budget.
    out->budgetCs = budget;
    out->ioTimeoutCs = io;
    out->openTimeoutCs = std::min(defaults.openTimeoutCs, budget);
    return true;
}

CoreContext* CoreCreateContext(const char* deviceUri) {
    if (!deviceUri) {
        return nullptr;
    }
    auto* context = new (std::nothrow) CoreContext;
    if (!context) {
        return nullptr;
    }
    context->deviceUri = copyText(deviceUri);
    if (!context->deviceUri || createUriForVbrd(deviceUri, &context->transportUri) != 0 ||
        !context->transportUri) {
        // Works on a half-built context because its pointers start null and std::free ignores
        // null.
        CoreDeleteContext(context);
        return nullptr;
    }
    return context;
}

void CoreDeleteContext(CoreContext* context) {
    if (!context) {
        return;
    }
    std::free(context->deviceUri);
    std::free(context->transportUri);
    delete context;
}

int32_t CoreAdminInitialize(CoreContext* context) {
    if (!context) {
        return kCoreErrParam;
    }
    // Each step fills in only what is missing, so a call repeated after a memory failure resumes
    // there, and one on a complete block changes nothing.
    if (!context->admin) {
        context->admin = new (std::nothrow) AdminBlock;
        if (!context->admin) {
            return kCoreErrMemory;
        }
    }
    if (!context->admin->session) {
        context->admin->session = new (std::nothrow) SessionBlock;
        if (!context->admin->session) {
            return kCoreErrMemory;
        }
    }
    if (!context->admin->session->transportUri && context->transportUri) {
        context->admin->session->transportUri = copyText(context->transportUri);
        if (!context->admin->session->transportUri) {
            return kCoreErrMemory;
        }
    }
    return kCoreNoErr;
}

int32_t CoreAdminStart(CoreContext* context) {
    if (!context || !context->admin || !context->admin->session) {
        return kCoreErrParam;
    }
    return LocalHrmpOpen(context->admin->session, context->transportUri);
}

int32_t CoreAdminOperate(CoreContext* context, uint32_t kind, TktLibTicket* request,
                         TktLibTicket* response) {
    if (!context || !request || !response || !context->admin || !context->admin->session) {
        return kCoreErrParam;
    }
    GlueSession* session = context->admin->session->session;
    // Reached before a start, and also after a start that the printer answered with a clearable
    // status.
    if (!session) {
        return kCoreErrVersion;
    }
    switch (kind) {
    case kCoreOperateGet:
        return AdminGetInfo(session, request, response);
    case kCoreOperateSet:
        return AdminSetInfo(session, request, response);
    case kCoreOperateControl:
        return AdminControlInfo(session, request, response);
    default:
        return kCoreErrParam;
    }
}

int32_t CoreAdminEnd(CoreContext* context) {
    if (!context || !context->admin || !context->admin->session) {
        return kCoreErrParam;
    }
    SessionBlock* block = context->admin->session;
    if (block->flags & kSessionOpen) {
        // The close frees the protocol session whatever the printer answers.
        glue_hrmpClose(&block->session);
        block->flags &= ~kSessionOpen;
    }
    // Comes after the close because the session was opened on this transport. Clearing the pointer
    // makes a later start create a new one; the block's URI copy stays for it.
    tavoDestroy(block->transport);
    block->transport = nullptr;
    return kCoreNoErr;
}

void CoreAdminTerminate(CoreContext* context) {
    if (!context || !context->admin) {
        return;
    }
    if (context->admin->session) {
        std::free(context->admin->session->transportUri);
        delete context->admin->session;
    }
    delete context->admin;
    // Makes a second terminate return early and lets a later initialise build new blocks. Nothing
    // is closed here, only freed.
    context->admin = nullptr;
}

int32_t CoreJobInitialize(CoreContext* context) {
    return context ? kCoreNoErr : kCoreErrParam;
}

int32_t CoreJobStart(CoreContext* context, uint32_t port, uint8_t flag) {
    if (!context) {
        return kCoreErrParam;
    }
    if (context->jobTransport) {
        // A second start would lose the running job's transport.
        return kCoreErrParam;
    }
    context->jobChannel = 0;
    TavoObject* transport = tavoCreate(context->transportUri);
    if (!transport) {
        return kCoreErrMemory;
    }
    int32_t rc =
        tavoOpen(transport, kTavoModeJob, port, flag ? 1 : 0, nullptr, nullptr, kCoreJobTimeoutCs);
    if (rc != kTavoOK) {
        tavoDestroy(transport);
        return LocalConvertTavoErrToCoreErr(rc);
    }
    // Stored only after a successful open, so a failed start leaves the context free for another
    // attempt.
    context->jobTransport = transport;
    return kCoreNoErr;
}

int32_t CoreJobWrite(CoreContext* context, const uint8_t* bytes, uint64_t* length) {
    if (!context || !bytes || !length || !context->jobTransport) {
        return kCoreErrParam;
    }
    // `length` is both input and output, so the caller must set it again before each write.
    int32_t rc =
        tavoWrite(context->jobTransport, context->jobChannel, bytes, length, kCoreJobTimeoutCs);
    return LocalConvertTavoErrToCoreErr(rc);
}

int32_t CoreJobEnd(CoreContext* context) {
    if (!context || !context->jobTransport) {
        return kCoreErrParam;
    }
    int32_t rc = tavoClose(context->jobTransport, context->jobChannel);
    // Destroyed even when the close fails; the close's code is kept in `rc` and still reported,
    // and the context can start another job.
    tavoDestroy(context->jobTransport);
    context->jobTransport = nullptr;
    return LocalConvertTavoErrToCoreErr(rc);
}

void CoreJobTerminate(CoreContext*) {}
