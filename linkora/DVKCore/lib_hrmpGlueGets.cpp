// Printer attribute getters of the protocol glue: binary resources, device
// identity, firmware and optional units, measurement mode, inks, media,
// trays and printer settings. Every count
// and string read from a reply is bounded by the reply.

#include "DVKCore/lib_hrmpGlue.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kReserveClass = 2012;
constexpr uint32_t kReserveObject = 501;
constexpr size_t kUsbEndpointAddressLength = 18;

} // namespace

// Reads a binary resource over the data channel of the same transport.
int32_t glue_hrmpBinaryAquireResource(GlueSession* s, uint32_t resourceId, Pwl_Mem_Handle out,
                                      uint32_t* size) {
    if (!s || !out || !size) {
        return kGlueErrParam;
    }
    uint32_t words[2] = {s->callerWord1, s->callerWord2};
    HrmpReserveRequest reserve;
    reserve.resourceClass = kReserveClass;
    reserve.object = kReserveObject;
    reserve.addressType = hrmpAddressTypeForFamily(s->bind->endpointFamily);
    HrmpReserveResult reserved;
    int32_t result = HRMP_Reserve(s->codec, words, &reserve, &reserved);
    bool haveEndpoint = result == kHrmpStatusOK;
    if (haveEndpoint) {
        result = kGlueOK;
        if (s->bind->endpointFamily == kHrmpFamilyUsb) {
            // On USB the data channel is named by a fixed address: 17 zero
            // bytes and "0".
            std::memset(reserved.endpoint.address, 0, sizeof reserved.endpoint.address);
            reserved.endpoint.address[kUsbEndpointAddressLength - 1] = '0';
        }
    }
    TavoObject* data = tavoCreate(s->bind->transportUri);
    s->bind->dataTransport = data;
    if (!data) {
        result = haveEndpoint ? kHrmpStatusBadData : result;
    }
    HrmpSession* dataSession = nullptr;
    if (haveEndpoint && data) {
        uint16_t savedMode = s->bind->bindMode;
        s->bind->bindMode = kHrmpBindData;
        int reservedArg = 0;
        int32_t rc = HRMP_Bind(s->bind, &reserved.endpoint.type, &reservedArg, &dataSession,
                               &s->codec->timing);
        s->bind->bindMode = savedMode;
        if (rc != 0 && rc != kHrmpStatusOK) {
            result = rc;
        }
    }
    if (dataSession) {
        *size = 0;
        uint64_t total = 0;
        uint32_t id = resourceId;
        uint16_t sequence = 0;
        for (int round = 0;; ++round) {
            HrmpAcquireResourceResult part;
            int32_t st = HRMP_AcquireResource(dataSession, words, &id, &part, &sequence);
            if (st == kHrmpStatusOK || st == kHrmpStatusContinue) {
                bool grown = true;
                if (part.length) {
                    grown = Pwl_Mem_SetHandleSize(out, total + part.length) == 0;
                    if (grown) {
                        std::memcpy(out->block + total, part.data, part.length);
                        total += part.length;
                    }
                }
                HRMP_FreeMemory(part.data);
                if (!grown) {
                    result = kGlueErrHandle;
                    break;
                }
                if (st == kHrmpStatusOK) {
                    result = kGlueOK;
                    break;
                }
                // A resource that never ends is given up.
                if (round + 1 >= s->maxContinuations) {
                    result = kGlueErrHandle;
                    break;
                }
                id = 0;
                continue;
            }
            result = st == 0 ? kGlueOK : st;
            break;
        }
        if (result == kGlueOK) {
            *size = uint32_t(total);
        }
        HRMP_Unbind(dataSession);
    }
    tavoDestroy(data);
    s->bind->dataTransport = nullptr;
    if (haveEndpoint) {
        HrmpEndpoint back;
        HRMP_Unreserve(s->codec, words, &reserved.endpoint, &back);
    }
    return result;
}

