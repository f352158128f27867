// The administration set dispatcher: writes the settings of one set ticket
// to the printer, in a fixed order of groups. The first non-zero code ends
// the call; what was sent before stays done. A printer that refuses a
// setting (answers a protocol status) ends the call with "refused by the
// printer", so that a refused setting never reads as applied.

#include "DVKCore/AdminCommon.h"
#include "DVKCore/AdminDispatch.h"
#include "DVKCore/AdminRequestValues.h"
#include "DVKCore/lib_hrmpGlue.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint16_t kDefaultCharset = 3; // US-ASCII
constexpr uint16_t kCustomMedium = 0x9999;
constexpr uint16_t kAttrFileBoxName = 10601;
constexpr uint16_t kAttrJobName = 4;
constexpr uint16_t kAttrJobDetailName = 279;
constexpr uint16_t kMethodColorCheckSchedule = 16441;
constexpr uint8_t kOperationSet = 1;
constexpr size_t kMethodReply = 512;

// A setter's result as this dispatcher reports it.
int32_t settingResult(int32_t rc) {
    if (rc == kGlueOK) {
        return kCoreNoErr;
    }
    if (checkHRMPError(rc)) {
        return kCoreErrPrinterRefused;
    }
    return ConvertGlueErrToCoreErr(CheckHRMPErr(rc));
}

// A ticket store's result as a core code.
int32_t storeResult(int32_t rc) {
    return rc == kTktLibNoErr ? kCoreNoErr : ConvertTktLibErrToCoreErr(rc);
}

// One string setting: the C-string key, its "ByData" twin and its "Code"
// key holding the charset.
struct StringKeys {
    const char* text;
    const char* byData;
    const char* code;
    uint16_t attribute;
};

// The charset of a string setting: its "Code" key, else US-ASCII.
int32_t readCharset(TktLibTicket* request, const char* key, uint16_t* charset) {
    bool present = false;
    int32_t value = 0;
    int32_t rc = AdminReadSInt32(request, key, &present, &value);
    *charset = present ? uint16_t(value) : kDefaultCharset;
    return rc;
}

// Sends the C string and then the data form of one string setting, each
// when present, to `object`'s attribute.
int32_t sendString(GlueSession* s, TktLibTicket* request, const StringKeys& keys, uint32_t object,
                   const uint32_t* selector) {
    uint16_t charset = kDefaultCharset;
    int32_t rc = readCharset(request, keys.code, &charset);
    if (rc != kCoreNoErr) {
        return rc;
    }
    for (bool data : {false, true}) {
        uint8_t text[256];
        bool present = false;
        rc = data ? AdminReadByData(request, keys.byData, &present, text)
                  : AdminReadCString(request, keys.text, &present, text);
        if (rc == kCoreNoErr && present) {
            rc = settingResult(
                glue_hrmpSetStringAttribute(s, object, keys.attribute, charset, text, selector));
        }
        explicit_bzero(text, sizeof text);
        if (rc != kCoreNoErr) {
            return rc;
        }
    }
    return kCoreNoErr;
}

// Rows 1 and 2: the administrator's and the device's strings (object 101).
int32_t setDeviceStrings(GlueSession* s, TktLibTicket* request) {
    static const StringKeys kStrings[] = {
        {ADMIN_KEY("ManagerName"), ADMIN_KEY("ManagerNameByData"), ADMIN_KEY("ManagerNameCode"),
         1017},
        {ADMIN_KEY("ManagerTelephoneNumber"), ADMIN_KEY("ManagerTelephoneNumberByData"),
         ADMIN_KEY("ManagerTelephoneNumberCode"), 1018},
        {ADMIN_KEY("ManagerComments"), ADMIN_KEY("ManagerCommentsByData"),
         ADMIN_KEY("ManagerCommentsCode"), 1019},
        {ADMIN_KEY("DeviceName"), ADMIN_KEY("DeviceNameByData"), ADMIN_KEY("DeviceNameCode"), 1035},
        {ADMIN_KEY("DeviceLocations"), ADMIN_KEY("DeviceLocationsByData"),
         ADMIN_KEY("DeviceLocationsCode"), 1039},
    };
    for (const auto& keys : kStrings) {
        int32_t rc = sendString(s, request, keys, kObjectDevice, nullptr);
        if (rc != kCoreNoErr) {
            return rc;
        }
    }
    return kCoreNoErr;
}

