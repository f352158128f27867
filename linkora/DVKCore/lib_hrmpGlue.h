// The protocol glue: the protocol session (the one management connection an
// administration block holds to a printer), its fixed opening handshake,
// and the request loops that turn the codec's single exchanges into whole
// answers: Get2 object batches with halving, the attribute reader with its
// fallbacks, and the GetListElement, ListObjects2 and ListEx continuation
// loops; plus Set2, ExecuteMethod and the job and file operations.
//
// Every function returns a glue result: 0, 15850 bad parameter, 15851 no
// memory, 15831 version not 16, 15832 no v2 operations, 27 a handle could
// not be grown (or a listing did not end), -1 a transport URI without
// endpoint family, a protocol status, or a transport error.
#pragma once

#include "DVKCore/hrmpOperations.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t kGlueOK = 0;
constexpr int32_t kGlueErrParam = kHrmpErrBadParam;
constexpr int32_t kGlueErrMemory = kHrmpErrNoMemory;
constexpr int32_t kGlueErrVersionNot16 = 15831;
constexpr int32_t kGlueErrNoV2Operations = 15832;
constexpr int32_t kGlueErrHandle = 27;

constexpr uint16_t kGlueReplyLimit = 492;
constexpr uint16_t kGlueListExReplyLimit = 512;
constexpr uint8_t kGlueProtocolVersion = 16;
constexpr const char* kGlueV2Question = "Support HRMP v2 Operations?";
constexpr const char* kGlueV2Answer = "yes";

// The printer object and its attributes and methods used here.
constexpr uint32_t kObjectDevice = 101;
constexpr uint32_t kObjectPrinter = 601;
constexpr uint16_t kAttrComponentModel = 1056;
constexpr uint16_t kAttrComponentState = 282;
constexpr uint16_t kMethodTestPrint = 103;
constexpr uint16_t kMethodHeadCleaning = 104;
constexpr uint16_t kMethodTestPrint2 = 16419;
constexpr uint16_t kMethodIndicateSuspendedJob = 16414;
constexpr uint8_t kTestPrint2Start = 142;

// The user id the printer expects on the two test prints it reserves for
// service (kinds 1 and 131); a protocol value, not a secret of ours.
constexpr uint32_t kServiceTestPrintUserId = 0xFFFF0001;

// Detail codes of the component state.
constexpr uint32_t kDetailCodeIgnored = 0x01060100;
constexpr uint32_t kDetailCodeLimit = 0x4FFFFFF;

// How many continuation replies a listing may take before it is given up,
// and how many times a Get2 answered with status 0 is asked again.
constexpr int kGlueMaxContinuations = 4096;
constexpr int kGlueMaxGet2Repeats = 3;

// Support-cache flags of the session: which support lists were read.
constexpr uint8_t kSupportJobAttributesAsked = 0x01;
constexpr uint8_t kSupportJobOperationsAsked = 0x08;
constexpr uint8_t kSupportPrinterAttributesAsked = 0x20;
constexpr uint8_t kSupportFileBoxAttributesAsked = 0x80;

// One job attribute record of the session's job-list chain (the printer's
// jobs as last fetched). Pascal strings are a length byte and its bytes.
struct GlueJobAttr {
    uint32_t handle = 0;
    uint8_t name[33] = {};
    uint32_t nameCharset = 0;
    uint8_t detailName[256] = {};
    uint32_t detailNameCharset = 0;
    uint8_t owner[33] = {};
    uint32_t ownerCharset = 0;
    uint8_t clientJobNumber[33] = {};
    uint8_t clientJobId[64] = {};
    uint8_t status = 0;
    uint8_t reason = 0;
    uint8_t stateThird = 0;
    uint32_t detailCode = 0;
    uint16_t value2007 = 0;
    uint32_t reserved = 0;
    uint32_t impressions = 0;
    uint32_t completedImpressions = 0;
    uint32_t dataSize = 0;
    int16_t time[7] = {};         // year, month, day, hour, minute, second, weekday
    uint32_t values2018[16] = {}; // zero-terminated
    uint32_t values2027[16] = {}; // zero-terminated
    GlueJobAttr* next = nullptr;
};