namespace {

constexpr uint16_t kAttrDeviceNumber = 1071;
constexpr uint16_t kMethodChangeMode = 16418;
constexpr uint16_t kMethodInktankMax = 16402;
constexpr uint16_t kMethodPaperAmount = 16391;
constexpr uint16_t kMethodLoadedMedia = 16410;
constexpr uint16_t kMethodLoadedMedia2 = 16424;
constexpr uint16_t kMethodRemainTime = 16412;
constexpr uint16_t kMethodAdminPasswordState = 16445;
constexpr uint16_t kMethodAdminAuthentication = 16446;
constexpr uint16_t kMethodJobLogSetting = 16447;
constexpr uint16_t kMethodUpdateState = 16448;
constexpr uint16_t kMethodSupplementalInfo = 16451;
constexpr uint16_t kMethodJobComplete = 16435;
constexpr size_t kMethodReply = 512;
constexpr size_t kPasswordBytes = 16;

// A method call on the printer object into a reply of `capacity` bytes.
int32_t callMethod(GlueSession* s, uint16_t method, const std::vector<uint8_t>& input,
                   std::vector<uint8_t>* reply, size_t capacity = kMethodReply) {
    reply->assign(capacity, 0);
    uint64_t length = capacity;
    uint16_t inputLength = uint16_t(input.size());
    int32_t rc =
        glue_hrmpExecuteMethod(s, kObjectPrinter, method, input.empty() ? nullptr : input.data(),
                               input.empty() ? nullptr : &inputLength, reply->data(), &length);
    reply->resize(rc == kGlueOK ? size_t(length) : 0);
    return rc;
}

// One attribute's value (the compact form without its id).
int32_t readAttribute(GlueSession* s, uint32_t object, uint16_t attribute,
                      std::vector<uint8_t>* value) {
    Pwl_Mem_Handle out = Pwl_Mem_NewHandle(RecievePacketSize(s->codec));
    if (!out) {
        return kGlueErrMemory;
    }
    uint32_t size = 0;
    int32_t rc = glue_hrmpListAttributesOpen(s, object, 1, &attribute, out, &size, nullptr);
    value->clear();
    if (rc == kGlueOK && size >= 2) {
        value->assign(out->block + 2, out->block + size);
    }
    Pwl_Mem_DisposeHandle(out);
    return rc;
}

// A protocol status read as "not available": 0, the defaults stay.
int32_t statusFree(int32_t rc) {
    return checkHRMPError(rc) ? kGlueOK : rc;
}

// A Pascal string at `at` of `bytes`, cut to `limit` and to what arrived;
// the offset just past the string as received.
size_t takePascal(const std::vector<uint8_t>& bytes, size_t at, uint8_t* out, uint8_t limit) {
    if (at >= bytes.size()) {
        if (out) {
            out[0] = 0;
        }
        return bytes.size();
    }
    size_t length = std::min<size_t>(bytes[at], bytes.size() - at - 1);
    if (out) {
        out[0] = uint8_t(std::min<size_t>(length, limit));
        std::memcpy(out + 1, bytes.data() + at + 1, out[0]);
    }
    return at + 1 + bytes[at];
}

// Resizes a handle to `count` u32 and fills it from `values`.
bool fillWords(Pwl_Mem_Handle h, const std::vector<uint32_t>& values) {
    if (!h) {
        return true;
    }
    if (Pwl_Mem_SetHandleSize(h, values.size() * 4) != 0) {
        return false;
    }
    if (!values.empty()) {
        std::memcpy(h->block, values.data(), values.size() * 4);
    }
    return true;
}

} // namespace

// The detail codes of the component state.
int32_t glue_hrmpGetComponentStatus2CodeList(GlueSession* s, Pwl_Mem_Handle codes, int32_t* count) {
    if (!s) {
        return kGlueErrParam;
    }
    if (count) {
        *count = 0;
    }
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrComponentState, &v);
    if (rc != kGlueOK || !codes) {
        return rc;
    }
    size_t n = v.size() >= 3 ? v[2] : 0;
    if (v.size() < 3 + 4 * n) {
        return kHrmpStatusBadData; // more codes declared than the value holds
    }
    std::vector<uint32_t> list;
    for (size_t i = 0; i < n; ++i) {
        list.push_back(hrmp::getU32(v.data() + 3 + 4 * i));
    }
    if (!fillWords(codes, list)) {
        return kGlueErrMemory;
    }
    if (count) {
        *count = int32_t(n);
    }
    return kGlueOK;
}

// The device number (101/1071), a Pascal string.
int32_t glue_hrmpGetDeviceNumber(GlueSession* s, uint8_t number[256]) {
    if (!s || !number) {
        return kGlueErrParam;
    }
    number[0] = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectDevice, kAttrDeviceNumber, &v);
    if (rc == kGlueOK) {
        takePascal(v, 0, number, 255);
    }
    return rc;
}

// A string attribute: u16 character set, Pascal string.
int32_t glue_hrmpGetStringAttribute(GlueSession* s, uint32_t object, uint16_t attribute,
                                    uint16_t* charset, uint8_t text[256]) {
    if (!s) {
        return kGlueErrParam;
    }
    if (charset) {
        *charset = 0;
    }
    if (text) {
        text[0] = 0;
    }
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, object, attribute, &v);
    if (rc == kGlueOK && v.size() >= 2) {
        if (charset) {
            *charset = hrmp::getU16(v.data());
        }
        takePascal(v, 2, text, 255);
    }
    return rc;
}