// Rows 3 to 6: media settings on the printer object.
int32_t setMedia(GlueSession* s, TktLibTicket* request) {
    bool present = false;
    int32_t value = 0;
    int32_t rc = AdminReadSInt32(request, ADMIN_KEY("WQDMediaListNumber"), &present, &value);
    if (rc == kCoreNoErr && present) {
        rc = settingResult(glue_hrmpSetMediaListNumber(s, uint8_t(value)));
    }
    if (rc == kCoreNoErr) {
        rc = AdminReadSInt32(request, ADMIN_KEY("WQDAppointMediaTypeEx"), &present, &value);
        if (rc == kCoreNoErr && present) {
            rc = settingResult(glue_hrmpSetAppointMediaTypeEx(s, uint16_t(value)));
        }
    }
    if (rc == kCoreNoErr) {
        rc = AdminReadSInt32(request, ADMIN_KEY("WQDFixCustomMedia"), &present, &value);
        if (rc == kCoreNoErr && present) {
            rc = settingResult(glue_hrmpSetFixCustomMedia(s, uint16_t(value)));
        }
    }
    if (rc != kCoreNoErr) {
        return rc;
    }
    bool typePresent = false;
    bool aliasPresent = false;
    int32_t type = 0;
    int32_t alias = 0;
    rc = AdminReadSInt32(request, ADMIN_KEY("WQDSetMediaType"), &typePresent, &type);
    if (rc == kCoreNoErr) {
        rc = AdminReadSInt32(request, ADMIN_KEY("WQDSetTrayAlias"), &aliasPresent, &alias);
    }
    if (rc != kCoreNoErr) {
        return rc;
    }
    if (typePresent != aliasPresent) {
        return kCoreErrParam;
    }
    if (typePresent) {
        return settingResult(glue_hrmpSetMediaType(s, uint8_t(type), uint8_t(alias)));
    }
    return kCoreNoErr;
}

// Row 7: the custom medium's items, a chain that stops at its first absent
// key.
int32_t setCustomMedium(GlueSession* s, TktLibTicket* request) {
    static const struct {
        const char* key;
        uint8_t item;
    } kItems[] = {
        {ADMIN_KEY("WQDSetcMediaHeadHeight"), 1},    {ADMIN_KEY("WQDSetcMediaAdsorptionPower"), 2},
        {ADMIN_KEY("WQDSetcMediaRollPaperCut"), 3},  {ADMIN_KEY("WQDSetcMediaBoderlessPrint"), 4},
        {ADMIN_KEY("WQDSetcMediaInkDryingTime"), 6},
    };
    for (const auto& item : kItems) {
        bool present = false;
        int32_t value = 0;
        int32_t rc = AdminReadSInt32(request, item.key, &present, &value);
        if (rc != kCoreNoErr || !present) {
            return rc;
        }
        rc = settingResult(
            glue_hrmpSetWQDCustomMediaInfo(s, kCustomMedium, item.item, uint8_t(value)));
        if (rc != kCoreNoErr) {
            return rc;
        }
    }
    return kCoreNoErr;
}

// Row 8: the calibration adjustment, answered with the printer's
// confirmation.
int32_t setCalibrationAdjust(GlueSession* s, TktLibTicket* request, TktLibTicket* response) {
    bool present = false;
    int32_t value = 0;
    int32_t rc = AdminReadSInt32(request, ADMIN_KEY("WQDCalibrationAdjustValue"), &present, &value);
    if (rc != kCoreNoErr || !present) {
        return rc;
    }
    uint8_t adjust = uint8_t(value);
    int32_t result = 0;
    rc = settingResult(glue_hrmpWQDCalibrationAdjust(s, kOperationSet, &adjust, &result));
    if (rc != kCoreNoErr) {
        return rc;
    }
    return storeResult(TktLibSetSInt32(response, ADMIN_KEY("WQDCalibrationAdjustResult"), result));
}

