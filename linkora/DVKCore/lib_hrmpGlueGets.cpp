// Printer attribute getters of the protocol glue: binary resources over the
// data channel, the helpers every getter file shares, component status,
// device strings, measurement mode and printer settings. Identity and
// firmware, consumables, media and trays, and calibration live in files of
// their own. Every count and string read from a reply is bounded by the reply.

#include "DVKCore/lib_hrmpGlueGetsShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace glue_gets;

namespace {

// This class and object pair identifies what HRMP_Reserve is asked to set aside before a data
// channel can be bound.
constexpr uint16_t kReserveClass = 2012;
constexpr uint32_t kReserveObject = 501;
// Counts the 17 zero bytes and the closing '0', so that character lands at index 18 - 1 = 17.
constexpr size_t kUsbEndpointAddressLength = 18;

} // namespace

// Reads a binary resource over the data channel of the same transport.
int32_t glue_hrmpBinaryAquireResource(GlueSession* s, uint32_t resourceId, Pwl_Mem_Handle out,
                                      uint32_t* size) {
    if (!s || !out || !size) {
        return kGlueErrParam;
    }
    // The same two caller words go with the reservation, each resource request and the release.
    uint32_t words[2] = {s->callerWord1, s->callerWord2};
    HrmpReserveRequest reserve;
    reserve.resourceClass = kReserveClass;
    reserve.object = kReserveObject;
    reserve.addressType = hrmpAddressTypeForFamily(s->bind->endpointFamily);
    HrmpReserveResult reserved;
    int32_t result = HRMP_Reserve(s->codec, words, &reserve, &reserved);
    // Kept apart from result, which later steps overwrite: this flag alone decides at the end
    // whether a reservation has to be given back.
    bool haveEndpoint = result == kHrmpStatusOK;
    if (haveEndpoint) {
        // From here on result is in glue terms, so the protocol's OK status is replaced by
        // kGlueOK.
        result = kGlueOK;
        if (s->bind->endpointFamily == kHrmpFamilyUsb) {
            // On USB the data channel is named by a fixed address: 17 zero
            // bytes and "0".
            std::memset(reserved.endpoint.address, 0, sizeof reserved.endpoint.address);
            reserved.endpoint.address[kUsbEndpointAddressLength - 1] = '0';
        }
    }
    // The transport is created even when the reservation failed. It is recorded in the shared bind
    // before HRMP_Bind runs, and the field is cleared again after the transport is destroyed so
    // that no stale pointer stays behind.
    TavoObject* data = tavoCreate(s->bind->transportUri);
    s->bind->dataTransport = data;
    if (!data) {
        // A missing transport becomes the error only if the reservation worked; otherwise the
        // reservation's own failure is the one reported.
        result = haveEndpoint ? kHrmpStatusBadData : result;
    }
    HrmpSession* dataSession = nullptr;
    if (haveEndpoint && data) {
        // The bind structure is shared with the session, so its mode is switched to data for this
        // one HRMP_Bind call and put back straight after, whether or not the call succeeded.
        uint16_t savedMode = s->bind->bindMode;
        s->bind->bindMode = kHrmpBindData;
        int reservedArg = 0;
        int32_t rc = HRMP_Bind(s->bind, &reserved.endpoint.type, &reservedArg, &dataSession,
                               &s->codec->timing);
        s->bind->bindMode = savedMode;
        // Both 0 and kHrmpStatusOK count as a successful bind; any other code replaces the result.
        if (rc != 0 && rc != kHrmpStatusOK) {
            result = rc;
        }
    }
    if (dataSession) {
        *size = 0;
        // Bytes stored so far, which is also the offset in the handle's block where the next part
        // goes.
        uint64_t total = 0;
        uint32_t id = resourceId;
        uint16_t sequence = 0;
        // Each round fetches one part: a Continue status means more follow, OK marks the last one,
        // and anything else ends the loop. Parts of 1000, 1000 and 500 bytes with Continue,
        // Continue and OK grow the handle to 1000, 2000 and 2500 bytes, and the reported size is
        // 2500.
        for (int round = 0;; ++round) {
            HrmpAcquireResourceResult part;
            int32_t st = HRMP_AcquireResource(dataSession, words, &id, &part, &sequence);
            if (st == kHrmpStatusOK || st == kHrmpStatusContinue) {
                bool grown = true;
                if (part.length) {
                    grown = Pwl_Mem_SetHandleSize(out, total + part.length) == 0;
                    if (grown) {
                        // The block pointer is read from the handle after the resize and not
                        // cached, so a block that moved while growing does no harm.
                        std::memcpy(out->block + total, part.data, part.length);
                        total += part.length;
                    }
                }
                // The part's buffer has to be released whether or not the handle could grow, which
                // is why the growth failure is acted on only after this call.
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
                // Only the first request names the resource; later ones send id 0, while the
                // sequence variable passed by address lives on across the rounds.
                id = 0;
                continue;
            }
            // A plain 0 ends the transfer successfully with the bytes gathered so far; any other
            // status is handed to the caller unchanged.
            result = st == 0 ? kGlueOK : st;
            break;
        }
        // After a failed transfer the size stays 0 even though the handle may already hold earlier
        // parts, so callers must go by the size and not by the handle.
        if (result == kGlueOK) {
            *size = uint32_t(total);
        }
        // Teardown runs in reverse: the session is unbound before the transport beneath it is
        // destroyed, and the reservation is then returned over the main codec.
        HRMP_Unbind(dataSession);
    }
    tavoDestroy(data);
    s->bind->dataTransport = nullptr;
    if (haveEndpoint) {
        HrmpEndpoint back;
        // The outcome of the release is not looked at, so it cannot hide the result of the
        // transfer.
        HRMP_Unreserve(s->codec, words, &reserved.endpoint, &back);
    }
    return result;
}

