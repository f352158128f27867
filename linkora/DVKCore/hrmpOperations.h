// HRMP operations: for each, a request builder make_<op> that writes the
// request into the codec session's send buffer (stamping the next sequence
// number), a reply reader get_<op> that takes a received reply apart, and
// HRMP_<op> that runs both around one exchange.
//
// Builders return the request size, or 0 when the request would not fit in
// the 512-byte send buffer or an argument is missing (HRMP_<op> then gives
// 15850 and nothing is sent). Readers return the operation's status: 1, 4
// or 29 where accepted, the printer's status, 12 for a foreign sequence,
// 6 or 2 for replies they cannot use. Copies handed out in result records
// are made with HRMP_AllocMemory and freed by the caller with
// HRMP_FreeMemory. Lengths are unsigned: a reply may carry up to 65535 bytes.
#pragma once

#include "DVKCore/hrmpUtil.h"

#include <cstdint>

// Opcodes.
constexpr uint16_t kHrmpOpEcho = 1;
constexpr uint16_t kHrmpOpReserve = 2;
constexpr uint16_t kHrmpOpDelete = 11;
constexpr uint16_t kHrmpOpExecuteMethod = 29;
constexpr uint16_t kHrmpOpCancelJob = 31;
constexpr uint16_t kHrmpOpPauseJob = 32;
constexpr uint16_t kHrmpOpResumeJob = 33;
constexpr uint16_t kHrmpOpPromoteJob = 34;
constexpr uint16_t kHrmpOpAcquireResource = 49;
constexpr uint16_t kHrmpOpListEx = 56;
constexpr uint16_t kHrmpOpUnreserve = 63;
constexpr uint16_t kHrmpOpChangeFileBoxPassword = 71;
constexpr uint16_t kHrmpOpDeleteFiles = 95;
constexpr uint16_t kHrmpOpReplaceFiles = 97;
constexpr uint16_t kHrmpOpGet2 = 102;
constexpr uint16_t kHrmpOpGetListElement = 103;
constexpr uint16_t kHrmpOpSet2 = 105;
constexpr uint16_t kHrmpOpExecuteFile2 = 112;
constexpr uint16_t kHrmpOpListObjects2 = 114;

// Echo.
struct HrmpEchoRequest {
    const uint8_t* data = nullptr;
    uint16_t length = 0;
};
struct HrmpEchoResult {
    uint8_t version = 0;     // the single data byte of a version probe
    uint8_t* data = nullptr; // copy of 2 bytes or more
    uint16_t length = 0;
};

// Get2.
struct HrmpGet2Request {
    uint16_t replyLimit = 492;
    uint8_t selectorFlag = 0;
    uint8_t selectorLength = 0;
    const uint8_t* selector = nullptr;
    uint16_t objectCount = 0;
    const uint32_t* objects = nullptr;
    uint16_t attributeCount = 0;
    const uint16_t* attributes = nullptr;
};
struct HrmpGet2Result {
    uint16_t answered = 0;
    uint8_t* data = nullptr; // the answered objects' attribute data
    uint8_t* cursor = nullptr;
    uint16_t length = 0;
};

// Set2.
struct HrmpSet2Request {
    uint8_t selectorFlag = 0;
    uint8_t selectorLength = 0;
    const uint8_t* selector = nullptr;
    uint32_t object = 0;
    uint16_t attribute = 0;
    const uint8_t* value = nullptr;
    uint16_t valueLength = 0;
};
struct HrmpSet2Result {
    uint32_t object = 0;
    uint16_t attribute = 0;
    uint8_t* data = nullptr;
    uint16_t length = 0;
};

// GetListElement.
struct HrmpGetListElementRequest {
    uint16_t continuation = 0;
    uint16_t replyLimit = 492;
    uint8_t state = 1;
    uint8_t selectorFlag = 0;
    uint8_t selectorLength = 0;
    const uint8_t* selector = nullptr;
    uint32_t object = 0;
    uint16_t attribute = 0;
    uint16_t index = 0;
};
struct HrmpGetListElementResult {
    uint16_t continuation = 0;
    uint8_t state = 0;
    uint32_t object = 0;
    uint16_t words[4] = {};
    uint8_t* data = nullptr;
    uint8_t* cursor = nullptr;
    uint16_t length = 0;
};

