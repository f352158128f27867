// Placeholder dispatchers (the get dispatcher is in AdminGetInfo.cpp): the
// set and control dispatchers are not written yet, so every request is answered with the core's
// "other error" (12) and the response ticket is left untouched. Replace each function with its
// dispatcher as it lands; callers need no change.

#include "AdminDispatch.h"

#include "AdminCommon.h"

// Not yet served: 12.
int32_t AdminSetInfo(GlueSession*, TktLibTicket*, TktLibTicket*) {
    return kCoreErrOther;
}

// Not yet served: 12.
int32_t AdminControlInfo(GlueSession*, TktLibTicket*, TktLibTicket*) {
    return kCoreErrOther;
}