// Measurement mode: state, on or off, on the network (link 1) or USB.
int32_t glue_hrmpGetWQDChangeMode(GlueSession* s, uint8_t kind, uint8_t link, uint8_t* result,
                                  uint8_t* state, uint16_t* port, uint8_t* channel) {
    if (!s) {
        return kGlueErrParam;
    }
    for (uint8_t* b : {result, state, channel}) {
        if (b) {
            *b = 0;
        }
    }
    if (port) {
        *port = 0;
    }
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodChangeMode, {1, kind, link, 0, 0, 0, 0, 0, 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    if (reply.size() < 8) {
        return kHrmpStatusBadData;
    }
    if (result) {
        *result = reply[3];
    }
    if (state) {
        *state = reply[4];
    }
    if (port) {
        *port = hrmp::getU16(reply.data() + 5);
    }
    if (channel) {
        *channel = reply[7];
    }
    return kGlueOK;
}

// Ink tank maximum amounts: (kind, amount) pairs; a count beyond the reply
// is refused rather than read past it.
int32_t glue_hrmpGetInktankMaxAmount(GlueSession* s, Pwl_Mem_Handle out, uint32_t* count) {
    if (!s || !out || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodInktankMax, {}, &reply);
    if (rc != kGlueOK) {
        return statusFree(rc);
    }
    size_t n = reply.empty() ? 0 : reply[0];
    if (reply.size() < 1 + 3 * n) {
        return kHrmpStatusBadData;
    }
    std::vector<uint32_t> pairs;
    for (size_t i = 0; i < n; ++i) {
        pairs.push_back(reply[1 + 3 * i]);
        pairs.push_back(hrmp::getU16(reply.data() + 2 + 3 * i));
    }
    if (!fillWords(out, pairs)) {
        return kGlueErrMemory;
    }
    *count = uint32_t(pairs.size());
    return kGlueOK;
}

// Paper amount of the roll named by the selector.
int32_t glue_hrmpGetWQDPaperAmount(GlueSession* s, uint32_t* amount, uint32_t* a, uint32_t* b,
                                   uint32_t* selector) {
    if (!s || !amount || !a || !b || !selector) {
        return kGlueErrParam;
    }
    uint8_t which = uint8_t(*selector);
    *amount = *a = *b = 0;
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodPaperAmount, {0, 0, 0, 0, 0, 0, 0, 0, which}, &reply);
    if (rc != kGlueOK) {
        return statusFree(rc);
    }
    if (reply.size() < 9) {
        return kHrmpStatusBadData;
    }
    *amount = hrmp::getU32(reply.data());
    *a = hrmp::getU16(reply.data() + 4);
    *b = hrmp::getU16(reply.data() + 6);
    *selector = reply[8];
    return kGlueOK;
}

// Loaded media information (method 16410, byte 0).
int32_t glue_hrmpGetWQDLoadedMediaInfo(GlueSession* s, uint8_t* out) {
    if (!s || !out) {
        return kGlueErrParam;
    }
    *out = 0;
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodLoadedMedia, {}, &reply);
    if (rc == kGlueOK && !reply.empty()) {
        *out = reply[0];
    }
    return rc;
}

// Loaded media per tray: alias, load status, extended medium code.
int32_t glue_hrmpGetWQDLoadedMediaInfo2(GlueSession* s, Pwl_Mem_Handle aliases,
                                        Pwl_Mem_Handle statuses, Pwl_Mem_Handle codes,
                                        int32_t* count) {
    if (!s || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodLoadedMedia2, {}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    size_t n = reply.empty() ? 0 : reply[0];
    if (reply.size() < 1 + 5 * n) {
        return kHrmpStatusBadData;
    }
    std::vector<uint32_t> a, b, c;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = reply.data() + 1 + 5 * i;
        a.push_back(e[0]);
        b.push_back(e[1]);
        c.push_back(hrmp::getU16(e + 2));
    }
    if (!fillWords(aliases, a) || !fillWords(statuses, b) || !fillWords(codes, c)) {
        return kGlueErrMemory;
    }
    *count = int32_t(n);
    return kGlueOK;
}

// Remaining print time.
int32_t glue_hrmpGetWQDPrintRemainTime(GlueSession* s, GluePrintRemainTime* out) {
    if (!s || !out) {
        return kGlueErrParam;
    }
    *out = {};
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodRemainTime, {}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    if (reply.size() < 20) {
        return kHrmpStatusBadData;
    }
    out->page = hrmp::getU16(reply.data());
    out->byte1 = reply[2];
    out->currentPageTime = hrmp::getU32(reply.data() + 3);
    out->word2 = hrmp::getU32(reply.data() + 7);
    out->word3 = hrmp::getU32(reply.data() + 11);
    out->job = hrmp::getU32(reply.data() + 15);
    out->byte2 = reply[19];
    return kGlueOK;
}

namespace {

// A method whose answer is one byte of the reply.
int32_t methodByte(GlueSession* s, uint16_t method, const std::vector<uint8_t>& input,
                   size_t offset, int32_t* out) {
    if (!s || !out) {
        return kGlueErrParam;
    }
    *out = 0;
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, method, input, &reply);
    if (rc == kGlueOK) {
        if (reply.size() <= offset) {
            return kHrmpStatusBadData;
        }
        *out = reply[offset];
    }
    return rc;
}

} // namespace

// Whether an administrator password is set.
int32_t glue_hrmpAdministratorPasswordState(GlueSession* s, int32_t* state) {
    return methodByte(s, kMethodAdminPasswordState, {}, 0, state);
}

// Checks the administrator password. The printer takes 16 bytes in the
// clear; a shorter password is padded with zeros (never with whatever
// followed it in memory), and the input is wiped after use.
int32_t glue_hrmpAdminAuthenticationPassword(GlueSession* s, const uint8_t* password,
                                             int32_t* result) {
    if (!s || !password || !result) {
        return kGlueErrParam;
    }
    std::vector<uint8_t> input(kPasswordBytes + 2, 0);
    std::memcpy(input.data(), password + 1, std::min<size_t>(password[0], kPasswordBytes));
    int32_t rc = methodByte(s, kMethodAdminAuthentication, input, 16, result);
    std::fill(input.begin(), input.end(), uint8_t(0));
    return rc;
}

// Job-log print setting: operation 1 sets, 2 gets.
int32_t glue_hrmpJobLogPrintSetting(GlueSession* s, uint8_t operation, uint8_t* value) {
    if (!s || !value) {
        return kGlueErrParam;
    }
    int32_t out = 0;
    int32_t rc = methodByte(s, kMethodJobLogSetting, {operation, *value, 0}, 1, &out);
    if (rc == kGlueOK) {
        *value = uint8_t(out);
    }
    return rc;
}