// ListObjects2.
struct HrmpListObjects2Request {
    uint16_t continuation = 0;
    uint16_t replyLimit = 492;
    uint8_t state = 1;
    uint16_t objectClass = 0;
    uint8_t kind = 0;
    uint32_t argument1 = 0;
    uint32_t argument2 = 0;
    uint16_t index = 0;
};
struct HrmpListObjects2Result {
    uint16_t continuation = 0;
    uint8_t state = 0;
    uint16_t word1 = 0;
    uint8_t byte1 = 0;
    uint32_t word2 = 0;
    uint16_t word3 = 0;
    uint16_t word4 = 0;
    uint16_t count = 0;
    uint32_t* ids = nullptr; // host order; made when count is non-zero
};

// ListEx.
struct HrmpListExRequest {
    uint16_t continuation = 0;
    uint16_t replyLimit = 512;
    uint8_t state = 1;
    uint32_t object = 0;
    uint16_t keyType = 4;
    uint32_t key = 0; // written in the width of its type
    uint16_t index = 0;
};
struct HrmpListExResult {
    uint16_t continuation = 0;
    uint8_t state = 0;
    uint32_t object = 0;
    uint16_t keyType = 0;
    uint32_t key = 0;
    uint16_t words[4] = {};
    uint8_t* data = nullptr;
    uint8_t* cursor = nullptr;
    uint16_t length = 0;
};

// ExecuteMethod.
struct HrmpExecuteMethodRequest {
    uint32_t object = 0;
    uint16_t method = 0;
    const uint8_t* parameters = nullptr;
    uint16_t parameterLength = 0;
};
struct HrmpExecuteMethodResult {
    uint32_t object = 0;
    uint16_t method = 0;
    uint8_t* data = nullptr;
    uint16_t length = 0;
};

// CancelJob, PauseJob, ResumeJob and Delete: one word out, one word back.
struct HrmpJobRequest {
    uint32_t id = 0;
};
struct HrmpJobResult {
    uint32_t value = 0;
};

// PromoteJob.
struct HrmpPromoteJobRequest {
    uint32_t id = 0;
    uint32_t second = 0;
};
struct HrmpPromoteJobResult {
    uint32_t words[2] = {};
};

// ExecuteFile2.
struct HrmpFileAttribute {
    uint16_t id = 0;
    uint16_t length = 0;
    const uint8_t* value = nullptr;
};
struct HrmpFileEntry {
    uint32_t object = 0;
    uint16_t attributeCount = 0;
    const HrmpFileAttribute* attributes = nullptr;
};
struct HrmpExecuteFile2Request {
    uint32_t file = 0;
    uint8_t operation = 1;
    uint16_t entryCount = 0;
    const HrmpFileEntry* entries = nullptr;
};
struct HrmpExecuteFile2Result {
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint8_t byte1 = 0;
};

// DeleteFiles and ReplaceFiles.
struct HrmpDeleteFilesRequest {
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    uint32_t fileBox = 0; // the password word
};
struct HrmpReplaceFilesRequest {
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    uint32_t words[3] = {};
};
struct HrmpFileIdsResult {
    uint32_t word = 0;  // ReplaceFiles only
    uint16_t word2 = 0; // ReplaceFiles only
    uint16_t count = 0;
    uint32_t* ids = nullptr; // host order
    uint32_t* cursor = nullptr;
    uint32_t byteLength = 0;
};

// ChangeFileBoxPassword.
struct HrmpChangeFileBoxPasswordRequest {
    uint32_t words[4] = {};
    uint8_t byte1 = 0;
};
struct HrmpChangeFileBoxPasswordResult {
    uint32_t word = 0;
    uint8_t byte1 = 0;
};

// Endpoint of a data channel, as Reserve gives it and Unreserve takes it.
struct HrmpEndpoint {
    uint16_t type = 0;
    uint8_t addressLength = 0;
    uint8_t address[24] = {}; // the address bytes by type
};
constexpr uint16_t kHrmpAddressIPv4 = 1;
constexpr uint16_t kHrmpAddressIPv6 = 19;
// The address type of a bind's endpoint family (2 -> 1, 3 -> 4, 20 -> 19).
uint16_t hrmpAddressTypeForFamily(uint16_t family);
// The address bytes a type carries; false for a type without a layout
// that is not one of the known bare types.
bool hrmpAddressLayout(uint16_t type, uint8_t* length);

