// The administration get dispatcher: the 55 key groups in their fixed
// order, and what the groups share (probes, result conversions, stores and
// the job detail-code fold).

#include "DVKCore/AdminDispatch.h"
#include "DVKCore/AdminGetGroups.h"

#include <algorithm>
#include <new>

namespace {

// The groups in the order a request is answered. Group 4 comes before the
// job list (50), so the detail-code fold uses the previous fetch.
constexpr AdminGetGroup kGroups[] = {
    AdminGetProtocolName,              // 1
    AdminGetComponentModel,            // 2
    AdminGetAccountResources,          // 3
    AdminGetPrinterStatus,             // 4
    AdminGetDetailCodeList,            // 5
    AdminGetPlexSupport,               // 6
    AdminGetInputTrayList,             // 7
    AdminGetManagerStrings,            // 8
    AdminGetDeviceStrings,             // 9
    AdminGetFirmVersion,               // 10
    AdminGetMarkerLevels,              // 11
    AdminGetWasteInk,                  // 12
    AdminGetInkTankMaxAmount,          // 13
    AdminGetPaperAmount,               // 14
    AdminGetReportStrings,             // 15
    AdminGetMediaEditorData,           // 16
    AdminGetDeviceNumber,              // 17
    AdminGetCalibrationList,           // 18
    AdminGetLoadedMediaInfo,           // 19
    AdminGetJobMedium,                 // 20
    AdminGetSpectrophotometerState,    // 21
    AdminGetChangeMode,                // 22
    AdminGetJobComplete,               // 23
    AdminGetCalibrationAdjust,         // 24
    AdminGetCalibrationInfo2,          // 25
    AdminGetColorCheckThreshold,       // 26
    AdminGetColorCheckSchedule,        // 27
    AdminGetMultiSensorInfo,           // 28
    AdminGetSpectrophotometerSensor,   // 29
    AdminGetAcquireResource,           // 30
    AdminGetTestPrint2Ex,              // 31
    AdminGetPrinterStatusNotComm,      // 32
    AdminGetFileList,                  // 33
    AdminGetFileBoxList,               // 34
    AdminGetFileBoxRemainSize,         // 35
    AdminGetOptionalUnits,             // 36
    AdminGetFuncForMonitor,            // 37
    AdminGetJobListNotComm,            // 38
    AdminGetJobAttributesSupported,    // 39
    AdminGetMethodsSupported,          // 40
    AdminGetStatusStringsNoJoblog,     // 41
    AdminGetUserStatusStringsNoJoblog, // 42
    AdminGetJobLogStringsNoJoblog,     // 43
    AdminGetAdminPasswordState,        // 44
    AdminGetAdminAuthentication,       // 45
    AdminGetJobLogPrintSetting,        // 46
    AdminGetExtendedMediumId,          // 47
    AdminGetSupplementalInfo,          // 48
    AdminGetUpdateAvailableState,      // 49
    AdminGetJobList,                   // 50
    AdminGetPrintRemainTime,           // 51
    AdminGetTestPrint2Status,          // 52
    AdminGetCustomMedia,               // 53
    AdminGetLoadedMediaPerTray,        // 54
    AdminGetDocumentList,              // 55
};
static_assert(sizeof kGroups / sizeof kGroups[0] == 55, "the get dispatcher has 55 groups");

// The C-string probe reads through a buffer this size; any value counts.
constexpr uint32_t kCStringProbeBuffer = 10;

} // namespace

// Answers a get ticket: every group in order; the first failure ends it.
int32_t AdminGetInfo(GlueSession* session, TktLibTicket* request, TktLibTicket* response) {
    if (!session || !request || !response) {
        return kCoreErrParam;
    }
    AdminGetCall call{session, request, response};
    for (AdminGetGroup group : kGroups) {
        int32_t rc = group(call);
        if (rc != kCoreNoErr) {
            return rc;
        }
    }
    return kCoreNoErr;
}

// Probes a number.
int32_t AdminProbeSInt32(TktLibTicket* ticket, const char* key) {
    int32_t value = 0;
    return TktLibGetSInt32(ticket, key, &value);
}

// Probes a Boolean string.
int32_t AdminProbeBoolean(TktLibTicket* ticket, const char* key) {
    uint32_t value = 0;
    return TktLibGetBoolean(ticket, key, &value);
}

// Probes a C string.
int32_t AdminProbeCString(TktLibTicket* ticket, const char* key) {
    char buffer[kCStringProbeBuffer] = {};
    return TktLibGetCString(ticket, key, buffer, sizeof buffer);
}

// Probes a data value.
int32_t AdminProbeData(TktLibTicket* ticket, const char* key) {
    TktLibData* value = nullptr;
    return TktLibGetCFData(ticket, key, &value);
}