// Supplemental information of a type.
int32_t glue_hrmpSupplementalInfo(GlueSession* s, uint8_t type, int32_t* value) {
    return methodByte(s, kMethodSupplementalInfo, {1, type, 0}, 2, value);
}

// Whether a firmware update is available.
int32_t glue_hrmpUpdateAvailableState(GlueSession* s, uint8_t* state) {
    if (!state) {
        return kGlueErrParam;
    }
    int32_t out = 0;
    int32_t rc = methodByte(s, kMethodUpdateState, {0, 0, 0, 0}, 1, &out);
    *state = uint8_t(out);
    return rc;
}

// The last job's completion: state, reason, job, name and detail name.
int32_t glue_hrmpGetWQDJobCompleteInfo(GlueSession* s, uint8_t* state, uint16_t* reason,
                                       int32_t* job, uint16_t* nameCode, uint8_t name[256],
                                       uint16_t* detailCode, uint8_t detail[256]) {
    if (!s) {
        return kGlueErrParam;
    }
    if (state) {
        *state = 0;
    }
    for (uint16_t* w : {reason, nameCode, detailCode}) {
        if (w) {
            *w = 0;
        }
    }
    if (job) {
        *job = 0;
    }
    for (uint8_t* p : {name, detail}) {
        if (p) {
            p[0] = 0;
        }
    }
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodJobComplete, {}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    if (reply.size() < 10) {
        return kHrmpStatusBadData;
    }
    if (state) {
        *state = reply[0];
    }
    if (reason) {
        *reason = hrmp::getU16(reply.data() + 1);
    }
    if (job) {
        *job = int32_t(hrmp::getU32(reply.data() + 3));
    }
    if (nameCode) {
        *nameCode = hrmp::getU16(reply.data() + 7);
    }
    size_t at = takePascal(reply, 9, name, 255);
    if (at + 2 <= reply.size()) {
        if (detailCode) {
            *detailCode = hrmp::getU16(reply.data() + at);
        }
        takePascal(reply, at + 2, detail, 255);
    }
    return kGlueOK;
}

namespace {

constexpr uint16_t kAttrAccountResources = 132;
constexpr uint16_t kAttrFirmware = 1050;
constexpr uint16_t kAttrComponents = 1016;
constexpr uint32_t kObjectJobs = 501;
constexpr uint16_t kAttrPlex = 2058;
constexpr uint16_t kAttrColorants = 2157;
constexpr uint16_t kAttrMarkerInfo = 2132;
constexpr uint16_t kAttrSupplyCounters = 2205;
constexpr uint16_t kAttrTrayInfo = 2150;
constexpr uint16_t kAttrMediaState = 2152;
constexpr uint16_t kAttrMediaStateEx = 2216;
constexpr uint16_t kAttrExtendedMedium = 2436;
constexpr uint16_t kMethodCustomMedia = 16421;

constexpr uint8_t kFirmwareMainKind = 4;
constexpr uint8_t kFirmwareFlagKind = 7;
constexpr uint8_t kComponentFont = 1;
constexpr uint8_t kComponentMemory = 2;
constexpr uint8_t kComponentDisk = 3;
constexpr uint8_t kComponentCard = 4;
constexpr uint8_t kComponentSpectrophotometer = 11;
constexpr uint8_t kDiskPresentState = 4;
constexpr uint64_t kSpectrophotometerAbsent = 2;
constexpr uint8_t kWasteInkKind = 3;
constexpr uint8_t kWasteInkPresence = 32;
constexpr const char kFontPrefix[] = "QUSM:";
constexpr size_t kFontPrefixLength = 5;
constexpr uint8_t kUnitNameLimit = 32;

// Printer-attribute support bits of the tray attributes.
constexpr uint64_t kSupportTrayInfo = 0x1;
constexpr uint64_t kSupportMediaState = 0x2;
constexpr uint64_t kSupportMediaStateEx = 0x4;
constexpr uint64_t kSupportExtendedMedium = 0x200;

// Entry sizes of the tray state attributes (after their leading byte).
constexpr size_t kMediaStateEntry = 18;
constexpr size_t kMediaStateExEntry = 5;
constexpr size_t kExtendedMediumEntry = 18;

} // namespace