struct HrmpReserveRequest {
    uint16_t resourceClass = 2012;
    uint32_t object = 501;
    uint16_t addressType = kHrmpAddressIPv4;
};
struct HrmpReserveResult {
    uint16_t word1 = 0;
    uint32_t word2 = 0;
    HrmpEndpoint endpoint;
};

struct HrmpAcquireResourceResult {
    uint32_t word = 0;
    uint8_t* data = nullptr;
    uint32_t length = 0;
};

// Builders.
uint32_t make_Echo(HrmpSession* s, const uint32_t* callerWords, const HrmpEchoRequest* r);
uint32_t make_Get2(HrmpSession* s, const uint32_t* callerWords, const HrmpGet2Request* r);
uint32_t make_Set2(HrmpSession* s, const uint32_t* callerWords, const HrmpSet2Request* r);
uint32_t make_GetListElement(HrmpSession* s, const uint32_t* callerWords,
                             const HrmpGetListElementRequest* r);
uint32_t make_ListObjects2(HrmpSession* s, const uint32_t* callerWords,
                           const HrmpListObjects2Request* r);
uint32_t make_ListEx(HrmpSession* s, const uint32_t* callerWords, const HrmpListExRequest* r);
uint32_t make_ExecuteMethod(HrmpSession* s, const uint32_t* callerWords,
                            const HrmpExecuteMethodRequest* r);
uint32_t make_Job(HrmpSession* s, uint16_t opcode, const uint32_t* callerWords,
                  const HrmpJobRequest* r);
uint32_t make_PromoteJob(HrmpSession* s, const uint32_t* callerWords,
                         const HrmpPromoteJobRequest* r);
uint32_t make_ExecuteFile2(HrmpSession* s, const uint32_t* callerWords,
                           const HrmpExecuteFile2Request* r);
uint32_t make_DeleteFiles(HrmpSession* s, const uint32_t* callerWords,
                          const HrmpDeleteFilesRequest* r);
uint32_t make_ReplaceFiles(HrmpSession* s, const uint32_t* callerWords,
                           const HrmpReplaceFilesRequest* r);
uint32_t make_ChangeFileBoxPassword(HrmpSession* s, const uint32_t* callerWords,
                                    const HrmpChangeFileBoxPasswordRequest* r);
uint32_t make_Reserve(HrmpSession* s, const uint32_t* callerWords, const HrmpReserveRequest* r);
uint32_t make_Unreserve(HrmpSession* s, const uint32_t* callerWords, const HrmpEndpoint* r);
uint32_t make_AcquireResource(HrmpSession* s, const uint32_t* callerWords, uint32_t resourceId);

// Readers, over a received reply of `length` bytes.
int32_t get_Echo(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpEchoResult* out);
int32_t get_Get2(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpGet2Result* out);
int32_t get_Set2(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpSet2Result* out);
int32_t get_GetListElement(const uint8_t* reply, uint64_t length, uint16_t sequence,
                           HrmpGetListElementResult* out);
int32_t get_ListObjects2(const uint8_t* reply, uint64_t length, uint16_t sequence,
                         HrmpListObjects2Result* out);
int32_t get_ListEx(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpListExResult* out);
int32_t get_ExecuteMethod(const uint8_t* reply, uint64_t length, uint16_t sequence,
                          HrmpExecuteMethodResult* out);
int32_t get_Job(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpJobResult* out);
int32_t get_PromoteJob(const uint8_t* reply, uint64_t length, uint16_t sequence,
                       HrmpPromoteJobResult* out);
int32_t get_ExecuteFile2(const uint8_t* reply, uint64_t length, uint16_t sequence,
                         HrmpExecuteFile2Result* out);
int32_t get_DeleteFiles(const uint8_t* reply, uint64_t length, uint16_t sequence,
                        HrmpFileIdsResult* out);