// The protocol session.
struct GlueSession {
    HrmpBindRequest* bind = nullptr;
    HrmpSession* codec = nullptr;
    uint32_t callerWord1 = 0;
    uint32_t callerWord2 = 0;
    uint8_t protocolVersion = 0;
    Pwl_Mem_Handle jobAttributes = nullptr;
    Pwl_Mem_Handle binderAttributes = nullptr;
    Pwl_Mem_Handle documentAttributes = nullptr;
    uint8_t componentState = 1;
    uint8_t stateReason = 0;
    uint8_t online = 1;
    uint32_t detailCode = 0;
    uint8_t modelName[256] = {};
    uint8_t supportFlags = 0;
    uint64_t jobAttributeBits = 0;
    uint64_t jobOperationBits = 0;
    uint64_t printerAttributeBits = 0;
    uint64_t fileBoxAttributeBits = 0;
    int listExPauseMs = 100; // between ListEx replies for key 9
    int maxContinuations = kGlueMaxContinuations;
    GlueJobAttr* jobList = nullptr; // head of the job-list chain, null when empty
};

// Frees a job-list chain and nulls its head (the session frees its own at
// close).
void dispose_JobAttrList(GlueJobAttr** head);

// Transport URI prefixes and endpoint families.
const char* zGetIOSignatureFromVbrdUri(const char* transportUri);
int32_t VbrdUriToEndpointFamily(const char* transportUri, char** prefixOut);

// Session.
int32_t glue_hrmpOpen(const char* transportUri, TavoObject* transport, uint8_t bindMode,
                      GlueSession** out, const HrmpTiming* timing = nullptr);
int32_t glue_hrmpClose(GlueSession** session);
int32_t glue_hrmpEcho(GlueSession* s, void* data, uint64_t* length, uint8_t* version);

// Request loops.
int32_t glue_hrmpGet2(GlueSession* s, uint16_t objectCount, const uint32_t* objects,
                      uint16_t attributeCount, const uint16_t* attributes, Pwl_Mem_Handle out,
                      uint32_t* size, uint16_t* answered);
int32_t glue_hrmpGet2_ForObjCount(GlueSession* s, uint16_t objectCount, uint16_t batchLimit,
                                  const uint32_t* objects, uint16_t attributeCount,
                                  const uint16_t* attributes, Pwl_Mem_Handle out, uint32_t* size,
                                  uint16_t* answered);
int32_t glue_hrmpGetListElement(GlueSession* s, uint32_t object, uint16_t attribute,
                                Pwl_Mem_Handle out, uint64_t* size, uint16_t* count);
int32_t glue_hrmpListObjects2(GlueSession* s, uint16_t objectClass, uint8_t kind,
                              uint32_t argument1, uint32_t argument2, Pwl_Mem_Handle out,
                              uint64_t* size, uint16_t* count);
int32_t glue_hrmpListEx_ushort(GlueSession* s, uint32_t object, uint16_t key, uint16_t* word,
                               Pwl_Mem_Handle out, uint64_t* size, uint16_t* count);
int32_t glue_hrmpListAttributesOpen(GlueSession* s, uint32_t object, uint16_t attributeCount,
                                    const uint16_t* attributes, Pwl_Mem_Handle out, uint32_t* size,
                                    uint16_t* count);
int32_t glue_hrmpListAttributesOpen2(GlueSession* s, uint32_t object, uint16_t attributeCount,
                                     const uint16_t* attributes, Pwl_Mem_Handle out, uint32_t* size,
                                     uint16_t* count, uint64_t* path);
int32_t glue_hrmpListAttributesOpenGetListElement(GlueSession* s, uint32_t object,
                                                  uint16_t attributeCount,
                                                  const uint16_t* attributes, Pwl_Mem_Handle out,
                                                  uint32_t* size, uint16_t* count);
int32_t glue_hrmpSet2(GlueSession* s, uint32_t object, uint16_t attribute, const void* value,
                      uint16_t valueLength, const uint32_t* selector);
int32_t glue_hrmpExecuteMethod(GlueSession* s, uint32_t object, uint16_t method, const void* input,
                               const uint16_t* inputLength, void* output, uint64_t* outputLength);
int32_t glue_hrmpExecuteMethodbyUserID(GlueSession* s, uint32_t object, uint16_t method,
                                       const void* input, const uint16_t* inputLength,
                                       uint32_t userId, void* output, uint64_t* outputLength);

