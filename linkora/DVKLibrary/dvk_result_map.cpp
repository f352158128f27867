#include "dvk_result_map.h"

#include <iterator>

namespace dvk {

int32_t LocalConvertCoreError(int32_t coreError) {
    // Indexed by core error code 0..15.
    static const int32_t kMap[] = {
        kDVKSuccess,     kDVKCoreBadParameter,   kDVKCoreNoMemory,        kDVKCoreVersion,
        kDVKCoreNoV2,    kDVKCoreReset,          kDVKCoreRefused,         kDVKCoreBusy,
        kDVKCoreTimeout, kDVKCoreTryAgain,       kDVKCoreSequence,        kDVKCoreBadParameter,
        kDVKCoreOther,   kDVKCorePrinterRefused, kDVKCoreFileListRefused, kDVKCoreOther,
    };
    if (coreError < 0 || coreError >= int32_t(std::size(kMap))) {
        return kDVKCoreOther;
    }
    return kMap[coreError];
}

int32_t LocalConvertSharedInfoError(int32_t sharedInfoError) {
    switch (sharedInfoError) {
    case 0:
        return kDVKSuccess;
    case 3: // lock time-out
        return kDVKBusy;
    default:
        return kDVKInternal;
    }
}

int32_t LocalConvertDeviceInfoError(int32_t deviceInfoError) {
    switch (deviceInfoError) {
    case 0:
        return kDVKSuccess;
    case 2: // out of memory
        return kDVKNoMemory;
    case 4:  // lock time-out
    case 11: // wait for completion timed out
        return kDVKBusy;
    default:
        return kDVKInternal;
    }
}

int32_t ConvertTktLibError(int32_t tktLibError) {
    switch (tktLibError) {
    case 0:
        return kDVKSuccess;
    case 1:
        return kDVKBadParameter;
    case 2:
        return kDVKNoMemory;
    case 3:
        return kDVKKeyAbsent;
    default: // 4 cannot serialise, 5 cannot parse, anything else
        return kDVKInternal;
    }
}

int32_t LocalSearchErrorCodeToLibErrorCode(int32_t searchError) {
    switch (searchError) {
    case 0:
        return kDVKSuccess;
    case 1:
        return kDVKBadParameter;
    case 2:
        return kDVKNoMemory;
    default:
        return kDVKInternal;
    }
}

} // namespace dvk
