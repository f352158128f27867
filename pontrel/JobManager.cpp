// Job requests, the job list decoding and the job data hand-over.

#include "JobManager.h"

#include "text_encoding.h"
#include "ticket_keys.h"

#include <cstring>
#include <new>

namespace pontrel {

namespace {
// Moves job data and job records between the printer's tickets and plain structures. For a query,
// appendTicketAttributes names the keys of an item in the request and ticketValues later decodes
// the same item from the answer, so the two switches must stay in step. The job list is kept in
// jobInfo_, which jobInfoAndCount exposes without copying; the other items are written straight to
// the caller's memory. Job names arrive as raw bytes with a separate code and are converted only
// after both have been read.
constexpr const char* kJobList = PWL_KEY("JobList");
// Bytes reserved for each name, both in the flat read buffers and in the copy to s_jobInfo. The
// name fields must hold at least this many bytes, or the memcpy calls in ticketGetJobInfo overrun
// them.
constexpr uint32_t kJobNameSlot = 513;
// An array type is the array base plus the element type, so the request states both in one number.
constexpr uint32_t kNumberArray = kDVKTypeArray + kDVKTypeSInt32;
constexpr uint32_t kDataArray = kDVKTypeArray + kDVKTypeData;
} // namespace

int32_t JobManager::executeJobSend(CLibContext* jobContext, const char* data, uint32_t* size,
                                   int32_t jobSendFlag) {
    DVKController* dvk = printer_.dvk;
    if (!dvk || !data || !size) {
        return kPrinterResultBadArgument;
    }
    // Only the exact value kJobSendFlagLast becomes 1; with 16 as that value, 16 gives 1 while 0
    // or 17 gives 0. A null job context is turned away by the controller's own check.
    return dvk->executeJobSend(jobContext, data, jobSendFlag == kJobSendFlagLast ? 1 : 0, size);
}

int32_t JobManager::executeJobCancel(int32_t jobHandle) {
    // The outcome is read from the printer's response by controlResult, so a delivered request
    // alone does not count as a cancelled job.
    return controlTransaction(PWL_KEY("CancelJob"), jobHandle,
                              [this](Ticket* response) { return controlResult(response); });
}

int32_t JobManager::appendTicketAttributes(Ticket* request, int32_t item) {
    switch (item) {
    case kItemJobList: {
        // The keys are requested in groups because one requestKeys call carries a single type.
        // Each group is added only while rc is success, so the first failure is the code returned
        // and nothing more is added after it.
        int32_t rc = requestKeys(request, {PWL_KEY("JobHandleCount")}, kDVKTypeSInt32, kJobList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request,
                             {PWL_KEY("JobHandle"), PWL_KEY("JobStatus"), PWL_KEY("JobReason")},
                             kNumberArray, kJobList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("JobNameByData")}, kDataArray, kJobList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("JobNameCode")}, kNumberArray, kJobList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("JobDetailNameByData")}, kDataArray, kJobList);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("JobDetailNameCode")}, kNumberArray, kJobList);
        return rc;
    }
    case kItemRemainTime:
        return requestKeys(request, {PWL_KEY("PrintRemainTimeCurrentPageTime")}, kDVKTypeSInt32);
    case kItemJobCompleteInfo: {
        int32_t rc = requestKeys(request,
                                 {PWL_KEY("WQDJobCompleteInfoState"),
                                  PWL_KEY("WQDJobCompleteInfoDetailedReason"),
                                  PWL_KEY("WQDJobCompleteInfoJobNameCode")},
                                 kDVKTypeSInt32);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("WQDJobCompleteInfoJobNameByData")}, kDVKTypeData);
        if (rc == kPrinterResultSuccess)
            rc = requestKeys(request, {PWL_KEY("WQDJobCompleteInfoJobHandle")}, kDVKTypeSInt32);
        return rc;
    }
    default:
        // An item without keys here is not an error: the request stays as it is, and ticketValues
        // likewise leaves value untouched.
        return kPrinterResultSuccess;
    }
}

int32_t JobManager::ticketValues(Ticket* response, int32_t item, void* value) {
    switch (item) {
    case kItemJobList:
        // The value pointer is not used for the list; callers fetch the result through
        // jobInfoAndCount afterwards.
        return ticketGetJobInfo(response);
    case kItemRemainTime:
        return ticketGetAnySInt32(response, PWL_KEY("PrintRemainTimeCurrentPageTime"),
                                  static_cast<int32_t*>(value));
    case kItemJobCompleteInfo:
        return ticketGetJobCompleteInfo(response, static_cast<s_jobCompleteInfo*>(value));
    default:
        return kPrinterResultSuccess;
    }
}

s_jobInfo* JobManager::jobInfoAndCount(int32_t* count) {
    // The pointer returned below goes into jobInfo_ itself. It ends with the next job list read or
    // deleteJobInfo, so callers must copy what they want to keep.
    if (count) {
        *count = int32_t(jobInfo_.size());
    }
    return jobInfo_.empty() ? nullptr : jobInfo_.data();
}

