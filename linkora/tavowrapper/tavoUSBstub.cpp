// Stand-in for the USB transport until it exists: no USB printer can be
// reached, every create fails, so "usb://" URIs behave as unreachable.

#include "tavoUSBlib.h"

#include "tavoTypes.h"

// No USB transport is built in: nothing can be created.
void* tavoUSBlibCreate(const char*) {
    return nullptr;
}

// No handle can exist; refuse.
int32_t tavoUSBlibOpen(void*, int32_t, uint32_t, uint8_t, void*, char**, int64_t) {
    return kTavoErrNoCause;
}

// No handle can exist; refuse.
int32_t tavoUSBlibRead(void*, uint32_t, uint8_t*, uint64_t*, int64_t) {
    return kTavoErrNoCause;
}

// No handle can exist; refuse.
int32_t tavoUSBlibWrite(void*, uint32_t, const uint8_t*, uint64_t*, int64_t) {
    return kTavoErrNoCause;
}

// No handle can exist; refuse.
int32_t tavoUSBlibClose(void*, uint32_t) {
    return kTavoErrNoCause;
}

// Nothing to release.
void tavoUSBlibDestroy(void*) {}