// The main firmware version (101/1050): the first kind-4 entry gives the
// word, name and version words; any kind-7 entry sets the flag.
int32_t glue_hrmpGetFirmMainVersion(GlueSession* s, uint16_t* word, uint8_t name[33], uint16_t* b,
                                    uint16_t* c, uint16_t* d, uint8_t* flag) {
    if (!s) {
        return kGlueErrParam;
    }
    uint16_t mainWord = 3, vb = 0, vc = 0, vd = 0;
    uint8_t mainName[33] = {};
    uint8_t kind7 = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectDevice, kAttrFirmware, &v);
    if (rc == kGlueOK) {
        size_t n = v.size() >= 2 ? hrmp::getU16(v.data()) : 0;
        bool haveMain = false;
        size_t at = 2;
        for (size_t i = 0; i < n; ++i) {
            // u8 kind, u16 a, Pascal name, u16 b, u16 c, u16 d
            if (at + 4 > v.size() || at + 4 + v[at + 3] + 6 > v.size()) {
                rc = kHrmpStatusBadData;
                break;
            }
            uint8_t kind = v[at];
            size_t after = takePascal(v, at + 3, nullptr, 0);
            if (kind == kFirmwareMainKind && !haveMain) {
                haveMain = true;
                mainWord = hrmp::getU16(v.data() + at + 1);
                takePascal(v, at + 3, mainName, 32);
                vb = hrmp::getU16(v.data() + after);
                vc = hrmp::getU16(v.data() + after + 2);
                vd = hrmp::getU16(v.data() + after + 4);
            }
            if (kind == kFirmwareFlagKind) {
                kind7 = 1;
            }
            at = after + 6;
        }
        if (rc != kGlueOK) { // a list that ends early gives nothing of it
            mainWord = 3;
            vb = vc = vd = 0;
            mainName[0] = 0;
            kind7 = 0;
        }
    }
    if (word) {
        *word = mainWord;
    }
    if (name) {
        std::memcpy(name, mainName, size_t(mainName[0]) + 1);
    }
    for (auto [out, value] : {std::pair{b, vb}, std::pair{c, vc}, std::pair{d, vd}}) {
        if (out) {
            *out = value;
        }
    }
    if (flag) {
        *flag = kind7;
    }
    return rc;
}

// Account resources (101/132): u8 count, then that many u32.
int32_t glue_hrmpGetAccountResourceCount(GlueSession* s, Pwl_Mem_Handle out, int32_t* count) {
    if (!s || !out || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectDevice, kAttrAccountResources, &v);
    if (rc != kGlueOK) {
        return rc;
    }
    size_t n = v.empty() ? 0 : v[0];
    if (v.size() < 1 + 4 * n) {
        return kHrmpStatusBadData;
    }
    std::vector<uint32_t> words;
    for (size_t i = 0; i < n; ++i) {
        words.push_back(hrmp::getU32(v.data() + 1 + 4 * i));
    }
    if (!fillWords(out, words)) {
        return kGlueErrHandle;
    }
    *count = int32_t(n);
    return kGlueOK;
}

// Two-sided printing (501/2058): pairs (kind, value); a = pair (1, 1),
// b = pair (2, 1) or (4, 1).
int32_t glue_hrmpGetPlexSupport(GlueSession* s, uint8_t* a, uint8_t* b) {
    if (!s) {
        return kGlueErrParam;
    }
    uint8_t va = 0, vb = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectJobs, kAttrPlex, &v);
    if (rc == kGlueOK) {
        size_t n = v.empty() ? 0 : v[0];
        for (size_t i = 0; i < n && 1 + 2 * i + 2 <= v.size(); ++i) {
            uint8_t kind = v[1 + 2 * i], value = v[2 + 2 * i];
            va |= kind == 1 && value == 1;
            vb |= (kind == 2 || kind == 4) && value == 1;
        }
    }
    if (a) {
        *a = va;
    }
    if (b) {
        *b = vb;
    }
    return rc;
}

namespace {

// One entry of the component list (101/1016) as the walk finds it.
struct ComponentEntry {
    uint8_t kind = 0;
    size_t at = 0;         // offset of the entry in the value
    size_t nameLength = 0; // the name's length byte
};

// Walks the component list with the given stride (fixed bytes plus the
// name's length), stopping where an entry would leave the value.
std::vector<ComponentEntry> componentEntries(const std::vector<uint8_t>& v, size_t fixedStride,
                                             size_t minimum) {
    std::vector<ComponentEntry> entries;
    size_t n = v.size() >= 2 ? hrmp::getU16(v.data()) : 0;
    size_t at = 2;
    for (size_t i = 0; i < n && at + 4 <= v.size(); ++i) {
        ComponentEntry e{v[at], at, v[at + 3]};
        if (at + minimum + e.nameLength > v.size()) {
            break;
        }
        entries.push_back(e);
        at += fixedStride + e.nameLength;
    }
    return entries;
}

} // namespace

// The spectrophotometer's state: the byte after the name of the first
// kind-11 entry of 101/1016; 2 when there is none.
int32_t glue_hrmpGetSpectrophotometer(GlueSession* s, uint64_t* state) {
    if (!s || !state) {
        return kGlueErrParam;
    }
    *state = kSpectrophotometerAbsent;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectDevice, kAttrComponents, &v);
    if (rc != kGlueOK) {
        return statusFree(rc);
    }
    for (const auto& e : componentEntries(v, 20, 11)) {
        if (e.kind == kComponentSpectrophotometer) {
            *state = v[e.at + 10 + e.nameLength];
            break;
        }
    }
    return kGlueOK;
}

