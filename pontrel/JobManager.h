// The printer's jobs: job data blocks, cancel, the job list, the remaining
// time of the current page and the completion record of the last job.
#pragma once

#include "PrinterConnection.h"

#include <vector>

namespace pontrel {

class JobManager : public PrinterConnection {
public:
    using PrinterConnection::PrinterConnection;

    // One block on the open job connection; flag 16 marks the last block.
    int32_t executeJobSend(CLibContext* jobContext, const char* data, uint32_t* size,
                           int32_t jobSendFlag);
    // Cancels a job; a printer that refuses answers a failure.
    int32_t executeJobCancel(int32_t jobHandle);

    int32_t appendTicketAttributes(Ticket* request, int32_t item) override;
    int32_t ticketValues(Ticket* response, int32_t item, void* value) override;

    // The job list of the last item-15 answer (owned here); null when empty.
    s_jobInfo* jobInfoAndCount(int32_t* count);
    void deleteJobInfo();

private:
    int32_t ticketGetJobInfo(Ticket* response);
    int32_t ticketGetJobCompleteInfo(Ticket* response, s_jobCompleteInfo* value);

    std::vector<s_jobInfo> jobInfo_;
};

} // namespace pontrel