void JobManager::deleteJobInfo() {
    jobInfo_.clear();
    // clear alone would keep the capacity; the shrink asks the vector to give the memory back as
    // well.
    jobInfo_.shrink_to_fit();
}

int32_t JobManager::ticketGetJobInfo(Ticket* response) {
    // The old list goes first, so a failed read leaves an empty list rather than the jobs of an
    // earlier answer.
    deleteJobInfo();
    int32_t count = 0;
    int32_t rc = dvk_->sint32Value(response, PWL_KEY("JobHandleCount"), kJobList, &count);
    // A count of zero or less returns success with an empty list. Stopping here also keeps the
    // conversion to size_t from seeing a negative number and the writes to nameLen[0] from
    // touching an empty vector.
    if (rc != kPrinterResultSuccess || count <= 0) {
        return rc;
    }
    const size_t n = size_t(count);
    std::vector<int32_t> handle(n), status(n), reason(n), nameCode(n), detailCode(n);
    std::vector<uint8_t> names, details;
    std::vector<uint32_t> nameLen(n), detailLen(n);
    try {
        // One flat buffer holds all names in slots of equal length: three jobs take 3 * 513 = 1539
        // bytes, and the name of job 2 starts at byte 1026.
        names.assign(n * kJobNameSlot, 0);
        details.assign(n * kJobNameSlot, 0);
    } catch (const std::bad_alloc&) {
        return kPrinterResultNoMemory;
    }
    // On entry the first count tells dataValues the slot length; on return the same array holds
    // the byte length of each name. Both arrays need this before their read.
    nameLen[0] = kJobNameSlot;
    detailLen[0] = kJobNameSlot;
    rc = dvk_->sint32Values(response, PWL_KEY("JobHandle"), kJobList, handle.data(), n);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Values(response, PWL_KEY("JobStatus"), kJobList, status.data(), n);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Values(response, PWL_KEY("JobReason"), kJobList, reason.data(), n);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->dataValues(response, PWL_KEY("JobNameByData"), kJobList, names.data(),
                              nameLen.data(), n);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Values(response, PWL_KEY("JobNameCode"), kJobList, nameCode.data(), n);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->dataValues(response, PWL_KEY("JobDetailNameByData"), kJobList, details.data(),
                              detailLen.data(), n);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Values(response, PWL_KEY("JobDetailNameCode"), kJobList, detailCode.data(),
                                n);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    try {
        // The list is built only once every array has been read, so callers never see records with
        // some columns missing.
        jobInfo_.assign(n, s_jobInfo{});
    } catch (const std::bad_alloc&) {
        return kPrinterResultNoMemory;
    }
    for (size_t i = 0; i < n; ++i) {
        s_jobInfo& job = jobInfo_[i];
        job.jobHandle = handle[i];
        job.jobStatus = status[i];
        job.jobReason = reason[i];
        job.jobNameCode = nameCode[i];
        std::memcpy(job.jobName, &names[i * kJobNameSlot], kJobNameSlot);
        // Converts in place, given the received length, the room in the field and the job's own
        // name code. The copy must come first, since the conversion works on the record and not on
        // the slot.
        changeEncoding(job.jobName, int32_t(nameLen[i]), int32_t(kJobNameSlot), nameCode[i]);
        job.jobDetailNameCode = detailCode[i];
        std::memcpy(job.jobDetailName, &details[i * kJobNameSlot], kJobNameSlot);
        changeEncoding(job.jobDetailName, int32_t(detailLen[i]), int32_t(kJobNameSlot),
                       detailCode[i]);
    }
    return kPrinterResultSuccess;
}

int32_t JobManager::ticketGetJobCompleteInfo(Ticket* response, s_jobCompleteInfo* value) {
    if (!value) {
        return kPrinterResultBadArgument;
    }
    int32_t charset = 0;
    int32_t rc =
        dvk_->sint32Value(response, PWL_KEY("WQDJobCompleteInfoState"), nullptr, &value->state);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Value(response, PWL_KEY("WQDJobCompleteInfoDetailedReason"), nullptr,
                               &value->detailedReason);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->sint32Value(response, PWL_KEY("WQDJobCompleteInfoJobNameCode"), nullptr,
                               &charset);
    // Goes in as the capacity of jobName and comes back as the number of bytes received, which
    // changeEncoding needs below.
    int32_t size = int32_t(sizeof value->jobName);
    if (rc == kPrinterResultSuccess)
        rc = dvk_->dataValue(response, PWL_KEY("WQDJobCompleteInfoJobNameByData"), nullptr,
                             reinterpret_cast<uint8_t*>(value->jobName), &size);
    if (rc != kPrinterResultSuccess) {
        return rc;
    }
    changeEncoding(value->jobName, size, int32_t(sizeof value->jobName), charset);
    // The handle is read last and its result is the result of the whole call. After a failure at
    // any step the fields read before it are already written, so the record counts only on
    // success.
    return dvk_->sint32Value(response, PWL_KEY("WQDJobCompleteInfoJobHandle"), nullptr,
                             &value->jobHandle);
}

} // namespace pontrel