// Optional units of 101/1016: font, memory, disk and card.
int32_t glue_hrmpGetOptionalUnitsSupport(GlueSession* s, uint8_t* diskPresent, uint64_t* diskState,
                                         uint8_t* memoryPresent, uint64_t* memorySize,
                                         uint8_t* fontPresent, uint8_t fontName[33],
                                         uint8_t* cardPresent, uint8_t cardName[33]) {
    if (!s) {
        return kGlueErrParam;
    }
    uint8_t disk = 0, memory = 0, font = 0, card = 0;
    uint64_t dState = 0, mSize = 0;
    uint8_t fName[33] = {}, cName[33] = {};
    uint32_t lastMemory = 0;
    std::vector<uint8_t> v;
    int32_t rc = statusFree(readAttribute(s, kObjectDevice, kAttrComponents, &v));
    if (rc == kGlueOK) {
        for (const auto& e : componentEntries(v, 16, 11)) {
            const uint8_t* name = v.data() + e.at + 4;
            size_t after = e.at + 4 + e.nameLength; // first byte after the name
            switch (e.kind) {
            case kComponentFont: {
                size_t skip = e.nameLength >= kFontPrefixLength &&
                                      std::memcmp(name, kFontPrefix, kFontPrefixLength) == 0
                                  ? kFontPrefixLength
                                  : 0;
                fName[0] = uint8_t(std::min<size_t>(e.nameLength - skip, kUnitNameLimit));
                std::memcpy(fName + 1, name + skip, fName[0]);
                font = 1;
                break;
            }
            case kComponentMemory:
                if (after + 12 <= v.size()) {
                    lastMemory = hrmp::getU32(v.data() + after + 8);
                }
                break;
            case kComponentDisk:
                dState = v[after + 6];
                disk = dState == kDiskPresentState ? 1 : 0;
                break;
            case kComponentCard:
                cName[0] = uint8_t(std::min<size_t>(e.nameLength, kUnitNameLimit));
                std::memcpy(cName + 1, name, cName[0]);
                card = 1;
                break;
            default:
                break;
            }
        }
        if (lastMemory != 0) {
            memory = 1;
            mSize = lastMemory;
        }
    }
    for (auto [out, value] : {std::pair{diskPresent, disk}, std::pair{memoryPresent, memory},
                              std::pair{fontPresent, font}, std::pair{cardPresent, card}}) {
        if (out) {
            *out = value;
        }
    }
    if (diskState) {
        *diskState = dState;
    }
    if (memorySize) {
        *memorySize = mSize;
    }
    if (fontName) {
        std::memcpy(fontName, fName, size_t(fName[0]) + 1);
    }
    if (cardName) {
        std::memcpy(cardName, cName, size_t(cName[0]) + 1);
    }
    return rc;
}

namespace {

// Where a colorant kind goes: a single level (index 0-9), or one of the
// five lists (index 0-4), and its presence bit.
struct ColorantRoute {
    uint8_t kind;
    int level; // -1: none
    int list;  // -1: none
    uint8_t presenceByte;
    uint8_t presenceBit;
};

constexpr ColorantRoute kColorantRoutes[] = {
    {1, 0, -1, 0, 1},   {7, 2, -1, 0, 2},   {8, 3, -1, 0, 4},   {9, 4, -1, 0, 8},
    {12, 5, -1, 0, 16}, {13, 6, -1, 0, 32}, {21, 1, -1, 0, 64}, {2, 7, -1, 1, 64},
    {3, 8, -1, 1, 128}, {22, 9, -1, 2, 1},  {15, -1, 0, 1, 1},  {16, -1, 1, 1, 2},
    {17, -1, 2, 1, 4},  {18, -1, 3, 1, 8},  {19, -1, 4, 1, 16},
};
constexpr uint8_t kAnyColorantPresence = 128;

} // namespace

// Ink colorants (601/2157): (kind, level) entries into the levels, the
// five lists and the pair list, with the presence bits.
int32_t glue_hrmpGetMarkerColorantInfo(GlueSession* s, GlueColorantInfo* info) {
    if (!s || !info) {
        return kGlueErrParam;
    }
    std::memset(info->level, 0, sizeof info->level);
    std::memset(info->listCount, 0, sizeof info->listCount);
    std::memset(info->presence, 0, sizeof info->presence);
    info->pairCount = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrColorants, &v);
    if (rc != kGlueOK) {
        return statusFree(rc);
    }
    size_t n = v.empty() ? 0 : v[0];
    n = std::min(n, (v.size() - std::min<size_t>(v.size(), 1)) / 3); // whole entries only
    std::vector<uint32_t> lists[5], pairs;
    for (size_t i = 0; i < n; ++i) {
        uint8_t kind = v[1 + 3 * i], level = v[2 + 3 * i];
        for (const auto& r : kColorantRoutes) {
            if (r.kind != kind) {
                continue;
            }
            if (r.level >= 0) {
                info->level[r.level] = level;
            } else {
                lists[r.list].push_back(level);
            }
            info->presence[r.presenceByte] |= r.presenceBit;
        }
        pairs.push_back(kind);
        pairs.push_back(level);
        info->presence[3] |= kAnyColorantPresence;
    }
    for (int i = 0; i < 5; ++i) {
        if (!fillWords(info->lists[i], lists[i])) {
            return kGlueOK; // quiet: the levels stay, the list is left out
        }
        info->listCount[i] = uint32_t(lists[i].size());
    }
    if (fillWords(info->pairs, pairs)) {
        info->pairCount = uint32_t(pairs.size());
    }
    return kGlueOK;
}

