// Job lists. See lib_hrmpGlueJobList.h.

#include "DVKCore/lib_hrmpGlueJobList.h"

#include "DVKCore/AdminCommon.h"
#include "DVKCore/AdminKeys.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

namespace pl = orv::pl;

constexpr uint16_t kClassJob = 201;
constexpr uint8_t kListAllJobs = 22;
constexpr uint32_t kJobService = 501;

// Job attributes of a fetch, in the order of the selection mask's bits.
constexpr uint16_t kAttrName = 4;
constexpr uint16_t kAttrOwner = 6;
constexpr uint16_t kAttrState = 283;
constexpr uint16_t kAttrImpressions = 275;
constexpr uint16_t kAttrCompleted = 277;
constexpr uint16_t kAttrDataSize = 2006;
constexpr uint16_t kAttrTime = 9;
constexpr uint16_t kAttrClientJob = 280;
constexpr uint16_t kAttr2018 = 2018;
constexpr uint16_t kAttr2027 = 2027;
constexpr uint16_t kAttr2007 = 2007;
constexpr uint16_t kAttrDetailName = 279;

// Support bits (job attributes) that gate the optional attributes.
constexpr uint64_t kSupport2018 = 0x2;
constexpr uint64_t kSupport2027 = 0x4;
constexpr uint64_t kSupport2007 = 0x40;
constexpr uint64_t kSupport279 = 0x400;

constexpr size_t kClientJobIdSize = 64;
// The number text begins at byte 48 and may run for 16 bytes, so it ends exactly at byte 64, the
// size of the id. Change the three sizes together, because the scan in applyJobAttribute relies on
// that fit.
constexpr size_t kClientJobNumberAt = 48;
constexpr size_t kClientJobNumberMax = 16;
constexpr const char* kUnknownText = "UNKNOWN";
constexpr int32_t kGlueNoSuchJob = 8;

// A u16 count and that many u32 values into a zero-terminated field of 16;
// a list longer than 15 (or longer than the value) leaves it empty.
void takeValueList(const uint8_t* v, size_t length, uint32_t field[16]) {
    // Emptied before the checks, so a refused value leaves an empty list and not the one from
    // before.
    field[0] = 0;
    if (length < 2) {
        return;
    }
    size_t n = hrmp::getU16(v);
    // Both limits are needed: the first keeps the closing zero inside the 16 words, the second
    // keeps the reads inside the value. With length 10, a count of 2 needs 2 + 8 = 10 bytes and
    // passes, while a count of 3 needs 14 and is refused whole, not cut short.
    if (n > kJobValueListMax || 2 + 4 * n > length) {
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        field[i] = hrmp::getU32(v + 2 + 4 * i);
    }
    field[n] = 0;
}