namespace glue_gets {

int32_t callMethod(GlueSession* s, uint16_t method, const std::vector<uint8_t>& input,
                   std::vector<uint8_t>* reply, size_t capacity) {
    // The buffer is opened to full capacity first because the call writes straight into it; length
    // goes in as the room available and comes back as the bytes received.
    reply->assign(capacity, 0);
    uint64_t length = capacity;
    // The length travels as 16 bits, so an input must stay below 65536 bytes.
    uint16_t inputLength = uint16_t(input.size());
    // An empty input is passed as two null pointers, not as a pointer with a zero length.
    int32_t rc =
        glue_hrmpExecuteMethod(s, kObjectPrinter, method, input.empty() ? nullptr : input.data(),
                               input.empty() ? nullptr : &inputLength, reply->data(), &length);
    // Trimming to the received length is what lets callers use reply.size() for their bounds
    // checks; after a failure the reply is empty.
    reply->resize(rc == kGlueOK ? size_t(length) : 0);
    return rc;
}

// One attribute's value (the compact form without its id).
int32_t readAttribute(GlueSession* s, uint32_t object, uint16_t attribute,
                      std::vector<uint8_t>* value) {
    // The scratch handle has room for one receive packet and belongs to this function, so every
    // path after this check must reach the dispose call below.
    Pwl_Mem_Handle out = Pwl_Mem_NewHandle(RecievePacketSize(s->codec));
    if (!out) {
        return kGlueErrMemory;
    }
    uint32_t size = 0;
    int32_t rc = glue_hrmpListAttributesOpen(s, object, 1, &attribute, out, &size, nullptr);
    value->clear();
    // The first two bytes are the id: a size of 9 yields 7 value bytes. A shorter answer leaves
    // the value empty while still returning kGlueOK, so callers have to check the size themselves.
    if (rc == kGlueOK && size >= 2) {
        value->assign(out->block + 2, out->block + size);
    }
    Pwl_Mem_DisposeHandle(out);
    return rc;
}

// A protocol status read as "not available": 0, the defaults stay.
int32_t statusFree(int32_t rc) {
    // Callers zero their outputs before asking, so an unavailable item reaches their caller as
    // kGlueOK with zeros. Other errors pass through.
    return checkHRMPError(rc) ? kGlueOK : rc;
}

// Resizes a handle to `count` u32 and fills it from `values`.
bool fillWords(Pwl_Mem_Handle h, const std::vector<uint32_t>& values) {
    // A null handle means the caller does not want this list, which counts as success.
    if (!h) {
        return true;
    }
    if (Pwl_Mem_SetHandleSize(h, values.size() * 4) != 0) {
        return false;
    }
    // An empty list leaves the handle at size 0; the copy is skipped because an empty vector's
    // data pointer may be null.
    if (!values.empty()) {
        std::memcpy(h->block, values.data(), values.size() * 4);
    }
    return true;
}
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
        // The offset counts from zero, so offset 2 needs a reply of at least 3 bytes. On a shorter
        // one the output keeps the 0 set above.
        if (reply.size() <= offset) {
            return kHrmpStatusBadData;
        }
        *out = reply[offset];
    }
    return rc;
}
} // namespace glue_gets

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
    // Without a handle the call only tells whether the attribute can be read, and the count stays
    // 0.
    if (rc != kGlueOK || !codes) {
        return rc;
    }
    // Byte 2 holds the number of codes and the 32-bit codes start at byte 3, so two codes need 3 +
    // 4 * 2 = 11 bytes. A value under 3 bytes gives n = 0 and still fails the check that follows.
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
    // A zero length byte makes this a valid empty Pascal string, which the caller gets if the read
    // fails.
    number[0] = 0;
    std::vector<uint8_t> v;
    int32_t rc = readAttribute(s, kObjectDevice, kAttrDeviceNumber, &v);
    if (rc == kGlueOK) {
        // The limit of 255 characters leaves one byte of the 256-byte buffer for the length.
        ReadPascal(v.data(), v.size(), 0, number, 255);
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
    // A value too short for the character set is not an error: the caller gets kGlueOK with
    // character set 0 and empty text.
    if (rc == kGlueOK && v.size() >= 2) {
        if (charset) {
            *charset = hrmp::getU16(v.data());
        }
        ReadPascal(v.data(), v.size(), 2, text, 255);
    }
    return rc;
}