// Marker information (601/2132): byte 0, a name at 3, then a byte, a data
// length and the data.
int32_t glue_hrmpGetMarkerInfo(GlueSession* s, uint32_t* a, uint8_t name[33], uint32_t* b,
                               int32_t* dataLength, uint8_t data[255]) {
    if (!s) {
        return kGlueErrParam;
    }
    if (a) {
        *a = 0;
    }
    if (b) {
        *b = 0;
    }
    if (dataLength) {
        *dataLength = 0;
    }
    if (name) {
        name[0] = 0;
    }
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrMarkerInfo, &v);
    if (rc != kGlueOK) {
        return rc;
    }
    if (v.size() < 4) {
        return kHrmpStatusBadData;
    }
    if (a) {
        *a = v[0];
    }
    size_t after = takePascal(v, 3, name, 32);
    if (after + 2 > v.size() || after + 2 + v[after + 1] > v.size()) {
        return kHrmpStatusBadData;
    }
    if (b) {
        *b = v[after];
    }
    if (dataLength) {
        *dataLength = v[after + 1];
    }
    if (data) {
        std::memcpy(data, v.data() + after + 2, v[after + 1]);
    }
    return kGlueOK;
}

// Supply counters (601/2205): the waste ink level (kind 3).
int32_t glue_hrmpGetMarkerSupplyCounterInfo(GlueSession* s, uint8_t* waste, uint8_t presence[2]) {
    if (!s || !waste || !presence) {
        return kGlueErrParam;
    }
    *waste = 0;
    presence[0] = presence[1] = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrSupplyCounters, &v);
    if (rc != kGlueOK) {
        return statusFree(rc);
    }
    size_t n = v.empty() ? 0 : v[0];
    for (size_t i = 0; i < n && 1 + 3 * i + 3 <= v.size(); ++i) {
        if (v[1 + 3 * i] == kWasteInkKind) {
            *waste = v[2 + 3 * i];
            presence[1] |= kWasteInkPresence;
        }
    }
    return kGlueOK;
}