// Applies one attribute of a job object to its record.
void applyJobAttribute(GlueJobAttr* r, uint16_t id, const uint8_t* v, size_t length) {
    // The caller has already checked that `length` bytes are there; each case checks only that
    // they are enough for its field. A value that is too short leaves the numeric fields as they
    // were, and an id without a case is ignored, so neither makes the parse fail.
    switch (id) {
    case kAttrName:
        ReadCharsetText(v, length, &r->nameCharset, r->name, 32, AbsentText::Unchanged);
        break;
    case kAttrOwner:
        ReadCharsetText(v, length, &r->ownerCharset, r->owner, 32, AbsentText::Unchanged);
        break;
    case kAttrDetailName:
        ReadCharsetText(v, length, &r->detailNameCharset, r->detailName, 255,
                        AbsentText::Unchanged);
        break;
    case kAttrTime:
        if (length >= 8) {
            HRMP2MacDateTime(v, r->time, 1);
        }
        break;
    case kAttrImpressions:
    case kAttrCompleted:
    case kAttrDataSize:
        if (length >= 4) {
            // The conditional below yields the field itself, not its value, so the one assignment
            // writes whichever of the three the id selects. This works only while the three fields
            // have the same type.
            uint32_t w = hrmp::getU32(v);
            (id == kAttrImpressions ? r->impressions
             : id == kAttrCompleted ? r->completedImpressions
                                    : r->dataSize) = w;
        }
        break;
    case kAttr2007:
        if (length >= 2) {
            r->value2007 = hrmp::getU16(v);
        }
        break;
    case kAttrClientJob:
        // A value under 64 bytes is dropped whole, and of a longer one only the first 64 bytes are
        // kept. The number is then cut out of the copied range as a Pascal string: text of "0012"
        // followed by a zero gives a length byte of 4 and those four characters.
        if (length >= kClientJobIdSize) {
            std::memcpy(r->clientJobId, v, kClientJobIdSize);
            const uint8_t* text = v + kClientJobNumberAt;
            size_t n = 0;
            // The limit is tested before the byte is read, so a number that fills all 16 bytes
            // without a zero stops at the end of the id.
            while (n < kClientJobNumberMax && text[n] != 0) {
                ++n;
            }
            r->clientJobNumber[0] = uint8_t(n);
            std::memcpy(r->clientJobNumber + 1, text, n);
        }
        break;
    case kAttrState:
        if (length >= 4) {
            r->status = v[0];
            r->reason = v[1];
            r->stateThird = v[2];
            // Only the detail values the attribute really holds are read.
            size_t n = std::min<size_t>(v[3], (length - 4) / 4);
            // The largest code below kDetailCodeLimit wins, wherever it stands in the list; codes
            // at or above the limit are passed over, and 0 remains when none qualifies. If v[3]
            // says 3 but the length is 12, only (12 - 4) / 4 = 2 codes are looked at.
            uint32_t best = 0;
            for (size_t i = 0; i < n; ++i) {
                uint32_t code = hrmp::getU32(v + 4 + 4 * i);
                if (code < kDetailCodeLimit && code > best) {
                    best = code;
                }
            }
            r->detailCode = best;
        }
        break;
    case kAttr2018:
        takeValueList(v, length, r->values2018);
        break;
    case kAttr2027:
        takeValueList(v, length, r->values2027);
        break;
    default:
        break;
    }
}

} // namespace

// Frees a chain and nulls its head.
void dispose_JobAttrList(GlueJobAttr** head) {
    if (!head) {
        return;
    }
    GlueJobAttr* r = *head;
    while (r) {
        // The link has to be read before the record is deleted, since it lives inside it.
        GlueJobAttr* next = r->next;
        delete r;
        r = next;
    }
    *head = nullptr;
}

// The attribute numbers of a selection mask, support-gated.
int32_t z_SetJobAttrList(GlueSession* s, uint16_t mask, uint16_t out[12], uint16_t* count) {
    if (!s || !out || !count) {
        return kGlueErrParam;
    }
    struct Entry {
        uint16_t bit;
        uint16_t attribute;
        uint64_t support; // 0: always asked
    };
    // The table's order is the order of the numbers in `out`, which is not quite that of the bits:
    // 0x800 comes second. It has twelve entries, the size of `out`, so a new entry needs a larger
    // array here and in z_GetJobAttrList.
    static constexpr Entry kOrder[] = {
        {0x001, kAttrName, 0},
        {0x800, kAttrDetailName, kSupport279},
        {0x002, kAttrOwner, 0},
        {0x004, kAttrState, 0},
        {0x008, kAttrImpressions, 0},
        {0x010, kAttrCompleted, 0},
        {0x020, kAttrDataSize, 0},
        {0x040, kAttrTime, 0},
        {0x080, kAttrClientJob, 0},
        {0x100, kAttr2018, kSupport2018},
        {0x200, kAttr2027, kSupport2027},
        {0x400, kAttr2007, kSupport2007},
    };
    uint16_t n = 0;
    for (const Entry& e : kOrder) {
        // Support is looked up only for a bit that is set and has a gate. Mask 0x803 gives 4, 279,
        // 6 when kSupport279 is supported, and 4, 6 with a count of 2 when it is not; an
        // unsupported attribute is left out silently.
        if ((mask & e.bit) && (e.support == 0 || glue_hrmpSupportJobAttribute(s, e.support))) {
            out[n++] = e.attribute;
        }
    }
    *count = n;
    return kGlueOK;
}

