// The protocol core behind the bridge in the shipped library: the core's
// context, administration and job functions, with the bridge's opaque
// context pointer turned back into the core's context type.

#include "DVKCore/CoreContext.h"
#include "DVKLibrary/dvk_core_bridge.h"

namespace dvk {

namespace {

// The core context behind the bridge's opaque pointer.
CoreContext* ctx(CoreContextRef ref) {
    return static_cast<CoreContext*>(ref);
}

// The table of the real core.
CoreInterface makeCore() {
    CoreInterface core;
    core.createContext = [](const char* uri) -> CoreContextRef { return CoreCreateContext(uri); };
    core.deleteContext = [](CoreContextRef c) { CoreDeleteContext(ctx(c)); };
    core.adminInitialize = [](CoreContextRef c) { return CoreAdminInitialize(ctx(c)); };
    core.adminStart = [](CoreContextRef c) { return CoreAdminStart(ctx(c)); };
    core.adminOperate = [](CoreContextRef c, uint32_t kind, TktLibTicket* request,
                           TktLibTicket* response) {
        return CoreAdminOperate(ctx(c), kind, request, response);
    };
    core.adminEnd = [](CoreContextRef c) { return CoreAdminEnd(ctx(c)); };
    core.adminTerminate = [](CoreContextRef c) { CoreAdminTerminate(ctx(c)); };
    core.jobInitialize = [](CoreContextRef c) { return CoreJobInitialize(ctx(c)); };
    core.jobStart = [](CoreContextRef c, uint32_t port, uint8_t flag) {
        return CoreJobStart(ctx(c), port, flag);
    };
    core.jobWrite = [](CoreContextRef c, const uint8_t* bytes, uint64_t* length) {
        return CoreJobWrite(ctx(c), bytes, length);
    };
    core.jobEnd = [](CoreContextRef c) { return CoreJobEnd(ctx(c)); };
    core.jobTerminate = [](CoreContextRef c) { CoreJobTerminate(ctx(c)); };
    return core;
}

} // namespace

CoreInterface& coreInterface() {
    static CoreInterface core = makeCore();
    return core;
}

} // namespace dvk
