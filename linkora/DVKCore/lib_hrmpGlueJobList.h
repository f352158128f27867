// Job lists: the printer's jobs fetched over the protocol session and kept
// as a chain of job attribute records in the session, and the answers of the
// nested "JobList" / "JobListNotComm" tickets made from that chain.
#pragma once

#include "DVKCore/lib_hrmpGlue.h"
#include "DVKTicketLibrary/TktLib.h"

#include <cstdint>

// The most values kept of the 2018 and 2027 lists (a longer list is left
// empty).
constexpr uint16_t kJobValueListMax = 15;
// All twelve job attributes of a fetch.
constexpr uint16_t kJobAttrSelectAll = 4095;

// The attribute numbers of `mask` (bit order 4, 6, 283, 275, 277, 2006, 9,
// 280, 2018, 2027, 2007, 279) in the request order, support-gated; at most
// 12 into `out`.
int32_t z_SetJobAttrList(GlueSession* s, uint16_t mask, uint16_t out[12], uint16_t* count);
// Parses `objectCount` answered objects of a Get2 reply of `length` bytes
// into records appended to *head. Every read is bounded by the reply and
// by each attribute's length; a reply that does not hold what it declares
// gives 2 and frees the chain.
int32_t get_JobAttrList_FromGet2(const uint8_t* reply, uint64_t length, uint16_t objectCount,
                                 GlueJobAttr** head);
// Fetches the job list into the session's chain (replacing it).
int32_t z_GetJobAttrList(GlueSession* s);
// Copies the chain's non-zero handles into `out` (capacity `bufferBytes`).
int32_t get_ObjectHandleListFromBuf(const GlueJobAttr* head, uint32_t* out, uint16_t* count,
                                    uint64_t bufferBytes);
// The first record with `handle`, or null.
GlueJobAttr* search_JobAttrDataFromBuf(GlueJobAttr* head, uint32_t handle);

// Fetches the job list anew and copies its handles.
int32_t glue_hrmpGetJobListToBuf(GlueSession* s, uint32_t* handles, uint64_t* bufferBytes,
                                 uint16_t* count);
// Copies the handles of the chain already held, without a request.
int32_t glue_hrmpGetJobListToBuf_NotComm(GlueSession* s, uint32_t* handles, uint64_t* bufferBytes,
                                         uint16_t* count);
// The fields of one job's record; each output may be null.
int32_t glue_hrmpGetJobAttrFromBuf(GlueSession* s, uint32_t jobHandle, uint8_t name[33],
                                   uint32_t* nameCharset, uint8_t detailName[256],
                                   uint32_t* detailNameCharset, uint8_t owner[33],
                                   uint32_t* ownerCharset, uint8_t* status, uint8_t* reason,
                                   uint8_t* third, uint32_t* detailCode, uint32_t* impressions,
                                   uint32_t* completedImpressions, uint32_t* dataSize,
                                   int16_t time[7], uint8_t clientJobNumber[33],
                                   uint8_t clientJobId[64]);
// Frees the session's job, binder and document lists.
int32_t glue_hrmpDisposeJobListBuf(GlueSession* s);

// Which keys one nested job-list ticket asks for.
struct JobListKeySet {
    bool handleCount = false;
    bool handle = false;
    bool name = false;
    bool nameByData = false;
    bool nameCode = false;
    bool detailName = false;
    bool detailNameByData = false;
    bool detailNameCode = false;
    bool owner = false;
    bool ownerByData = false;
    bool ownerCode = false;
    bool status = false;
    bool reason = false;
    bool impressionCount = false;
    bool completeImpressionCount = false;
    bool dataSize = false;
    bool time = false;
    bool timeData = false;
    bool numberOnClient = false;
    bool clientJobIdData = false;
    bool empty() const;
};
struct JobListBinderSet {
    bool handle = false;
    bool copy = false;
    bool output = false;
};
struct JobListDocumentSet {
    bool handle = false;
    bool copy = false;
};

// Reads the keys the nested ticket `nestedName` of the request asks for; a
// core error code (an absent nested ticket or key gives 0).
int32_t LocalGetJobListAttrFromTicket(TktLibTicket* request, const char* nestedName,
                                      JobListKeySet* keys, JobListBinderSet* binders,
                                      JobListDocumentSet* documents);
// Answers the asked keys for `count` jobs into the nested ticket and puts it
// into the response; a core error code.
int32_t LocalSetJobListAttrToTicket(GlueSession* s, TktLibTicket* request, TktLibTicket* response,
                                    const char* nestedName, const JobListKeySet& keys,
                                    const JobListBinderSet& binders,
                                    const JobListDocumentSet& documents, const uint32_t* handles,
                                    uint16_t count);
// Runs one nested job-list name of a get request ("JobList" fetches anew,
// "JobListNotComm" answers from the chain held); a core error code.
int32_t LocalRunJobList(GlueSession* s, TktLibTicket* request, TktLibTicket* response, bool fetch);