// Parses the answered objects of a Get2 reply into records.
int32_t get_JobAttrList_FromGet2(const uint8_t* reply, uint64_t length, uint16_t objectCount,
                                 GlueJobAttr** head) {
    // New records are appended to whatever chain `head` already holds, and any later failure frees
    // that whole chain, earlier records included. The head must therefore be null or a valid chain
    // on entry.
    if (!head || (objectCount && !reply)) {
        return kGlueErrParam;
    }
    // `tail` is the address of the link to fill next, so an empty chain and a chain with records
    // need no separate handling.
    GlueJobAttr** tail = head;
    while (*tail) {
        tail = &(*tail)->next;
    }
    uint64_t at = 0;
    for (uint16_t k = 0; k < objectCount; ++k) {
        // The record is linked in before its bytes are parsed, so the dispose calls below free a
        // half-filled record along with the rest. No line here sets the last record's `next`, so
        // the chain's end depends on a new record starting with a null link.
        auto* r = new (std::nothrow) GlueJobAttr;
        if (!r) {
            dispose_JobAttrList(head);
            return kGlueErrMemory;
        }
        *tail = r;
        tail = &r->next;
        // `at` never passes `length`, so the subtraction cannot wrap, whereas a sum such as at + 6
        // would need its own overflow check. An object is a u32 handle and a u16 attribute count,
        // then for each attribute a u16 id, a u16 length and the value: one attribute of 4 bytes
        // makes 6 + 4 + 4 = 14 bytes.
        if (length - at < 6) {
            dispose_JobAttrList(head);
            return kHrmpStatusBadData;
        }
        r->handle = hrmp::getU32(reply + at);
        uint16_t attributes = hrmp::getU16(reply + at + 4);
        at += 6;
        for (uint16_t i = 0; i < attributes; ++i) {
            if (length - at < 4) {
                dispose_JobAttrList(head);
                return kHrmpStatusBadData;
            }
            uint16_t id = hrmp::getU16(reply + at);
            uint16_t valueLength = hrmp::getU16(reply + at + 2);
            at += 4;
            // This check is what lets applyJobAttribute trust its length, so it must stay ahead of
            // that call.
            if (length - at < valueLength) {
                dispose_JobAttrList(head);
                return kHrmpStatusBadData;
            }
            applyJobAttribute(r, id, reply + at, valueLength);
            at += valueLength;
        }
    }
    // Parsing ends with the object count; bytes left after the last object are not looked at. A
    // count of 0 succeeds and leaves the chain as it was.
    return kGlueOK;
}

// Fetches the job list: ListObjects2 of all jobs, then Get2 of them.
int32_t z_GetJobAttrList(GlueSession* s) {
    if (!s) {
        return kGlueErrParam;
    }
    // The old chain goes before anything is asked of the printer, so after a failed fetch the
    // session holds no list, not a stale one. Record pointers taken earlier are invalid from here
    // on.
    dispose_JobAttrList(&s->jobList);
    Pwl_Mem_Handle ids = Pwl_Mem_NewHandle(0);
    Pwl_Mem_Handle answers = Pwl_Mem_NewHandle(0);
    int32_t result = kGlueOK;
    uint16_t attributes[12];
    uint16_t attributeCount = 0;
    if (!ids || !answers) {
        result = kGlueErrMemory;
    } else {
        // From here each step runs only while `result` is still kGlueOK, in place of early
        // returns, so that both handles reach the dispose calls at the end.
        result = z_SetJobAttrList(s, kJobAttrSelectAll, attributes, &attributeCount);
    }
    uint64_t listed = 0;
    if (result == kGlueOK) {
        result = glue_hrmpListObjects2(s, kClassJob, kListAllJobs, kJobService, 0, ids, &listed,
                                       nullptr);
    }
    // The number of jobs comes from the bytes gathered, not a 16-bit count.
    uint64_t jobs = listed / 4;
    // Get2 takes a 16-bit count, and the cast below would turn 65536 jobs into 0, so a larger list
    // is refused.
    if (result == kGlueOK && jobs > 0xFFFF) {
        result = kHrmpStatusBadData;
    }
    // With no jobs Get2 is skipped; the result stays kGlueOK and the session's list stays null.
    if (result == kGlueOK && jobs > 0) {
        std::vector<uint32_t> handles(jobs);
        std::memcpy(handles.data(), ids->block, jobs * 4);
        uint32_t size = 0;
        uint16_t answered = 0;
        result = glue_hrmpGet2(s, uint16_t(jobs), handles.data(), attributeCount, attributes,
                               answers, &size, &answered);
        // The reply is parsed into a local chain that the session takes over only on success. On
        // failure the parser has already freed it, so nothing is left to release here.
        GlueJobAttr* chain = nullptr;
        if (result == kGlueOK) {
            result = get_JobAttrList_FromGet2(answers->block, size, answered, &chain);
        }
        if (result == kGlueOK) {
            s->jobList = chain;
        }
    }
    Pwl_Mem_DisposeHandle(ids);
    Pwl_Mem_DisposeHandle(answers);
    return result;
}

