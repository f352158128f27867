// Feeds arbitrary bytes to the HRMP reply check, the header check and every
// operation's reply reader, as a printer (or anyone on the network) could.

#include "DVKCore/hrmpOperations.h"

#include <cstddef>
#include <cstdint>

namespace {

// Frees whatever copy a reader handed out.
template <class T>
void freeData(T& r) {
    HRMP_FreeMemory(r.data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the expected sequence's low byte, so that both
    // matching and foreign sequences are reached.
    const uint8_t* reply = bytes + 1;
    uint64_t length = size - 1;
    uint16_t sequence = length >= 8 ? uint16_t(reply[6] << 8 | (reply[7] ^ (bytes[0] & 1))) : 1;

    uint16_t seqOut = 0, dataLength = 0;
    z_CheckHRMPHeader(reply, int64_t(length), &sequence, &seqOut, &dataLength);
    const uint8_t* data = nullptr;
    uint8_t continued = 0;
    z_getReturnPacket(reply, length, sequence, &data, &dataLength, &continued);

    HrmpEchoResult echo;
    get_Echo(reply, length, sequence, &echo);
    freeData(echo);
    HrmpGet2Result get2;
    get_Get2(reply, length, sequence, &get2);
    freeData(get2);
    HrmpSet2Result set2;
    get_Set2(reply, length, sequence, &set2);
    freeData(set2);
    HrmpGetListElementResult gle;
    get_GetListElement(reply, length, sequence, &gle);
    freeData(gle);
    HrmpListObjects2Result lo2;
    get_ListObjects2(reply, length, sequence, &lo2);
    HRMP_FreeMemory(lo2.ids);
    HrmpListExResult listEx;
    get_ListEx(reply, length, sequence, &listEx);
    freeData(listEx);
    HrmpExecuteMethodResult em;
    get_ExecuteMethod(reply, length, sequence, &em);
    freeData(em);
    HrmpJobResult job;
    get_Job(reply, length, sequence, &job);
    HrmpPromoteJobResult promote;
    get_PromoteJob(reply, length, sequence, &promote);
    HrmpExecuteFile2Result ef;
    get_ExecuteFile2(reply, length, sequence, &ef);
    HrmpFileIdsResult files;
    get_DeleteFiles(reply, length, sequence, &files);
    HRMP_FreeMemory(files.ids);
    HrmpFileIdsResult replaced;
    get_ReplaceFiles(reply, length, sequence, &replaced);
    HRMP_FreeMemory(replaced.ids);
    HrmpChangeFileBoxPasswordResult cfbp;
    get_ChangeFileBoxPassword(reply, length, sequence, &cfbp);
    HrmpReserveResult reserve;
    get_Reserve(reply, length, sequence, &reserve);
    HrmpEndpoint endpoint;
    get_Unreserve(reply, length, sequence, &endpoint);
    HrmpAcquireResourceResult acquire;
    get_AcquireResource(reply, length, sequence, &acquire);
    freeData(acquire);
    if (length >= 8) {
        int16_t record[7];
        HRMP2MacDateTime(reply, record, 1);
    }
    return 0;
}