// Session-open getters.
int32_t glue_hrmpGetComponentModel(GlueSession* s, uint8_t model[256]);
int32_t glue_hrmpGetComponentState2(GlueSession* s, uint8_t* state, uint8_t* reason,
                                    uint8_t* online, uint32_t* detail);
// Decodes a component-state value (bounded by `length`); false when short.
bool glueDecodeComponentState(const uint8_t* value, size_t length, uint8_t* state, uint8_t* reason,
                              uint8_t* online, uint32_t* detail);

// Job and file operations.
int32_t glue_hrmpHeadCleaning(GlueSession* s, uint8_t cleaning, uint8_t count,
                              const uint8_t* markers);
int32_t glue_hrmpTestPrint(GlueSession* s, uint8_t kind);
int32_t glue_hrmpTestPrint2(GlueSession* s, uint8_t kind);
int32_t glue_hrmpTestPrintEx(GlueSession* s, uint8_t kind);
int32_t glue_hrmpIndicateSuspendedJob(GlueSession* s, uint32_t job, uint8_t value);
int32_t glue_hrmpCancelJob(GlueSession* s, uint32_t job);
int32_t glue_hrmpDelete(GlueSession* s, uint32_t object);
int32_t glue_hrmpPauseJob(GlueSession* s, uint32_t job);
int32_t glue_hrmpResumeJob(GlueSession* s, uint32_t job);
int32_t glue_hrmpPromoteJob(GlueSession* s, uint32_t job);
int32_t glue_hrmpExecuteFile2_setCopy(GlueSession* s, uint32_t file, uint16_t copies);
int32_t glue_hrmpDeleteFiles(GlueSession* s, uint64_t* count, uint32_t* ids, uint32_t password);
int32_t glue_hrmpReplaceFiles(GlueSession* s, uint64_t* count, uint32_t* ids, uint32_t box,
                              uint32_t password1, uint32_t password2);
int32_t glue_hrmpChangeFileBoxPassword(GlueSession* s, uint32_t box, uint32_t word1, uint32_t word2,
                                       uint32_t word3, uint8_t flags);

// Support queries: 1 when `bits` is 0 or shares a bit with what the
// printer supports (asked once per session), else 0; 0 for a null session.
uint8_t glue_hrmpSupportJobAttribute(GlueSession* s, uint64_t bits);
uint8_t glue_hrmpSupportPrinterAttribute(GlueSession* s, uint64_t bits);
uint8_t glue_hrmpSupportFileBoxAttribute(GlueSession* s, uint64_t bits);
uint8_t glue_hrmpSupportExecJobOperation(GlueSession* s, uint64_t bits);
// The job-attribute support list as numbers (at most `capacity`).
int32_t z_GetSupportJobAttr(GlueSession* s, uint16_t* count, uint16_t* numbers, uint16_t capacity);
// The supported job attribute numbers (as u32) in `out`, their number in
// *count.
int32_t glue_hrmpSupportJobAttributeList(GlueSession* s, Pwl_Mem_Handle out, int32_t* count);
// The supported method numbers (as u32) in `out`, their number in *count.
int32_t glue_hrmpSupportMethodList(GlueSession* s, Pwl_Mem_Handle out, int32_t* count);
// The monitor function set: four flag bytes.
int32_t glue_hrmpGetfunc_forMonitor(GlueSession* s, uint8_t flags[4]);

// Reads a binary resource over the data channel (Reserve, bind, the
// AcquireResource loop, Unreserve) into `out`; *size its length.
int32_t glue_hrmpBinaryAquireResource(GlueSession* s, uint32_t resourceId, Pwl_Mem_Handle out,
                                      uint32_t* size);

// ---- getters for device, inks, media and trays ----

// Remaining print time (method 16412), fields in reply order.
struct GluePrintRemainTime {
    uint16_t page = 0;
    uint8_t byte1 = 0;
    uint32_t currentPageTime = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
    uint32_t job = 0;
    uint8_t byte2 = 0;
};

int32_t glue_hrmpGetComponentStatus2CodeList(GlueSession* s, Pwl_Mem_Handle codes, int32_t* count);
int32_t glue_hrmpGetDeviceNumber(GlueSession* s, uint8_t number[256]);
int32_t glue_hrmpGetStringAttribute(GlueSession* s, uint32_t object, uint16_t attribute,
                                    uint16_t* charset, uint8_t text[256]);