// Copies the chain's non-zero handles.
int32_t get_ObjectHandleListFromBuf(const GlueJobAttr* head, uint32_t* out, uint16_t* count,
                                    uint64_t bufferBytes) {
    // The limit is in bytes, not in handles. Records with handle 0 remain in the chain but are not
    // listed, so the count can be lower than the number of records.
    if (!out || !count) {
        return kGlueErrParam;
    }
    *count = 0;
    uint64_t used = 0;
    for (const GlueJobAttr* r = head; r; r = r->next) {
        // `used` grows by 4 only after at least 4 bytes were found free, so the subtraction cannot
        // wrap. With 8 bytes and three non-zero handles, two are written and the count stands at 2
        // when the third gives kGlueErrMemory, so the count means a complete list only on success.
        if (bufferBytes - used < 4) {
            return kGlueErrMemory;
        }
        if (r->handle != 0) {
            out[*count] = r->handle;
            *count = uint16_t(*count + 1);
            used += 4;
        }
    }
    return kGlueOK;
}

// The first record with `handle`.
GlueJobAttr* search_JobAttrDataFromBuf(GlueJobAttr* head, uint32_t handle) {
    // The returned pointer still belongs to the chain and is good only until the chain is freed or
    // fetched again. The search is linear, and of records with equal handles only the first can be
    // reached.
    for (GlueJobAttr* r = head; r; r = r->next) {
        if (r->handle == handle) {
            return r;
        }
    }
    return nullptr;
}

namespace {

// The handle copy of both list functions, after an optional fetch; a null
// argument or any failure frees the chain.
int32_t listToBuf(GlueSession* s, bool fetch, uint32_t* handles, uint64_t* bufferBytes,
                  uint16_t* count) {
    if (!s) {
        return kGlueErrParam;
    }
    // A missing argument is recorded, not returned at once, so that it too reaches the cleanup at
    // the end. Only a null session leaves early, as there is no chain to free.
    int32_t rc = handles && bufferBytes && count ? kGlueOK : kGlueErrParam;
    if (rc == kGlueOK) {
        *count = 0;
        // The count is zeroed first, so a fetch that fails leaves the caller with 0 and not an old
        // number.
        rc = fetch ? z_GetJobAttrList(s) : kGlueOK;
    }
    if (rc == kGlueOK) {
        // The buffer size is only read; it is not updated to the number of bytes used.
        rc = get_ObjectHandleListFromBuf(s->jobList, handles, count, *bufferBytes);
    }
    // This also applies without a fetch: a buffer that is too small for the held chain costs the
    // session that chain. A following call of the NotComm function then succeeds with 0 handles,
    // and glue_hrmpGetJobAttrFromBuf answers kGlueErrParam.
    if (rc != kGlueOK) {
        dispose_JobAttrList(&s->jobList);
    }
    return rc;
}

} // namespace

// Fetches the job list anew and copies its handles.
int32_t glue_hrmpGetJobListToBuf(GlueSession* s, uint32_t* handles, uint64_t* bufferBytes,
                                 uint16_t* count) {
    return listToBuf(s, true, handles, bufferBytes, count);
}

