// The key groups of the administration get dispatcher. Each group function
// looks for its keys in the request, asks the printer when one is present,
// and stores the answers; it returns 0 to let the request go on, or the
// core error code that ends it. AdminGetInfo runs them in their fixed order.
#pragma once

#include "DVKCore/AdminCommon.h"
#include "DVKCore/AdminKeys.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// One get request being answered.
struct AdminGetCall {
    GlueSession* session = nullptr;
    TktLibTicket* request = nullptr;
    TktLibTicket* response = nullptr;
};

using AdminGetGroup = int32_t (*)(AdminGetCall& call);

// ---- shared by the groups (AdminGetInfo.cpp) ----

// Probes: the ticket result of reading `key` as the kind (0 when present).
int32_t AdminProbeSInt32(TktLibTicket* ticket, const char* key);
int32_t AdminProbeBoolean(TktLibTicket* ticket, const char* key);
int32_t AdminProbeCString(TktLibTicket* ticket, const char* key);
int32_t AdminProbeData(TktLibTicket* ticket, const char* key);
int32_t AdminProbeArray(TktLibTicket* ticket, const char* key);
int32_t AdminProbeTicket(TktLibTicket* ticket, const char* key);

// A getter's glue result as the frame takes it: 0 for success and for the
// protocol statuses that leave a group unanswered; the core code that ends
// the request otherwise.
int32_t AdminGetterResult(int32_t glueResult);

// Stores an array the caller made (and owns one reference to); the
// reference is given up whatever happens. A null array gives the ticket
// library's memory result.
int32_t AdminSetArray(TktLibTicket* ticket, const char* key, TktLibArray* array);
// Stores a new data value of `length` bytes.
int32_t AdminSetData(TktLibTicket* ticket, const char* key, const void* bytes, size_t length);

// A memory handle that is disposed of on every path.
class AdminHandle {
public:
    explicit AdminHandle(uint64_t size = 0) : h_(Pwl_Mem_NewHandleClear(size)) {}
    ~AdminHandle() { Pwl_Mem_DisposeHandle(h_); }
    AdminHandle(const AdminHandle&) = delete;
    AdminHandle& operator=(const AdminHandle&) = delete;
    Pwl_Mem_Handle get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    // The handle's bytes as host-order 32-bit values.
    const int32_t* words() const {
        return h_ ? reinterpret_cast<const int32_t*>(h_->block) : nullptr;
    }

private:
    Pwl_Mem_Handle h_;
};

// A group with one probed key: the core code when the probe ends the
// request, else 0; *present tells whether the group runs.
int32_t AdminProbeOne(TktLibTicket* ticket, const char* key,
                      int32_t (*probe)(TktLibTicket*, const char*), bool* present);

// A number array of `count` values; an empty list is an empty array, also
// when there is no storage behind it.
TktLibArray* AdminNumberArray(const int32_t* values, int64_t count);

// A ticket store's result as a core code.
inline int32_t AdminStored(int32_t ticketResult) {
    return ConvertTktLibErrToCoreErr(ticketResult);
}
// A new array of the numbers (one reference for the caller), or null
// without memory; an empty list is an empty array.
TktLibArray* AdminNumbers(const std::vector<int32_t>& values);
// A new array of data values (one reference for the caller), or null.
TktLibArray* AdminDataArray(const std::vector<std::vector<uint8_t>>& values);
// A date record as 14 bytes: seven numbers, each little-endian.
std::vector<uint8_t> AdminDateBytes(const int16_t date[7]);

// Which of a group's number keys the request holds, and the last probe's
// ticket result (what ends the group when none is present).
struct AdminProbed {
    std::vector<bool> present;
    int32_t last = kTktLibNotFoundErr;
    bool any() const;
};
AdminProbed AdminProbeNumbers(TktLibTicket* ticket, const std::vector<const char*>& keys);
// Stores the numbers of the present keys; the last store's core code.
int32_t AdminStorePresent(TktLibTicket* ticket, const std::vector<const char*>& keys,
                          const std::vector<bool>& present, const std::vector<int32_t>& values);

// The characters of a C string made from `length` bytes: up to the first
// NUL, as a C string cannot hold more.
std::string AdminCText(const uint8_t* bytes, size_t length);
// A Pascal string's C string, `whenEmpty` (if given) for an empty one.
std::string AdminPascalText(const uint8_t* pascal, const char* whenEmpty = nullptr);

// A group of one number key: `get` (session, answer) asks the printer and
// leaves the answer empty when the key is not to be answered.
template <class Getter>
int32_t AdminNumberGroup(AdminGetCall& call, const char* key, Getter get) {
    bool present = false;
    int32_t rc = AdminProbeOne(call.request, key, AdminProbeSInt32, &present);
    if (!present) {
        return rc;
    }
    std::optional<int32_t> answer;
    rc = get(call.session, &answer);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return answer ? ConvertTktLibErrToCoreErr(TktLibSetSInt32(call.response, key, *answer))
                  : kCoreNoErr;
}

// The largest of `code` and the job detail codes of the session's job-list
// chain (unsigned comparison).
uint32_t LocalCompareAndGetStatusCode(GlueSession* session, uint32_t code);