int32_t get_ReplaceFiles(const uint8_t* reply, uint64_t length, uint16_t sequence,
                         HrmpFileIdsResult* out);
int32_t get_ChangeFileBoxPassword(const uint8_t* reply, uint64_t length, uint16_t sequence,
                                  HrmpChangeFileBoxPasswordResult* out);
int32_t get_Reserve(const uint8_t* reply, uint64_t length, uint16_t sequence,
                    HrmpReserveResult* out);
int32_t get_Unreserve(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpEndpoint* out);
int32_t get_AcquireResource(const uint8_t* reply, uint64_t length, uint16_t sequence,
                            HrmpAcquireResourceResult* out);

// Entry points: build, exchange on channel 1, read.
int32_t HRMP_Echo(HrmpSession* s, const uint32_t* callerWords, const HrmpEchoRequest* r,
                  HrmpEchoResult* out);
int32_t HRMP_Get2(HrmpSession* s, const uint32_t* callerWords, const HrmpGet2Request* r,
                  HrmpGet2Result* out);
int32_t HRMP_Set2(HrmpSession* s, const uint32_t* callerWords, const HrmpSet2Request* r,
                  HrmpSet2Result* out);
int32_t HRMP_GetListElement(HrmpSession* s, const uint32_t* callerWords,
                            const HrmpGetListElementRequest* r, HrmpGetListElementResult* out);
int32_t HRMP_ListObjects2(HrmpSession* s, const uint32_t* callerWords,
                          const HrmpListObjects2Request* r, HrmpListObjects2Result* out);
int32_t HRMP_ListEx(HrmpSession* s, const uint32_t* callerWords, const HrmpListExRequest* r,
                    HrmpListExResult* out);
int32_t HRMP_ExecuteMethod(HrmpSession* s, const uint32_t* callerWords,
                           const HrmpExecuteMethodRequest* r, HrmpExecuteMethodResult* out);
int32_t HRMP_CancelJob(HrmpSession* s, const uint32_t* callerWords, const HrmpJobRequest* r,
                       HrmpJobResult* out);
int32_t HRMP_PauseJob(HrmpSession* s, const uint32_t* callerWords, const HrmpJobRequest* r,
                      HrmpJobResult* out);
int32_t HRMP_ResumeJob(HrmpSession* s, const uint32_t* callerWords, const HrmpJobRequest* r,
                       HrmpJobResult* out);
int32_t HRMP_Delete(HrmpSession* s, const uint32_t* callerWords, const HrmpJobRequest* r,
                    HrmpJobResult* out);
int32_t HRMP_PromoteJob(HrmpSession* s, const uint32_t* callerWords, const HrmpPromoteJobRequest* r,
                        HrmpPromoteJobResult* out);
int32_t HRMP_ExecuteFile2(HrmpSession* s, const uint32_t* callerWords,
                          const HrmpExecuteFile2Request* r, HrmpExecuteFile2Result* out);
int32_t HRMP_DeleteFiles(HrmpSession* s, const uint32_t* callerWords,
                         const HrmpDeleteFilesRequest* r, HrmpFileIdsResult* out);
int32_t HRMP_ReplaceFiles(HrmpSession* s, const uint32_t* callerWords,
                          const HrmpReplaceFilesRequest* r, HrmpFileIdsResult* out);
int32_t HRMP_ChangeFileBoxPassword(HrmpSession* s, const uint32_t* callerWords,
                                   const HrmpChangeFileBoxPasswordRequest* r,
                                   HrmpChangeFileBoxPasswordResult* out);
int32_t HRMP_Reserve(HrmpSession* s, const uint32_t* callerWords, const HrmpReserveRequest* r,
                     HrmpReserveResult* out);
int32_t HRMP_Unreserve(HrmpSession* s, const uint32_t* callerWords, const HrmpEndpoint* r,
                       HrmpEndpoint* out);
// Reads one part of a binary resource on a data session (channel 2): with
// a non-zero *resourceId the request is sent, with 0 the next packet of the
// same reply is read against *sequence. 29 when more parts follow.
int32_t HRMP_AcquireResource(HrmpSession* s, const uint32_t* callerWords,
                             const uint32_t* resourceId, HrmpAcquireResourceResult* out,
                             uint16_t* sequence);
