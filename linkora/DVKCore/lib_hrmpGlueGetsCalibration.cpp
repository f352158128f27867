// Printer attribute getters: calibration information and adjustment, the
// colour-check threshold and schedule, and the test print.

#include "DVKCore/lib_hrmpGlueGetsShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace glue_gets;

namespace {

constexpr uint16_t kMethodCalibrationInfo = 16403;
constexpr uint16_t kMethodCalibrationAdjust = 16438;
constexpr uint16_t kMethodColorCheckThreshold = 16440;
constexpr uint16_t kMethodColorCheckSchedule = 16441;
// One entry on the wire: list id, type, 16-bit medium type, calibrated flag, the date from byte 5
// up to byte 12, and the mode at byte 13.
constexpr size_t kCalibrationEntrySize = 14;
// Sent as the first input byte of kMethodTestPrint2, where the Ex call puts its kind; it selects
// the status query.
constexpr uint8_t kTestPrint2Status = 142;

} // namespace

// The calibration list (method 16403): 14-byte entries from byte 2, as many
// as the count says and the reply holds.
int32_t glue_hrmpGetWQDCalibrationInfo(GlueSession* s, GlueCalibrationList* list) {
    if (!s || !list || !list->entries) {
        return kGlueErrParam;
    }
    list->mode = list->count = 0;
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodCalibrationInfo, {1, 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    // The first test guards the second, which reads the count at byte 1. Three entries need 2 + 14
    // * 3 = 44 bytes.
    if (reply.size() < 2 || reply.size() < 2 + kCalibrationEntrySize * reply[1]) {
        return kHrmpStatusBadData;
    }
    size_t n = reply[1];
    // The handle is sized by the host structure and not by the 14 wire bytes, since the two
    // layouts need not match. A count of 0 empties it and the loop does not run.
    if (Pwl_Mem_SetHandleSize(list->entries, n * sizeof(GlueCalibrationEntry)) != 0) {
        return kGlueErrMemory;
    }
    auto* entries = reinterpret_cast<GlueCalibrationEntry*>(list->entries->block);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = reply.data() + 2 + kCalibrationEntrySize * i;
        GlueCalibrationEntry entry;
        entry.listId = e[0];
        entry.type = e[1];
        entry.mediumType = hrmp::getU16(e + 2);
        entry.calibrated = e[4];
        HRMP2MacDateTime(e + 5, entry.date, 0);
        entry.mode = e[13];
        entries[i] = entry;
    }
    // Mode and count are set last, so after any error they are still 0 and the entries must not be
    // used.
    list->mode = reply[0];
    list->count = uint8_t(n);
    return kGlueOK;
}

// Calibration adjustment: operation 1 sets the value, 2 reads it.
int32_t glue_hrmpWQDCalibrationAdjust(GlueSession* s, uint8_t operation, uint8_t* value,
                                      int32_t* result) {
    if (!s) {
        return kGlueErrParam;
    }
    // With no value there is nothing to set or read: the call succeeds without contacting the
    // printer and leaves the result untouched.
    if (!value) {
        return kGlueOK;
    }
    std::vector<uint8_t> reply;
    // The value goes out for a read too, so the caller must initialise it for either operation.
    int32_t rc =
        callMethod(s, kMethodCalibrationAdjust, {1, operation, 0, 0, *value, 0, 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    // The value comes back at index 4, the position it was sent in, and the result follows at
    // index 5.
    if (reply.size() < 6) {
        return kHrmpStatusBadData;
    }
    *value = reply[4];
    if (result) {
        *result = reply[5];
    }
    return kGlueOK;
}

// Colour-check threshold: delta E type and threshold; operation 1 sets.
int32_t glue_hrmpColorCheckThreshold(GlueSession* s, uint8_t operation, uint8_t* type,
                                     uint16_t* threshold, uint8_t* result) {
    if (!s || !type || !threshold || !result) {
        return kGlueErrParam;
    }
    // Type and threshold are both input and output. The threshold is sent high byte first, so 300
    // goes out as 1 and 44. After a success both hold what the printer answered, even for a set;
    // after an error they keep the caller's values.
    std::vector<uint8_t> reply;
    int32_t rc =
        callMethod(s, kMethodColorCheckThreshold,
                   {operation, *type, uint8_t(*threshold >> 8), uint8_t(*threshold), 0, 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    if (reply.size() < 5) {
        return kHrmpStatusBadData;
    }
    *type = reply[1];
    *threshold = hrmp::getU16(reply.data() + 2);
    *result = reply[4];
    return kGlueOK;
}

// Colour-check schedule; operation 1 sets.
int32_t glue_hrmpColorCheckSchedule(GlueSession* s, uint8_t operation, uint8_t* timing,
                                    uint32_t* date, uint32_t* time, uint8_t* mode,
                                    uint8_t* autoCalibration) {
    if (!s || !timing || !date || !time || !mode || !autoCalibration) {
        return kGlueErrParam;
    }
    // The eight zeros only reserve room: the date is then written over bytes 2 to 5 and the time
    // over bytes 6 to 9. Mode and automatic calibration follow at 10 and 11.
    std::vector<uint8_t> input = {operation, *timing,          0, 0, 0, 0, 0, 0, 0, 0,
                                  *mode,     *autoCalibration, 0};
    hrmp::putU32(input.data() + 2, *date);
    hrmp::putU32(input.data() + 6, *time);
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodColorCheckSchedule, input, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    // The reply uses the same offsets as the request, with automatic calibration last at index 11,
    // so 12 bytes are enough.
    if (reply.size() < 12) {
        return kHrmpStatusBadData;
    }
    *timing = reply[1];
    *date = hrmp::getU32(reply.data() + 2);
    *time = hrmp::getU32(reply.data() + 6);
    *mode = reply[10];
    *autoCalibration = reply[11];
    return kGlueOK;
}

// The status of the running test print 2.
int32_t glue_hrmpGetWQDTestPrint2Status(GlueSession* s, int32_t* status) {
    if (!s) {
        return kGlueErrParam;
    }
    // methodByte refuses a null output, so a local takes the value and the caller's pointer can
    // stay optional.
    int32_t value = 0;
    int32_t rc = methodByte(s, kMethodTestPrint2, {kTestPrint2Status, 0, 0, 0}, 2, &value);
    // Written after a failure as well, in which case the status is 0.
    if (status) {
        *status = value;
    }
    return rc;
}

// Test print 2 "Ex": starts (or polls) a calibration or colour check and
// reports its kind, status and progress.
int32_t glue_hrmpWQDTestPrint2Ex(GlueSession* s, uint8_t* kind, uint8_t parameter, uint8_t* status,
                                 uint8_t* progress) {
    if (!s || !kind || !status || !progress) {
        return kGlueErrParam;
    }
    // The kind is sent as the first byte and overwritten with the printer's answer, so a caller
    // that polls must check or reset it before calling again.
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodTestPrint2, {*kind, parameter, 0, 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    // Kind, status and progress come from bytes 0, 2 and 3; byte 1 is not passed on.
    if (reply.size() < 4) {
        return kHrmpStatusBadData;
    }
    *kind = reply[0];
    *status = reply[2];
    *progress = reply[3];
    return kGlueOK;
}