// Copies the handles of the chain already held.
int32_t glue_hrmpGetJobListToBuf_NotComm(GlueSession* s, uint32_t* handles, uint64_t* bufferBytes,
                                         uint16_t* count) {
    // Nothing is fetched, so a session that holds no chain gives kGlueOK and a count of 0.
    return listToBuf(s, false, handles, bufferBytes, count);
}

// The fields of one job's record.
int32_t glue_hrmpGetJobAttrFromBuf(GlueSession* s, uint32_t jobHandle, uint8_t name[33],
                                   uint32_t* nameCharset, uint8_t detailName[256],
                                   uint32_t* detailNameCharset, uint8_t owner[33],
                                   uint32_t* ownerCharset, uint8_t* status, uint8_t* reason,
                                   uint8_t* third, uint32_t* detailCode, uint32_t* impressions,
                                   uint32_t* completedImpressions, uint32_t* dataSize,
                                   int16_t time[7], uint8_t clientJobNumber[33],
                                   uint8_t clientJobId[64]) {
    // Works only on the chain already held and fetches nothing. No chain at all gives
    // kGlueErrParam, while a chain without this handle gives kGlueNoSuchJob.
    if (!s || !s->jobList) {
        return kGlueErrParam;
    }
    const GlueJobAttr* r = search_JobAttrDataFromBuf(s->jobList, jobHandle);
    if (!r) {
        return kGlueNoSuchJob;
    }
    // Each output may be null when the caller does not want it. Only the length byte and that many
    // characters are copied, so "abc" writes 4 bytes; no zero is added and the rest of the
    // caller's buffer keeps its old content.
    auto pascal = [](uint8_t* out, const uint8_t* in) {
        if (out) {
            std::memcpy(out, in, size_t(in[0]) + 1);
        }
    };
    // Generic in both types, so the same lambda serves the one-byte and the four-byte fields.
    auto word = [](auto* out, auto value) {
        if (out) {
            *out = value;
        }
    };
    pascal(name, r->name);
    word(nameCharset, r->nameCharset);
    pascal(detailName, r->detailName);
    word(detailNameCharset, r->detailNameCharset);
    pascal(owner, r->owner);
    word(ownerCharset, r->ownerCharset);
    word(status, r->status);
    word(reason, r->reason);
    word(third, r->stateThird);
    word(detailCode, r->detailCode);
    word(impressions, r->impressions);
    word(completedImpressions, r->completedImpressions);
    word(dataSize, r->dataSize);
    if (time) {
        std::memcpy(time, r->time, sizeof r->time);
    }
    pascal(clientJobNumber, r->clientJobNumber);
    if (clientJobId) {
        std::memcpy(clientJobId, r->clientJobId, sizeof r->clientJobId);
    }
    return kGlueOK;
}

// Frees the session's job, binder and document lists.
int32_t glue_hrmpDisposeJobListBuf(GlueSession* s) {
    if (!s) {
        return kGlueErrParam;
    }
    dispose_JobAttrList(&s->jobList);
    Pwl_Mem_DisposeHandle(s->binderAttributes);
    Pwl_Mem_DisposeHandle(s->documentAttributes);
    // The dispose calls get the handles by value and cannot clear these fields, unlike
    // dispose_JobAttrList, which nulls the head itself. Without the two assignments a second call
    // would release the same handles again.
    s->binderAttributes = nullptr;
    s->documentAttributes = nullptr;
    return kGlueOK;
}

// ---- the nested job-list tickets

// True when the set asks for nothing.
bool JobListKeySet::empty() const {
    // Covers the job keys only; LocalRunJobList tests the binder and document sets itself. A key
    // added to the set has to be added here too, or a request for that key alone would be taken as
    // asking for nothing.
    return !(handleCount || handle || name || nameByData || nameCode || detailName ||
             detailNameByData || detailNameCode || owner || ownerByData || ownerCode || status ||
             reason || impressionCount || completeImpressionCount || dataSize || time || timeData ||
             numberOnClient || clientJobIdData);
}