// Whether any of the keys is stored in the ticket, whatever its kind.
bool AdminAnyKeyPresent(TktLibTicket* ticket, std::initializer_list<const char*> keys);

// ---- device, status, media and consumables (AdminGetDevice.cpp) ----

int32_t AdminGetProtocolName(AdminGetCall& call);              // 1
int32_t AdminGetComponentModel(AdminGetCall& call);            // 2
int32_t AdminGetAccountResources(AdminGetCall& call);          // 3
int32_t AdminGetPrinterStatus(AdminGetCall& call);             // 4
int32_t AdminGetDetailCodeList(AdminGetCall& call);            // 5
int32_t AdminGetPlexSupport(AdminGetCall& call);               // 6
int32_t AdminGetInputTrayList(AdminGetCall& call);             // 7
int32_t AdminGetManagerStrings(AdminGetCall& call);            // 8
int32_t AdminGetDeviceStrings(AdminGetCall& call);             // 9
int32_t AdminGetFirmVersion(AdminGetCall& call);               // 10
int32_t AdminGetMarkerLevels(AdminGetCall& call);              // 11
int32_t AdminGetWasteInk(AdminGetCall& call);                  // 12
int32_t AdminGetInkTankMaxAmount(AdminGetCall& call);          // 13
int32_t AdminGetPaperAmount(AdminGetCall& call);               // 14
int32_t AdminGetReportStrings(AdminGetCall& call);             // 15
int32_t AdminGetMediaEditorData(AdminGetCall& call);           // 16
int32_t AdminGetDeviceNumber(AdminGetCall& call);              // 17
int32_t AdminGetLoadedMediaInfo(AdminGetCall& call);           // 19
int32_t AdminGetSpectrophotometerState(AdminGetCall& call);    // 21
int32_t AdminGetMultiSensorInfo(AdminGetCall& call);           // 28
int32_t AdminGetSpectrophotometerSensor(AdminGetCall& call);   // 29
int32_t AdminGetPrinterStatusNotComm(AdminGetCall& call);      // 32
int32_t AdminGetOptionalUnits(AdminGetCall& call);             // 36
int32_t AdminGetFuncForMonitor(AdminGetCall& call);            // 37
int32_t AdminGetJobAttributesSupported(AdminGetCall& call);    // 39
int32_t AdminGetMethodsSupported(AdminGetCall& call);          // 40
int32_t AdminGetStatusStringsNoJoblog(AdminGetCall& call);     // 41
int32_t AdminGetUserStatusStringsNoJoblog(AdminGetCall& call); // 42
int32_t AdminGetJobLogStringsNoJoblog(AdminGetCall& call);     // 43
int32_t AdminGetUpdateAvailableState(AdminGetCall& call);      // 49
int32_t AdminGetCustomMedia(AdminGetCall& call);               // 53
int32_t AdminGetLoadedMediaPerTray(AdminGetCall& call);        // 54

// ---- calibration and measurement (AdminGetCalibration.cpp) ----

int32_t AdminGetCalibrationList(AdminGetCall& call);   // 18
int32_t AdminGetChangeMode(AdminGetCall& call);        // 22
int32_t AdminGetCalibrationAdjust(AdminGetCall& call); // 24
int32_t AdminGetCalibrationInfo2(AdminGetCall& call);  // 25
int32_t AdminGetAcquireResource(AdminGetCall& call);   // 30
int32_t AdminGetTestPrint2Ex(AdminGetCall& call);      // 31
int32_t AdminGetTestPrint2Status(AdminGetCall& call);  // 52

// ---- colour check (AdminGetColorCheck.cpp) ----

int32_t AdminGetColorCheckThreshold(AdminGetCall& call); // 26
int32_t AdminGetColorCheckSchedule(AdminGetCall& call);  // 27

// ---- file boxes (AdminGetFileBoxes.cpp) ----

int32_t AdminGetFileList(AdminGetCall& call);          // 33
int32_t AdminGetFileBoxList(AdminGetCall& call);       // 34
int32_t AdminGetFileBoxRemainSize(AdminGetCall& call); // 35

// ---- jobs (AdminGetJobs.cpp) ----

int32_t AdminGetJobMedium(AdminGetCall& call);        // 20
int32_t AdminGetJobComplete(AdminGetCall& call);      // 23
int32_t AdminGetJobListNotComm(AdminGetCall& call);   // 38
int32_t AdminGetExtendedMediumId(AdminGetCall& call); // 47
int32_t AdminGetJobList(AdminGetCall& call);          // 50
int32_t AdminGetPrintRemainTime(AdminGetCall& call);  // 51
int32_t AdminGetDocumentList(AdminGetCall& call);     // 55

// ---- administration (AdminGetAdministration.cpp) ----

int32_t AdminGetAdminPasswordState(AdminGetCall& call);  // 44
int32_t AdminGetAdminAuthentication(AdminGetCall& call); // 45
int32_t AdminGetJobLogPrintSetting(AdminGetCall& call);  // 46
int32_t AdminGetSupplementalInfo(AdminGetCall& call);    // 48
