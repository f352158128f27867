// Get groups of jobs: what a job says about its medium, the last job's
// completion, the job list (held or fetched anew), a document's extended
// medium, the remaining print time and the documents of a job.

#include "DVKCore/AdminGetGroups.h"

#include "DVKCore/lib_hrmpGlueGetsFiles.h"
#include "DVKCore/lib_hrmpGlueJobList.h"

#include <vector>

namespace {

// A number input of the request, 0 when absent.
int32_t inputNumber(TktLibTicket* t, const char* key) {
    int32_t v = 0;
    // Any failed read counts as absent, so a value of another kind also gives 0 and the caller
    // cannot tell it from a stored 0.
    if (TktLibGetSInt32(t, key, &v) != kTktLibNoErr) {
        return 0;
    }
    return v;
}

} // namespace

// Group 20: what a job and its document say about the medium.
int32_t AdminGetJobMedium(AdminGetCall& call) {
    TktLibTicket* r = call.request;
    // kKeys, kBits, present and values share one index, so a new or moved key needs the same
    // change in each. Index 2 is the array; the others are numbers.
    static const char* const kKeys[] = {
        ADMIN_KEY("JobMediumExCodeStr"), ADMIN_KEY("JobRollWidth"),
        ADMIN_KEY("JobStatusCodeList"),  ADMIN_KEY("JobMediumExCodeType"),
        ADMIN_KEY("JobMediumType"),      ADMIN_KEY("JobMediumSizeID"),
        ADMIN_KEY("JobMediumSizeWidth"), ADMIN_KEY("JobMediumSizeHeight"),
    };
    static const uint8_t kBits[] = {kMismatchExCode,     kMismatchRollWidth,  kMismatchStatusCodes,
                                    kMismatchExCodeType, kMismatchMediumType, kMismatchSizeId,
                                    kMismatchWidth,      kMismatchHeight};
    uint8_t mask = 0;
    bool present[8] = {};
    int32_t probe = kTktLibNotFoundErr;
    for (int i = 0; i < 8; ++i) {
        // Each pass overwrites probe, so when no key is present the group ends with the result for
        // the eighth key alone.
        probe = i == 2 ? AdminProbeArray(r, kKeys[i]) : AdminProbeSInt32(r, kKeys[i]);
        present[i] = probe == kTktLibNoErr;
        if (present[i]) {
            mask = uint8_t(mask | kBits[i]);
        }
    }
    if (mask == 0) {
        return AdminStored(probe);
    }
    // The handle starts with size 0 and is lent to the glue call through m.statusCodes. This
    // object keeps ownership, so it has to stay in scope until the list has been built from its
    // words.
    AdminHandle codes;
    if (!codes) {
        return kCoreErrMemory;
    }
    GlueJobMediumMismatch m;
    m.statusCodes = codes.get();
    // The mask tells the call which fields are wanted. For example, a request with only the first
    // two keys passes kMismatchExCode | kMismatchRollWidth. A request without a job or document
    // handle passes 0 for it.
    int32_t rc = glue_hrmpGetWQDJobMediumMismatch(
        call.session, uint32_t(inputNumber(r, ADMIN_KEY("JobHandle"))),
        uint32_t(inputNumber(r, ADMIN_KEY("DocumentHandle"))), &m, mask);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    TktLibTicket* out = call.response;
    int32_t last = kTktLibNoErr;
    const int32_t values[] = {m.exCode,         m.rollWidth,      0,
                              m.exCodeType,     m.mediumType,     m.sizeId,
                              int32_t(m.width), int32_t(m.height)};
    // Index 2 is left out because its slot in values is only a filler; the status codes are stored
    // as an array below.
    for (int i : {0, 1, 3, 4, 5, 6, 7}) {
        if (present[i]) {
            last = TktLibSetSInt32(out, kKeys[i], values[i]);
        }
    }
    if (present[2]) {
        // Without a block behind the handle, values merely supplies a non-null pointer for an
        // empty list.
        TktLibArray* list =
            CreateNumberArray(codes.words() ? codes.words() : values, m.statusCodeCount);
        if (!list) {
            // An earlier store failure takes precedence over the memory error here.
            return last == kTktLibNoErr ? kCoreErrMemory : AdminStored(last);
        }
        // AdminSetArray gives up the list's reference even when the store fails, so list must not
        // be used after this.
        last = AdminSetArray(out, kKeys[2], list);
    }
    return AdminStored(last);
}

