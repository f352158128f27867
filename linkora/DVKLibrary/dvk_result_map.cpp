/*
 * Five independent, stateless switches translate the codes of the core, the shared table, the
 * device records, the ticket library and discovery. Each turns its own layer's success into
 * kDVKSuccess and ends in a default that is a failure, so a code newly added below can't pass for
 * success before it gets a case here. Several inputs may share one result, so the translation
 * can't be reversed.
 */
#include "DVKLibrary/dvk_result_map.h"

#include "DVKCore/AdminCommon.h"
#include "DVKLibrary/CLibSharedInfo.h"
#include "DVKLibrary/lpr_echo_search.h"
#include "DVKTicketLibrary/TktLib.h"

namespace dvk {

// Parameter errors of the core and of its protocol both become kDVKCoreBadParameter. The core's
// memory error keeps a core-specific result, unlike the kDVKNoMemory used for the other layers.
int32_t LocalConvertCoreError(int32_t coreError) {
    switch (coreError) {
    case kCoreNoErr:
        return kDVKSuccess;
    case kCoreErrParam:
    case kCoreErrProtocolParam:
        return kDVKCoreBadParameter;
    case kCoreErrMemory:
        return kDVKCoreNoMemory;
    case kCoreErrVersion:
        return kDVKCoreVersion;
    case kCoreErrNoV2:
        return kDVKCoreNoV2;
    case kCoreErrReset:
        return kDVKCoreReset;
    case kCoreErrRefused:
        return kDVKCoreRefused;
    case kCoreErrBusy:
        return kDVKCoreBusy;
    case kCoreErrTimeout:
        return kDVKCoreTimeout;
    case kCoreErrTryAgain:
        return kDVKCoreTryAgain;
    case kCoreErrMismatch:
        return kDVKCoreSequence;
    case kCoreErrPrinterRefused:
        return kDVKCorePrinterRefused;
    case kCoreErrFileListRefused:
        return kDVKCoreFileListRefused;
    default: // kCoreErrOther, kCoreErrTicket and anything unknown
        return kDVKCoreOther;
    }
}

int32_t LocalConvertSharedInfoError(int32_t sharedInfoError) {
    switch (sharedInfoError) {
    case kSharedOK:
        return kDVKSuccess;
    case kSharedLockTimeout:
        return kDVKBusy;
    default:
        return kDVKInternal;
    }
}

// A lock timeout and a timed-out wait both become kDVKBusy, the same answer a table lock timeout
// gives.
int32_t LocalConvertDeviceInfoError(int32_t deviceInfoError) {
    switch (deviceInfoError) {
    case kDeviceOK:
        return kDVKSuccess;
    case kDeviceNoMemory:
        return kDVKNoMemory;
    case kDeviceLockTimeout:
    case kDeviceWaitTimedOut:
        return kDVKBusy;
    default:
        return kDVKInternal;
    }
}

int32_t ConvertTktLibError(int32_t tktLibError) {
    switch (tktLibError) {
    case kTktLibNoErr:
        return kDVKSuccess;
    case kTktLibParamErr:
        return kDVKBadParameter;
    case kTktLibMemErr:
        return kDVKNoMemory;
    // Getters report a missing key this way, so callers can tell it from a broken ticket, which
    // falls to kDVKInternal.
    case kTktLibNotFoundErr:
        return kDVKKeyAbsent;
    default: // kTktLibSerializeErr, kTktLibParseErr, anything else
        return kDVKInternal;
    }
}

int32_t LocalSearchErrorCodeToLibErrorCode(int32_t searchError) {
    switch (searchError) {
    case kSearchOK:
        return kDVKSuccess;
    case kSearchBadParameter:
        return kDVKBadParameter;
    case kSearchNoMemory:
        return kDVKNoMemory;
    default:
        return kDVKInternal;
    }
}

} // namespace dvk