int32_t glue_hrmpGetWQDChangeMode(GlueSession* s, uint8_t kind, uint8_t link, uint8_t* result,
                                  uint8_t* state, uint16_t* port, uint8_t* channel);
int32_t glue_hrmpGetInktankMaxAmount(GlueSession* s, Pwl_Mem_Handle out, uint32_t* count);
int32_t glue_hrmpGetWQDPaperAmount(GlueSession* s, uint32_t* amount, uint32_t* a, uint32_t* b,
                                   uint32_t* selector);
int32_t glue_hrmpGetWQDLoadedMediaInfo(GlueSession* s, uint8_t* out);
int32_t glue_hrmpGetWQDLoadedMediaInfo2(GlueSession* s, Pwl_Mem_Handle aliases,
                                        Pwl_Mem_Handle statuses, Pwl_Mem_Handle codes,
                                        int32_t* count);
int32_t glue_hrmpGetWQDPrintRemainTime(GlueSession* s, GluePrintRemainTime* out);
int32_t glue_hrmpAdministratorPasswordState(GlueSession* s, int32_t* state);
int32_t glue_hrmpAdminAuthenticationPassword(GlueSession* s, const uint8_t* password,
                                             int32_t* result);
int32_t glue_hrmpJobLogPrintSetting(GlueSession* s, uint8_t operation, uint8_t* value);
int32_t glue_hrmpSupplementalInfo(GlueSession* s, uint8_t type, int32_t* value);
int32_t glue_hrmpUpdateAvailableState(GlueSession* s, uint8_t* state);
int32_t glue_hrmpGetWQDJobCompleteInfo(GlueSession* s, uint8_t* state, uint16_t* reason,
                                       int32_t* job, uint16_t* nameCode, uint8_t name[256],
                                       uint16_t* detailCode, uint8_t detail[256]);

// Ink colorants (601/2157). Levels by index: 0 black (kind 1), 1 matt
// black (21), 2 cyan (7), 3 magenta (8), 4 yellow (9), 5 light cyan (12),
// 6 light magenta (13), 7 kind 2, 8 kind 3, 9 kind 22. Lists 0-4 take the
// levels of kinds 15-19; the pair list every entry's (kind, level). Handles
// may be null (not wanted); each is resized to its count of u32.
struct GlueColorantInfo {
    uint8_t level[10] = {};
    Pwl_Mem_Handle lists[5] = {};
    uint32_t listCount[5] = {};
    Pwl_Mem_Handle pairs = nullptr;
    uint32_t pairCount = 0;
    uint8_t presence[4] = {};
};

// One input tray, with the defaults a tray has before the printer's
// answers are applied. `recordSize` must be the record's own size.
struct GlueTrayRecord {
    uint32_t recordSize = sizeof(GlueTrayRecord);
    uint8_t trayName[33] = {};
    uint8_t trayNumber = 0;
    uint8_t trayType = 2;
    uint8_t trayOrientation = 3;
    uint8_t trayAlias[10] = {0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65};
    uint32_t trayMaxCountCapacity = 0;
    uint8_t mediumType = 1;
    uint8_t mediumColor = 0xFF;
    uint8_t mediumOrientation = 0;
    uint16_t mediumSizeID = 0;
    uint32_t mediumSizeWidth = 0;
    uint32_t mediumSizeHeight = 0;
    uint8_t mediumLinger = 0;
    uint8_t isMediumEx = 0;
    uint8_t mediumCodeType = 0;
    uint16_t mediumTypeEx = 1;
    uint8_t extendedMediumTrayNumber = 0;
    uint8_t extendedMediumDetectFlag = 0;
    uint8_t extendedMediumId[16] = {}; // u32, u16, u16 in host order, then 8 bytes
};

int32_t glue_hrmpGetFirmMainVersion(GlueSession* s, uint16_t* word, uint8_t name[33], uint16_t* b,
                                    uint16_t* c, uint16_t* d, uint8_t* flag);