// Row 9: the colour-check threshold (type and value together), answered
// with the printer's confirmation.
int32_t setThreshold(GlueSession* s, TktLibTicket* request, TktLibTicket* response) {
    bool typePresent = false;
    bool valuePresent = false;
    int32_t type = 0;
    int32_t value = 0;
    int32_t rc = AdminReadSInt32(request, ADMIN_KEY("WQDColorCheckThresholdDeltaEType"),
                                 &typePresent, &type);
    if (rc == kCoreNoErr) {
        rc = AdminReadSInt32(request, ADMIN_KEY("WQDColorCheckThresholdValue"), &valuePresent,
                             &value);
    }
    if (rc != kCoreNoErr || (!typePresent && !valuePresent)) {
        return rc;
    }
    if (typePresent != valuePresent) {
        return kCoreErrParam;
    }
    uint8_t deltaEType = uint8_t(type);
    uint16_t threshold = uint16_t(value);
    uint8_t result = 0;
    rc = settingResult(
        glue_hrmpColorCheckThreshold(s, kOperationSet, &deltaEType, &threshold, &result));
    if (rc != kCoreNoErr) {
        return rc;
    }
    return storeResult(
        TktLibSetSInt32(response, ADMIN_KEY("WQDColorCheckThresholdResult"), result));
}

// Row 10: the colour-check schedule, all five values together.
int32_t setSchedule(GlueSession* s, TktLibTicket* request) {
    static const char* const kKeys[] = {
        ADMIN_KEY("WQDColorCheckScheduleExecTiming"),    ADMIN_KEY("WQDColorCheckScheduleDate"),
        ADMIN_KEY("WQDColorCheckScheduleTime"),          ADMIN_KEY("WQDColorCheckScheduleExecMode"),
        ADMIN_KEY("WQDColorCheckScheduleExecAutoCalib"),
    };
    int32_t values[5] = {};
    int present = 0;
    for (size_t i = 0; i < 5; ++i) {
        bool here = false;
        int32_t rc = AdminReadSInt32(request, kKeys[i], &here, &values[i]);
        if (rc != kCoreNoErr) {
            return rc;
        }
        present += here ? 1 : 0;
    }
    if (present == 0) {
        return kCoreNoErr;
    }
    if (present != 5) {
        return kCoreErrParam;
    }
    uint8_t input[13] = {kOperationSet, uint8_t(values[0])};
    hrmp::putU32(input + 2, uint32_t(values[1]));
    hrmp::putU32(input + 6, uint32_t(values[2]));
    input[10] = uint8_t(values[3]);
    input[11] = uint8_t(values[4]);
    uint16_t length = sizeof input;
    // The reply repeats the schedule; only the status matters here.
    uint8_t reply[kMethodReply];
    uint64_t replyLength = sizeof reply;
    return settingResult(glue_hrmpExecuteMethod(s, kObjectPrinter, kMethodColorCheckSchedule, input,
                                                &length, reply, &replyLength));
}

// Row 11: the pre-information values (sent only when there are twelve).
int32_t setPreInfo(GlueSession* s, TktLibTicket* request) {
    bool present = false;
    std::vector<int32_t> values;
    int32_t rc = AdminReadNumberArray(request, ADMIN_KEY("WQDPreInfo"), &present, &values);
    if (rc != kCoreNoErr || !present || values.empty()) {
        return rc;
    }
    return settingResult(glue_hrmpSetPreInfo(s, uint32_t(values.size()), values.data()));
}