// Group 23: the last job's completion.
int32_t AdminGetJobComplete(AdminGetCall& call) {
    // The kind picks only the probe. The stores further down go by position in kKeys, so
    // reordering the table means renumbering the switch cases.
    enum Kind { Number, Text, Data };
    struct Key {
        const char* key;
        Kind kind;
    };
    static const Key kKeys[] = {
        {ADMIN_KEY("WQDJobCompleteInfoState"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoDetailedReason"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoJobHandle"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoJobName"), Text},
        {ADMIN_KEY("WQDJobCompleteInfoJobNameCode"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoJobNameByData"), Data},
        {ADMIN_KEY("WQDJobCompleteInfoJobDetailName"), Text},
        {ADMIN_KEY("WQDJobCompleteInfoJobDetailNameCode"), Number},
        {ADMIN_KEY("WQDJobCompleteInfoJobDetailNameByData"), Data},
    };
    bool present[9] = {};
    bool any = false;
    int32_t probe = kTktLibNotFoundErr;
    for (int i = 0; i < 9; ++i) {
        const Key& k = kKeys[i];
        probe = k.kind == Number ? AdminProbeSInt32(call.request, k.key)
                : k.kind == Text ? AdminProbeCString(call.request, k.key)
                                 : AdminProbeData(call.request, k.key);
        present[i] = probe == kTktLibNoErr;
        any = any || present[i];
    }
    if (!any) {
        return AdminStored(probe);
    }
    uint8_t state = 0;
    uint16_t reason = 0, nameCode = 0, detailCode = 0;
    int32_t job = 0;
    // Both names are Pascal strings: byte 0 holds the length, at most 255, and the characters
    // follow, hence 256 bytes.
    uint8_t name[256] = {}, detail[256] = {};
    // One call fetches the whole record whichever keys were asked for; present then selects what
    // is stored.
    int32_t rc = glue_hrmpGetWQDJobCompleteInfo(call.session, &state, &reason, &job, &nameCode,
                                                name, &detailCode, detail);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // With name[0] == 5, this copies name[1] to name[5]. The copy supplies the terminating NUL
    // that the C string store needs.
    std::string nameText(reinterpret_cast<const char*>(name + 1), name[0]);
    std::string detailText(reinterpret_cast<const char*>(detail + 1), detail[0]);
    TktLibTicket* out = call.response;
    int32_t last = kTktLibNoErr;
    for (int i = 0; i < 9; ++i) {
        if (!present[i]) {
            continue;
        }
        const char* key = kKeys[i].key;
        switch (i) {
        case 0:
            last = TktLibSetSInt32(out, key, state);
            break;
        case 1:
            last = TktLibSetSInt32(out, key, reason);
            break;
        case 2:
            last = TktLibSetSInt32(out, key, job);
            break;
        case 3:
            last = TktLibSetCString(out, key, nameText.c_str());
            break;
        case 4:
            last = TktLibSetSInt32(out, key, nameCode);
            break;
        case 5:
            // The data form keeps all name[0] bytes, including any after an embedded NUL, where
            // the text form stops.
            last = AdminSetData(out, key, name + 1, name[0]);
            break;
        case 6:
            last = TktLibSetCString(out, key, detailText.c_str());
            break;
        case 7:
            last = TktLibSetSInt32(out, key, detailCode);
            break;
        case 8:
            last = AdminSetData(out, key, detail + 1, detail[0]);
            break;
        }
    }
    return AdminStored(last);
}

// Group 38: the job list last fetched, without asking the printer.
int32_t AdminGetJobListNotComm(AdminGetCall& call) {
    return LocalRunJobList(call.session, call.request, call.response, false);
}

// Group 47: a document's extended medium; "DocumentHandle" triggers it,
// also when the caller named it for the medium check.
int32_t AdminGetExtendedMediumId(AdminGetCall& call) {
    int32_t document = 0;
    int32_t probe = TktLibGetSInt32(call.request, ADMIN_KEY("DocumentHandle"), &document);
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    GlueExtendedMediumId id;
    int32_t rc = glue_hrmpGetExtendedMediumID(call.session, uint32_t(document), &id);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // The value is the struct's bytes as they lie in memory, so changing the layout of
    // GlueExtendedMediumId changes what the caller receives.
    int32_t st = AdminSetData(call.response, ADMIN_KEY("ExtendedMediumID"), &id, sizeof id);
    // AdminSetData reports kTktLibMemErr when it cannot allocate the value. That leaves the key
    // unanswered and lets the remaining groups run; other results are converted as usual.
    return st == kTktLibMemErr ? kCoreNoErr : AdminStored(st);
}

// Group 50: the job list, fetched anew.
int32_t AdminGetJobList(AdminGetCall& call) {
    // The last argument is the only difference from group 38, which comes earlier in the
    // dispatcher's order and so runs before this fetch.
    return LocalRunJobList(call.session, call.request, call.response, true);
}

// Group 51: the remaining print time.
int32_t AdminGetPrintRemainTime(AdminGetCall& call) {
    const std::vector<const char*> keys = {ADMIN_KEY("PrintRemainTimePage"),
                                           ADMIN_KEY("PrintRemainTimeCurrentPageTime"),
                                           ADMIN_KEY("PrintRemainTimeJob")};
    AdminProbed p = AdminProbeNumbers(call.request, keys);
    if (!p.any()) {
        return AdminStored(p.last);
    }
    GluePrintRemainTime t;
    int32_t rc = glue_hrmpGetWQDPrintRemainTime(call.session, &t);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // The values must follow the order of keys. If only the job key was requested, present is
    // {false, false, true} and only t.job is stored.
    return AdminStorePresent(call.response, keys, p.present,
                             {t.page, int32_t(t.currentPageTime), int32_t(t.job)});
}

// Group 55: the documents of a job; needs "JobHandle" and
// "DocumentHandleList".
int32_t AdminGetDocumentList(AdminGetCall& call) {
    int32_t job = 0;
    if (TktLibGetSInt32(call.request, ADMIN_KEY("JobHandle"), &job) != kTktLibNoErr) {
        // Without a readable job handle the group counts as not requested and the dispatcher goes
        // on, whether or not the list key is there.
        return kCoreNoErr;
    }
    // The array in the request only marks that the list is wanted; its elements are not read. The
    // answer goes into the response under the same key.
    int32_t probe = AdminProbeArray(call.request, ADMIN_KEY("DocumentHandleList"));
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    AdminHandle ids;
    if (!ids) {
        return kCoreErrMemory;
    }
    int32_t count = 0;
    int32_t rc = glue_hrmpGetWQDDocumentList(call.session, uint32_t(job), ids.get(), &count);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    // Copies count values from the handle, so count must not exceed what the block holds: a count
    // of 3 takes words()[0] to words()[2]. A job with no documents gives an empty array, not an
    // error.
    std::vector<int32_t> list(ids.words(), ids.words() + count);
    TktLibArray* array = AdminNumbers(list);
    if (!array) {
        return kCoreErrMemory;
    }
    return AdminStored(AdminSetArray(call.response, ADMIN_KEY("DocumentHandleList"), array));
}