int32_t glue_hrmpGetAccountResourceCount(GlueSession* s, Pwl_Mem_Handle out, int32_t* count);
int32_t glue_hrmpGetPlexSupport(GlueSession* s, uint8_t* a, uint8_t* b);
int32_t glue_hrmpGetSpectrophotometer(GlueSession* s, uint64_t* state);
int32_t glue_hrmpGetOptionalUnitsSupport(GlueSession* s, uint8_t* diskPresent, uint64_t* diskState,
                                         uint8_t* memoryPresent, uint64_t* memorySize,
                                         uint8_t* fontPresent, uint8_t fontName[33],
                                         uint8_t* cardPresent, uint8_t cardName[33]);
int32_t glue_hrmpGetMarkerColorantInfo(GlueSession* s, GlueColorantInfo* info);
int32_t glue_hrmpGetMarkerInfo(GlueSession* s, uint32_t* a, uint8_t name[33], uint32_t* b,
                               int32_t* dataLength, uint8_t data[255]);
int32_t glue_hrmpGetMarkerSupplyCounterInfo(GlueSession* s, uint8_t* waste, uint8_t presence[2]);
int32_t glue_hrmpGetWQDCustomMediaInfo(GlueSession* s, uint16_t medium, Pwl_Mem_Handle items,
                                       Pwl_Mem_Handle automatic, Pwl_Mem_Handle values,
                                       int32_t* count);
// The tray list handle holds a u64 count and that many GlueTrayRecord.
int32_t glue_hrmpGetInputTrayList(GlueSession* s, Pwl_Mem_Handle list, uint64_t* count);
int32_t glue_hrmpGetInputTrayInfo(GlueSession* s, Pwl_Mem_Handle list, uint64_t index,
                                  GlueTrayRecord* out);

// ---- getters for calibration and colour check ----

// One calibration list entry.
struct GlueCalibrationEntry {
    uint8_t listId = 0;
    uint8_t type = 0;
    uint16_t mediumType = 0;
    uint8_t calibrated = 0;
    int16_t date[7] = {}; // in the printer's time
    uint8_t mode = 0;
};
// The calibration list: mode, count and the entries (GlueCalibrationEntry
// records) in a handle the caller owns.
struct GlueCalibrationList {
    uint8_t mode = 0;
    uint8_t count = 0;
    Pwl_Mem_Handle entries = nullptr;
};

int32_t glue_hrmpGetWQDCalibrationInfo(GlueSession* s, GlueCalibrationList* list);
int32_t glue_hrmpWQDCalibrationAdjust(GlueSession* s, uint8_t operation, uint8_t* value,
                                      int32_t* result);
int32_t glue_hrmpColorCheckThreshold(GlueSession* s, uint8_t operation, uint8_t* type,
                                     uint16_t* threshold, uint8_t* result);
int32_t glue_hrmpColorCheckSchedule(GlueSession* s, uint8_t operation, uint8_t* timing,
                                    uint32_t* date, uint32_t* time, uint8_t* mode,
                                    uint8_t* autoCalibration);
int32_t glue_hrmpGetWQDTestPrint2Status(GlueSession* s, int32_t* status);
int32_t glue_hrmpWQDTestPrint2Ex(GlueSession* s, uint8_t* kind, uint8_t parameter, uint8_t* status,
                                 uint8_t* progress);

// ---- attribute setters (0, the printer's refusal as its protocol status,
// or a glue or transport error) ----

// Set2 of a string attribute (u16 charset, Pascal string); `selector`, when
// given, names the target (a file box's password number) and is sent
// big-endian without changing the caller's number.
int32_t glue_hrmpSetStringAttribute(GlueSession* s, uint32_t object, uint16_t attribute,
                                    uint16_t charset, const uint8_t* text,
                                    const uint32_t* selector);
int32_t glue_hrmpSetMediaListNumber(GlueSession* s, uint8_t number);
int32_t glue_hrmpSetFixCustomMedia(GlueSession* s, uint16_t value);
int32_t glue_hrmpSetWQDCustomMediaInfo(GlueSession* s, uint16_t medium, uint8_t item,
                                       uint8_t value);
int32_t glue_hrmpSetAppointMediaTypeEx(GlueSession* s, uint16_t value);
int32_t glue_hrmpSetMediaType(GlueSession* s, uint8_t mediaType, uint8_t trayAlias);
// Sends the twelve pre-information values; any other count sends nothing.
int32_t glue_hrmpSetPreInfo(GlueSession* s, uint32_t count, const int32_t* values);
// Clears the session's send buffer after a request that carried a password.
void glueWipeSendBuffer(GlueSession* s);