// Probes an array.
int32_t AdminProbeArray(TktLibTicket* ticket, const char* key) {
    TktLibArray* value = nullptr;
    return TktLibGetCFArray(ticket, key, &value);
}

// Probes a nested ticket.
int32_t AdminProbeTicket(TktLibTicket* ticket, const char* key) {
    TktLibTicket* value = nullptr;
    return TktLibGetTicket(ticket, key, &value);
}

// A getter's glue result as the frame takes it.
int32_t AdminGetterResult(int32_t glueResult) {
    return ConvertGlueErrToCoreErr(CheckHRMPErr(glueResult));
}

// Stores an array the caller owns one reference to, and gives it up.
int32_t AdminSetArray(TktLibTicket* ticket, const char* key, TktLibArray* array) {
    if (!array) {
        return kTktLibMemErr;
    }
    int32_t rc = TktLibSetCFArray(ticket, key, array);
    array->release();
    return rc;
}

// Stores a new data value.
int32_t AdminSetData(TktLibTicket* ticket, const char* key, const void* bytes, size_t length) {
    auto* data = new (std::nothrow) TktLibData(bytes, length);
    if (!data) {
        return kTktLibMemErr;
    }
    int32_t rc = TktLibSetCFData(ticket, key, data);
    data->release();
    return rc;
}

// A one-key group's probe.
int32_t AdminProbeOne(TktLibTicket* ticket, const char* key,
                      int32_t (*probe)(TktLibTicket*, const char*), bool* present) {
    int32_t rc = probe(ticket, key);
    *present = rc == kTktLibNoErr;
    return *present ? kCoreNoErr : ConvertTktLibErrToCoreErr(rc);
}

// A number array; never null for want of values.
TktLibArray* AdminNumberArray(const int32_t* values, int64_t count) {
    static const int32_t kNone = 0;
    return CreateNumberArray(values && count > 0 ? values : &kNone,
                             int32_t(std::max<int64_t>(count, 0)));
}

// The characters before the first NUL.
std::string AdminCText(const uint8_t* bytes, size_t length) {
    return std::string(CTextChars(bytes, length));
}

// A Pascal string's characters as a C string holds them.
std::string AdminPascalText(const uint8_t* pascal, const char* whenEmpty) {
    std::string text(PascalCText(pascal));
    return text.empty() && whenEmpty ? whenEmpty : text;
}

TktLibArray* AdminNumbers(const std::vector<int32_t>& values) {
    return AdminNumberArray(values.data(), int64_t(values.size()));
}

TktLibArray* AdminDataArray(const std::vector<std::vector<uint8_t>>& values) {
    auto* array = new (std::nothrow) TktLibArray;
    if (!array) {
        return nullptr;
    }
    for (const auto& v : values) {
        array->append(orv::pl::data(v.data(), v.size()));
    }
    return array;
}

std::vector<uint8_t> AdminDateBytes(const int16_t date[7]) {
    std::vector<uint8_t> b(14);
    for (int i = 0; i < 7; ++i) {
        b[2 * i] = uint8_t(uint16_t(date[i]) & 0xFF);
        b[2 * i + 1] = uint8_t(uint16_t(date[i]) >> 8);
    }
    return b;
}

bool AdminProbed::any() const {
    return std::find(present.begin(), present.end(), true) != present.end();
}

AdminProbed AdminProbeNumbers(TktLibTicket* ticket, const std::vector<const char*>& keys) {
    AdminProbed p;
    for (const char* k : keys) {
        p.last = AdminProbeSInt32(ticket, k);
        p.present.push_back(p.last == kTktLibNoErr);
    }
    return p;
}

int32_t AdminStorePresent(TktLibTicket* ticket, const std::vector<const char*>& keys,
                          const std::vector<bool>& present, const std::vector<int32_t>& values) {
    int32_t last = kTktLibNoErr;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (present[i]) {
            last = TktLibSetSInt32(ticket, keys[i], values[i]);
        }
    }
    return AdminStored(last);
}

// The largest of `code` and the chain's job detail codes.
uint32_t LocalCompareAndGetStatusCode(GlueSession* session, uint32_t code) {
    uint32_t largest = 0;
    for (const GlueJobAttr* job = session ? session->jobList : nullptr; job; job = job->next) {
        if (job->detailCode > largest) {
            largest = job->detailCode;
        }
    }
    return largest >= code ? largest : code;
}

// Whether any of the keys is stored.
bool AdminAnyKeyPresent(TktLibTicket* ticket, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (ticket && ticket->contains(key)) {
            return true;
        }
    }
    return false;
}