namespace {

// The 14 bytes of a date record: seven numbers, each little-endian.
std::vector<uint8_t> dateBytes(const int16_t time[7]) {
    std::vector<uint8_t> b(14);
    for (int i = 0; i < 7; ++i) {
        // The cast to unsigned keeps the bit pattern of a negative number: 2024 (0x07E8) becomes
        // E8 07, and -1 becomes FF FF.
        b[2 * i] = uint8_t(uint16_t(time[i]) & 0xFF);
        b[2 * i + 1] = uint8_t(uint16_t(time[i]) >> 8);
    }
    return b;
}

// Bytes read as Mac OS Roman characters, as UTF-8 text; empty when they
// cannot be converted.
std::string macRomanText(const std::vector<uint8_t>& bytes) {
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    if (cd == iconv_t(-1)) {
        return {};
    }
    // A Mac Roman character needs at most three bytes in UTF-8, so the output cannot run out of
    // room: the 14 date bytes get 14 * 3 + 4 = 46.
    std::string out(bytes.size() * 3 + 4, '\0');
    // iconv asks for a non-const input pointer but does not change the bytes, so the cast only
    // satisfies its signature.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1)) {
        return {};
    }
    // `outLeft` is what iconv did not use, so this cuts the text to the bytes written. The length
    // does not come from a terminator, so zero bytes in the input stay in the text.
    out.resize(out.size() - outLeft);
    return out;
}

// A C-string value (data of the characters): the Pascal string's text up to
// its first zero byte, "UNKNOWN" when empty.
pl::Ref<pl::Object> cStringValue(const uint8_t* pascal) {
    std::string_view text = PascalCText(pascal);
    if (text.empty()) {
        text = kUnknownText;
    }
    return pl::data(text.data(), text.size());
}

// A full ticket key of an attribute name.
std::string key(const char* name) {
    return std::string(LINKORA_KEY_PREFIX) + name;
}

// Presence of a key of any kind in a ticket.
bool present(TktLibTicket* t, const char* name) {
    // Only presence counts, not the type or content of the value, so a request can put any
    // placeholder under a key it wants answered.
    return t->get(key(name)) != nullptr;
}

} // namespace

// Reads which keys the nested ticket asks for.
int32_t LocalGetJobListAttrFromTicket(TktLibTicket* request, const char* nestedName,
                                      JobListKeySet* keys, JobListBinderSet* binders,
                                      JobListDocumentSet* documents) {
    // `binders` and `documents` may be null and are then left alone, but `keys` is required.
    if (!request || !nestedName || !keys) {
        return kCoreErrTicket;
    }
    TktLibTicket* nested = nullptr;
    int32_t rc = TktLibGetTicket(request, key(nestedName).c_str(), &nested);
    if (rc != kTktLibNoErr) {
        return ConvertTktLibErrToCoreErr(rc);
    }
    int32_t number = 0;
    // Unlike the other keys, this one must be readable as a 32-bit integer to count as asked; the
    // number itself is not used.
    keys->handleCount =
        TktLibGetSInt32(nested, key("JobHandleCount").c_str(), &number) == kTktLibNoErr;
    keys->handle = present(nested, "JobHandle");
    keys->name = present(nested, "JobName");
    keys->nameByData = present(nested, "JobNameByData");
    // Asking for the text also asks for its character set code, as the text cannot be read
    // properly without it. The ByData form does not bring the code along. The detail name and the
    // owner follow the same rule.
    keys->nameCode = keys->name || present(nested, "JobNameCode");
    keys->detailName = present(nested, "JobDetailName");
    keys->detailNameByData = present(nested, "JobDetailNameByData");
    keys->detailNameCode = keys->detailName || present(nested, "JobDetailNameCode");
    keys->owner = present(nested, "JobOwner");
    keys->ownerByData = present(nested, "JobOwnerByData");
    keys->ownerCode = keys->owner || present(nested, "JobOwnerCode");
    keys->status = present(nested, "JobStatus");
    keys->reason = present(nested, "JobReason");
    keys->impressionCount = present(nested, "ImpressionCount");
    keys->completeImpressionCount = present(nested, "CompleteImpressionCount");
    keys->dataSize = present(nested, "JobDataSize");
    keys->time = present(nested, "JobTime");
    keys->timeData = present(nested, "JobTimeData");
    keys->numberOnClient = present(nested, "JobNumberOnClient");
    keys->clientJobIdData = present(nested, "ClientJobIDData");
    if (binders) {
        binders->handle = present(nested, "BinderHandle");
        binders->copy = present(nested, "BinderCopy");
        binders->output = present(nested, "BinderOutput");
    }
    if (documents) {
        documents->handle = present(nested, "DocumentHandle");
        documents->copy = present(nested, "DocumentCopy");
    }
    return kCoreNoErr;
}