// Custom medium settings (method 16421): (item, automatic, value) entries.
int32_t glue_hrmpGetWQDCustomMediaInfo(GlueSession* s, uint16_t medium, Pwl_Mem_Handle items,
                                       Pwl_Mem_Handle automatic, Pwl_Mem_Handle values,
                                       int32_t* count) {
    if (!s || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    std::vector<uint8_t> reply;
    int32_t rc =
        callMethod(s, kMethodCustomMedia, {uint8_t(medium >> 8), uint8_t(medium), 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    size_t n = reply.size() >= 3 ? reply[2] : 0;
    if (reply.size() < 3 + 3 * n) {
        return kHrmpStatusBadData;
    }
    std::vector<uint32_t> a, b, c;
    for (size_t i = 0; i < n; ++i) {
        a.push_back(reply[3 + 3 * i]);
        b.push_back(reply[4 + 3 * i]);
        c.push_back(reply[5 + 3 * i]);
    }
    if (!fillWords(items, a) || !fillWords(automatic, b) || !fillWords(values, c)) {
        return kGlueErrMemory;
    }
    *count = int32_t(n);
    return kGlueOK;
}

namespace {

// The tray list handle: a u64 count, then the records.
GlueTrayRecord* trayRecords(Pwl_Mem_Handle list) {
    return reinterpret_cast<GlueTrayRecord*>(list->block + sizeof(uint64_t));
}

// Applies the entries of a tray state value (one leading byte, then
// fixed-size entries that begin with the tray number) to the records with
// that number, in order; an entry that matches no tray stops the walk.
template <class Apply>
void applyTrayEntries(const std::vector<uint8_t>& v, size_t entrySize, GlueTrayRecord* trays,
                      size_t count, Apply apply) {
    size_t entries = v.empty() ? 0 : (v.size() - 1) / entrySize;
    size_t current = 0;
    for (size_t pass = 0; pass < count && current < entries; ++pass) {
        const uint8_t* e = v.data() + 1 + current * entrySize;
        for (size_t t = 0; t < count; ++t) {
            if (trays[t].trayNumber == e[0]) {
                apply(trays[t], e);
                ++current;
                break;
            }
        }
    }
}

} // namespace

// The input trays: their information (601/2150) and, as the printer
// supports them, media state (2152), extended media state (2216) and
// extended medium (2436), into the tray list handle.
int32_t glue_hrmpGetInputTrayList(GlueSession* s, Pwl_Mem_Handle list, uint64_t* count) {
    if (!s || !list || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    if (!glue_hrmpSupportPrinterAttribute(s, kSupportTrayInfo)) {
        return kGlueOK;
    }
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectPrinter, kAttrTrayInfo, &v);
    if (rc != kGlueOK) {
        return rc;
    }
    // Walk the entries first, so that a value that ends early is refused
    // before the list is touched.
    size_t n = v.empty() ? 0 : v[0];
    std::vector<GlueTrayRecord> trays(n);
    size_t at = 1;
    for (size_t i = 0; i < n; ++i) {
        GlueTrayRecord& t = trays[i];
        // u8 number, u16, Pascal name, u8 type, u8 m, m aliases, u8
        // orientation, u32 capacity
        if (at + 4 > v.size() || at + 4 + v[at + 3] + 2 > v.size()) {
            return kHrmpStatusBadData;
        }
        t.trayNumber = v[at];
        at = takePascal(v, at + 3, t.trayName, 32);
        t.trayType = v[at];
        size_t aliases = v[at + 1];
        at += 2;
        if (at + aliases + 5 > v.size()) {
            return kHrmpStatusBadData;
        }
        // Only the first ten aliases have room; the rest are stepped over.
        std::memcpy(t.trayAlias, v.data() + at, std::min(aliases, sizeof t.trayAlias));
        at += aliases;
        t.trayOrientation = v[at];
        t.trayMaxCountCapacity = hrmp::getU32(v.data() + at + 1);
        at += 5;
    }
    if (Pwl_Mem_SetHandleSize(list, sizeof(uint64_t) + n * sizeof(GlueTrayRecord)) != 0) {
        return kGlueErrHandle;
    }
    uint64_t stored = n;
    std::memcpy(list->block, &stored, sizeof stored);
    GlueTrayRecord* records = trayRecords(list);
    for (size_t i = 0; i < n; ++i) {
        records[i] = trays[i];
    }
    *count = n;
    if (n == 0) {
        return kGlueOK;
    }
    rc = kGlueOK;
    if (glue_hrmpSupportPrinterAttribute(s, kSupportMediaState)) {
        rc = readAttribute(s, kObjectPrinter, kAttrMediaState, &v);
        if (rc == kGlueOK) {
            applyTrayEntries(v, kMediaStateEntry, records, n,
                             [](GlueTrayRecord& t, const uint8_t* e) {
                                 t.mediumType = e[2];
                                 t.mediumColor = e[3];
                                 t.mediumSizeID = hrmp::getU16(e + 4);
                                 t.mediumSizeWidth = hrmp::getU32(e + 6);
                                 t.mediumSizeHeight = hrmp::getU32(e + 10);
                                 t.mediumOrientation = e[15];
                                 t.mediumLinger = e[16];
                             });
        }
    }
    if (glue_hrmpSupportPrinterAttribute(s, kSupportMediaStateEx)) {
        rc = readAttribute(s, kObjectPrinter, kAttrMediaStateEx, &v);
        if (rc == kGlueOK) {
            applyTrayEntries(v, kMediaStateExEntry, records, n,
                             [](GlueTrayRecord& t, const uint8_t* e) {
                                 t.isMediumEx = e[1];
                                 t.mediumCodeType = e[2];
                                 t.mediumTypeEx = hrmp::getU16(e + 3);
                             });
        }
    }
    if (glue_hrmpSupportPrinterAttribute(s, kSupportExtendedMedium)) {
        rc = readAttribute(s, kObjectPrinter, kAttrExtendedMedium, &v);
        if (rc == kGlueOK) {
            applyTrayEntries(v, kExtendedMediumEntry, records, n,
                             [](GlueTrayRecord& t, const uint8_t* e) {
                                 t.extendedMediumTrayNumber = e[0];
                                 t.extendedMediumDetectFlag = e[1];
                                 uint32_t first = hrmp::getU32(e + 2);
                                 uint16_t second = hrmp::getU16(e + 6);
                                 uint16_t third = hrmp::getU16(e + 8);
                                 std::memcpy(t.extendedMediumId, &first, 4);
                                 std::memcpy(t.extendedMediumId + 4, &second, 2);
                                 std::memcpy(t.extendedMediumId + 6, &third, 2);
                                 std::memcpy(t.extendedMediumId + 8, e + 10, 8);
                             });
        }
    }
    return rc;
}

// Copies record `index` of a tray list.
int32_t glue_hrmpGetInputTrayInfo(GlueSession* s, Pwl_Mem_Handle list, uint64_t index,
                                  GlueTrayRecord* out) {
    if (!s || !list || !out || out->recordSize != sizeof(GlueTrayRecord)) {
        return kGlueErrParam;
    }
    uint64_t count = 0;
    if (list->size < sizeof count) {
        return kGlueErrParam;
    }
    std::memcpy(&count, list->block, sizeof count);
    if (index >= count || list->size < sizeof count + (index + 1) * sizeof(GlueTrayRecord)) {
        return kGlueErrParam;
    }
    *out = trayRecords(list)[index];
    return kGlueOK;
}

namespace {

constexpr uint16_t kMethodCalibrationInfo = 16403;
constexpr uint16_t kMethodCalibrationAdjust = 16438;
constexpr uint16_t kMethodColorCheckThreshold = 16440;
constexpr uint16_t kMethodColorCheckSchedule = 16441;
constexpr size_t kCalibrationEntrySize = 14;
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
    if (reply.size() < 2 || reply.size() < 2 + kCalibrationEntrySize * reply[1]) {
        return kHrmpStatusBadData;
    }
    size_t n = reply[1];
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
    if (!value) {
        return kGlueOK;
    }
    std::vector<uint8_t> reply;
    int32_t rc =
        callMethod(s, kMethodCalibrationAdjust, {1, operation, 0, 0, *value, 0, 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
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
    std::vector<uint8_t> input = {operation, *timing,          0, 0, 0, 0, 0, 0, 0, 0,
                                  *mode,     *autoCalibration, 0};
    hrmp::putU32(input.data() + 2, *date);
    hrmp::putU32(input.data() + 6, *time);
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodColorCheckSchedule, input, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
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
    int32_t value = 0;
    int32_t rc = methodByte(s, kMethodTestPrint2, {kTestPrint2Status, 0, 0, 0}, 2, &value);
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
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodTestPrint2, {*kind, parameter, 0, 0}, &reply);
    if (rc != kGlueOK) {
        return rc;
    }
    if (reply.size() < 4) {
        return kHrmpStatusBadData;
    }
    *kind = reply[0];
    *status = reply[2];
    *progress = reply[3];
    return kGlueOK;
}