// Row 12: a file box's name. The box's password number names the target;
// each send is answered with its control result, and a refusal also ends
// the call.
int32_t setFileBoxName(GlueSession* s, TktLibTicket* request, TktLibTicket* response) {
    bool present = false;
    int32_t box = 0;
    int32_t rc = AdminReadSInt32(request, ADMIN_KEY("FileBoxHandle"), &present, &box);
    if (rc != kCoreNoErr || !present) {
        return rc;
    }
    int32_t password = 0;
    rc = AdminReadFirstNumber(request, ADMIN_KEY("FileBoxPassword"), 0, &password);
    if (rc != kCoreNoErr) {
        return rc;
    }
    uint32_t selector = uint32_t(password);
    uint16_t charset = kDefaultCharset;
    rc = readCharset(request, ADMIN_KEY("FileBoxNameCode"), &charset);
    for (bool data : {false, true}) {
        if (rc != kCoreNoErr) {
            break;
        }
        uint8_t text[256];
        rc = data ? AdminReadByData(request, ADMIN_KEY("FileBoxNameByData"), &present, text)
                  : AdminReadCString(request, ADMIN_KEY("FileBoxName"), &present, text);
        if (rc == kCoreNoErr && present) {
            int32_t sent = glue_hrmpSetStringAttribute(s, uint32_t(box), kAttrFileBoxName, charset,
                                                       text, &selector);
            rc = AdminStoreControlResult(response, ConvertGlueErrToControlErr(sent));
            if (rc == kCoreNoErr) {
                rc = settingResult(sent);
            }
        }
        explicit_bzero(text, sizeof text);
    }
    explicit_bzero(&selector, sizeof selector);
    explicit_bzero(&password, sizeof password);
    return rc;
}

// Row 13: a job's names.
int32_t setJobNames(GlueSession* s, TktLibTicket* request) {
    bool present = false;
    int32_t job = 0;
    int32_t rc = AdminReadSInt32(request, ADMIN_KEY("JobHandle"), &present, &job);
    if (rc != kCoreNoErr || !present) {
        return rc;
    }
    static const StringKeys kNames[] = {
        {ADMIN_KEY("JobName"), ADMIN_KEY("JobNameByData"), ADMIN_KEY("JobNameCode"), kAttrJobName},
        {ADMIN_KEY("JobDetailName"), ADMIN_KEY("JobDetailNameByData"),
         ADMIN_KEY("JobDetailNameCode"), kAttrJobDetailName},
    };
    for (const auto& keys : kNames) {
        rc = sendString(s, request, keys, uint32_t(job), nullptr);
        if (rc != kCoreNoErr) {
            return rc;
        }
    }
    return kCoreNoErr;
}

// Sends the groups of a request in order.
int32_t runSettings(GlueSession* session, TktLibTicket* request, TktLibTicket* response) {
    int32_t rc = setDeviceStrings(session, request);
    if (rc == kCoreNoErr) {
        rc = setMedia(session, request);
    }
    if (rc == kCoreNoErr) {
        rc = setCustomMedium(session, request);
    }
    if (rc == kCoreNoErr) {
        rc = setCalibrationAdjust(session, request, response);
    }
    if (rc == kCoreNoErr) {
        rc = setThreshold(session, request, response);
    }
    if (rc == kCoreNoErr) {
        rc = setSchedule(session, request);
    }
    if (rc == kCoreNoErr) {
        rc = setPreInfo(session, request);
    }
    if (rc == kCoreNoErr) {
        rc = setFileBoxName(session, request, response);
    }
    if (rc == kCoreNoErr) {
        rc = setJobNames(session, request);
    }
    return rc;
}

} // namespace

// Answers a set ticket.
int32_t AdminSetInfo(GlueSession* session, TktLibTicket* request, TktLibTicket* response) {
    if (!session || !request || !response) {
        return kCoreErrParam;
    }
    try {
        return runSettings(session, request, response);
    } catch (const std::bad_alloc&) {
        return kCoreErrMemory;
    }
}
