// Get groups of the colour check: its threshold and its schedule.

#include "DVKCore/AdminGetGroups.h"

#include <cstring>
#include <vector>

namespace {

// Reads the colour check's settings from the printer for a Get request. Both functions probe their
// keys, return early when none is present, call a glue function with the read operation and store
// the whole group, even if one key alone was asked. They share no state beyond the AdminGetCall
// passed in.
constexpr uint8_t kOperationRead = 2;

} // namespace

// Group 26: the colour-check threshold.
int32_t AdminGetColorCheckThreshold(AdminGetCall& call) {
    AdminProbed p = AdminProbeNumbers(call.request, {ADMIN_KEY("WQDColorCheckThresholdDeltaEType"),
                                                     ADMIN_KEY("WQDColorCheckThresholdValue")});
    if (!p.any()) {
        return AdminStored(p.last);
    }
    uint8_t type = 0, result = 0;
    uint16_t value = 0;
    // Type and value are passed by address and come back filled on a read. The result byte is
    // answered too, though its key is not among those probed.
    int32_t rc = glue_hrmpColorCheckThreshold(call.session, kOperationRead, &type, &value, &result);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibTicket* out = call.response;
    TktLibSetSInt32(out, ADMIN_KEY("WQDColorCheckThresholdDeltaEType"), type);
    TktLibSetSInt32(out, ADMIN_KEY("WQDColorCheckThresholdValue"), value);
    return AdminStored(TktLibSetSInt32(out, ADMIN_KEY("WQDColorCheckThresholdResult"), result));
}

// Group 27: the colour-check schedule.
int32_t AdminGetColorCheckSchedule(AdminGetCall& call) {
    // The order here must match the value list at the end, since AdminStorePresent pairs them by
    // position. Swapping two keys would put the date under the time key.
    const std::vector<const char*> keys = {
        ADMIN_KEY("WQDColorCheckScheduleExecTiming"), ADMIN_KEY("WQDColorCheckScheduleDate"),
        ADMIN_KEY("WQDColorCheckScheduleTime"), ADMIN_KEY("WQDColorCheckScheduleExecMode"),
        ADMIN_KEY("WQDColorCheckScheduleExecAutoCalib")};
    AdminProbed p = AdminProbeNumbers(call.request, keys);
    if (!p.any()) {
        return AdminStored(p.last);
    }
    uint8_t timing = 0, mode = 0, autoCalibration = 0;
    uint32_t date = 0, time = 0;
    int32_t rc = glue_hrmpColorCheckSchedule(call.session, kOperationRead, &timing, &date, &time,
                                             &mode, &autoCalibration);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // The flags are all true, so asking for the date alone still answers five keys. The casts
    // avoid a narrowing error in the braces.
    return AdminStorePresent(call.response, keys, std::vector<bool>(keys.size(), true),
                             {timing, int32_t(date), int32_t(time), mode, autoCalibration});
}