// Answers the asked keys for `count` jobs.
int32_t LocalSetJobListAttrToTicket(GlueSession* s, TktLibTicket* request, TktLibTicket* response,
                                    const char* nestedName, const JobListKeySet& keys,
                                    const JobListBinderSet& binders,
                                    const JobListDocumentSet& documents, const uint32_t* handles,
                                    uint16_t count) {
    if (!s || !request || !response || !nestedName || (count && !handles)) {
        return kCoreErrTicket;
    }
    TktLibTicket* nested = nullptr;
    // The nested ticket obtained from the request is also the one filled below and then set in the
    // response under the same name.
    int32_t rc = TktLibGetTicket(request, key(nestedName).c_str(), &nested);
    if (rc != kTktLibNoErr) {
        return ConvertTktLibErrToCoreErr(rc);
    }
    // One collecting array per answer key, in the order they are stored.
    struct Column {
        // The bare name; the prefix is added by key() when the array is stored.
        const char* key;
        bool asked;
        pl::Ref<pl::Array> values = pl::make<pl::Array>();
    };
    // Columns and row values are paired by index alone, 24 of each. An entry added, removed or
    // moved here needs the same change in `row`, or values land under the wrong key or are read
    // past the end of the row.
    std::vector<Column> columns = {
        {"JobHandle", keys.handle},
        {"JobName", keys.name},
        {"JobNameByData", keys.nameByData},
        {"JobNameCode", keys.nameCode},
        {"JobDetailName", keys.detailName},
        {"JobDetailNameByData", keys.detailNameByData},
        {"JobDetailNameCode", keys.detailNameCode},
        {"JobOwner", keys.owner},
        {"JobOwnerByData", keys.ownerByData},
        {"JobOwnerCode", keys.ownerCode},
        {"JobStatus", keys.status},
        {"JobReason", keys.reason},
        {"ImpressionCount", keys.impressionCount},
        {"CompleteImpressionCount", keys.completeImpressionCount},
        {"JobDataSize", keys.dataSize},
        {"JobTime", keys.time},
        {"JobTimeData", keys.timeData},
        {"JobNumberOnClient", keys.numberOnClient},
        {"ClientJobIDData", keys.clientJobIdData},
        {"BinderHandle", binders.handle},
        {"BinderCopy", binders.copy},
        {"BinderOutput", binders.output},
        {"DocumentHandle", documents.handle},
        {"DocumentCopy", documents.copy},
    };
    for (uint16_t i = 0; i < count; ++i) {
        // `handles` must match the chain the session holds now, so no fetch or dispose may come
        // between copying them and this call.
        const GlueJobAttr* r = search_JobAttrDataFromBuf(s->jobList, handles[i]);
        if (!r) {
            // The handles come from the chain itself; a handle without its
            // record means the chain changed under us, which is an error and
            // not an unanswered name.
            return kCoreErrOther;
        }
        // The same 14 bytes feed two columns: converted to text for JobTime and as they are for
        // JobTimeData.
        std::vector<uint8_t> time = dateBytes(r->time);
        std::string timeText = macRomanText(time);
        // A full row is built for each job, whether or not its columns were asked for; the
        // selection is made in the loop below. The ByData values keep the full Pascal length,
        // while cStringValue stops at the first zero byte.
        pl::Ref<pl::Object> row[] = {
            pl::num(int32_t(r->handle)),
            cStringValue(r->name),
            pl::data(r->name + 1, r->name[0]),
            pl::num(int32_t(r->nameCharset)),
            cStringValue(r->detailName),
            pl::data(r->detailName + 1, r->detailName[0]),
            pl::num(int32_t(r->detailNameCharset)),
            cStringValue(r->owner),
            pl::data(r->owner + 1, r->owner[0]),
            pl::num(int32_t(r->ownerCharset)),
            pl::num(r->status),
            pl::num(r->reason),
            pl::num(int32_t(r->impressions)),
            pl::num(int32_t(r->completedImpressions)),
            pl::num(int32_t(r->dataSize)),
            pl::str(timeText),
            pl::data(time.data(), time.size()),
            cStringValue(r->clientJobNumber),
            pl::data(r->clientJobId, sizeof r->clientJobId),
            // Binder and document numbers: the records carry none.
            pl::num(0),
            pl::num(0),
            pl::num(0),
            pl::num(0),
            pl::num(0),
        };
        for (size_t c = 0; c < columns.size(); ++c) {
            // An asked column gets exactly one value per job, so index i means the same job in all
            // the arrays of the answer.
            if (columns[c].asked) {
                columns[c].values->append(row[c]);
            }
        }
    }
    // Every store is made; the first failure is the one reported (a later
    // success must not hide it).
    int32_t firstError = TktLibSetSInt32(nested, key("JobHandleCount").c_str(), count);
    // With no jobs the answer is the count of 0 alone, and no empty arrays are stored. The count
    // is stored whether or not JobHandleCount was asked for.
    if (count > 0) {
        for (const Column& c : columns) {
            if (!c.asked) {
                continue;
            }
            int32_t st = TktLibSetCFArray(nested, key(c.key).c_str(), c.values.get());
            if (firstError == kTktLibNoErr) {
                firstError = st;
            }
        }
    }
    // The response receives the nested ticket only when all the stores went through, so a partly
    // filled one is not passed on as an answer.
    if (firstError != kTktLibNoErr) {
        return ConvertTktLibErrToCoreErr(firstError);
    }
    return ConvertTktLibErrToCoreErr(TktLibSetTicket(response, key(nestedName).c_str(), nested));
}