// Measurement mode: state, on or off, on the network (link 1) or USB.
int32_t glue_hrmpGetWQDChangeMode(GlueSession* s, uint8_t kind, uint8_t link, uint8_t* result,
                                  uint8_t* state, uint16_t* port, uint8_t* channel) {
    if (!s) {
        return kGlueErrParam;
    }
    // Each output is optional, and those given are zeroed before the request so that a failure
    // never leaves old values in them.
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
    // The highest byte read is index 7, and the check comes before the first output is written, so
    // a short reply leaves them all zero.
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
        // When the printer does not offer this method, the caller sees success with a count of 0
        // and an untouched handle.
        return statusFree(rc);
    }
    size_t n = reply.empty() ? 0 : reply[0];
    // One count byte is followed by 3 bytes per tank, so 4 tanks need 1 + 3 * 4 = 13 bytes.
    if (reply.size() < 1 + 3 * n) {
        return kHrmpStatusBadData;
    }
    std::vector<uint32_t> pairs;
    for (size_t i = 0; i < n; ++i) {
        // Each 3-byte entry widens to two 32-bit words, and the count returned is of words, not
        // tanks: 4 tanks give 8.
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
    // The selector is both input and output, and only its low byte is sent: 258 goes out as 2.
    uint8_t which = uint8_t(*selector);
    *amount = *a = *b = 0;
    std::vector<uint8_t> reply;
    int32_t rc = callMethod(s, kMethodPaperAmount, {0, 0, 0, 0, 0, 0, 0, 0, which}, &reply);
    if (rc != kGlueOK) {
        // If the amount is not available, the three amounts are 0 and the selector keeps the
        // caller's value.
        return statusFree(rc);
    }
    // The fixed layout is 4 + 2 + 2 + 1 = 9 bytes, ending with the selector the printer answered
    // for.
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
    // An empty reply is accepted and leaves the output at 0.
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
    // Entries are 5 bytes apart although only the first 4 are used, so 3 trays need 1 + 5 * 3 = 16
    // bytes.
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
    // The handles are filled in turn, so a failure can leave the earlier ones already changed; the
    // count, still 0, tells the caller to ignore them.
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
    // The fields are packed without padding: 2 + 1 + 4 * 4 + 1 = 20 bytes. Hence the 32-bit values
    // sit at the odd offsets 3, 7, 11 and 15 and are read through getU32.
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

// Whether an administrator password is set.
int32_t glue_hrmpAdministratorPasswordState(GlueSession* s, int32_t* state) {
    // Null arguments are refused inside methodByte, so no check is needed here.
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
    // The password is a Pascal string whose first byte is its length. The copy starts after that
    // byte and stops at kPasswordBytes, so a longer password is cut and the two bytes behind it
    // stay zero.
    std::memcpy(input.data(), password + 1, std::min<size_t>(password[0], kPasswordBytes));
    // The verdict is read at index 16, so the reply must have at least 17 bytes.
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
    // The current value is sent for a get as well as a set, so it must be initialised in both
    // cases.
    int32_t rc = methodByte(s, kMethodJobLogSetting, {operation, *value, 0}, 1, &out);
    // The caller's value is replaced only on success; after an error it is what was passed in.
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
    // The local starts at 0 and methodByte fills it only on success, so the state written below is
    // 0 after any failure.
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
    // Nine fixed bytes plus the length byte of the name at index 9 make 10.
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
    // The result is the offset just past the name: a 5-character name gives 9 + 1 + 5 = 15.
    size_t at = ReadPascal(reply.data(), reply.size(), 9, name, 255);
    // The detail part is optional. A reply that ends after the name still succeeds, with the
    // detail code 0 and the detail text empty.
    if (at + 2 <= reply.size()) {
        if (detailCode) {
            *detailCode = hrmp::getU16(reply.data() + at);
        }
        ReadPascal(reply.data(), reply.size(), at + 2, detail, 255);
    }
    return kGlueOK;
}