// Runs one nested job-list name of a get request.
int32_t LocalRunJobList(GlueSession* s, TktLibTicket* request, TktLibTicket* response, bool fetch) {
    // The name picks the nested ticket to read and the one to answer, so the two kinds of list
    // stay apart in the response.
    const char* name = fetch ? "JobList" : "JobListNotComm";
    JobListKeySet keys;
    JobListBinderSet binders;
    JobListDocumentSet documents;
    int32_t rc = LocalGetJobListAttrFromTicket(request, name, &keys, &binders, &documents);
    if (rc != kCoreNoErr) {
        return rc;
    }
    // A nested ticket that asks for nothing succeeds at once, with no fetch and no entry in the
    // response. JobHandleCount alone is enough to go on.
    if (keys.empty() && !binders.handle && !binders.copy && !binders.output && !documents.handle &&
        !documents.copy) {
        return kCoreNoErr;
    }
    uint64_t bytes = RecievePacketSize(s->codec);
    std::vector<uint32_t> handles;
    try {
        // The extra element keeps the vector from being empty when the size is under 4, as
        // listToBuf refuses a null buffer. The limit passed on is still `bytes`: a size of 1000
        // makes 251 elements, of which at most 250 are filled.
        handles.resize(bytes / 4 + 1);
    } catch (const std::bad_alloc&) {
        return kCoreErrMemory;
    }
    uint16_t count = 0;
    int32_t glue = fetch ? glue_hrmpGetJobListToBuf(s, handles.data(), &bytes, &count)
                         : glue_hrmpGetJobListToBuf_NotComm(s, handles.data(), &bytes, &count);
    // On failure listToBuf has already freed the session's chain, so nothing has to be undone
    // here. On success the chain stays in the session, where the answer below looks up its records
    // and a later JobListNotComm request can use it again.
    if (glue != kGlueOK) {
        return ConvertGlueErrToCoreErr(CheckHRMPErr(glue));
    }
    return LocalSetJobListAttrToTicket(s, request, response, name, keys, binders, documents,
                                       handles.data(), count);
}
