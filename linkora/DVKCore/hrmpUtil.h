// The HRMP codec core: memory handles, the codec session a bind opens on a
// transport channel, the request/reply exchange with its sequence check and
// time budget, the reply and header checks, the packed date and the
// length-prefixed (Pascal) string helpers.
//
// The codec keeps no global state and takes no locks; a codec session
// belongs to one thread at a time.
#pragma once

#include "hrmpproto/hrmpHeader.h"
#include "tavowrapper/tavowrapper.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Codec error codes (besides transport errors and protocol statuses).
constexpr int32_t kHrmpErrBadParam = 15850;
constexpr int32_t kHrmpErrNoMemory = 15851;

// Protocol statuses.
constexpr int16_t kHrmpStatusOK = 1;
constexpr int16_t kHrmpStatusBadData = 2;        // made by a reply reader
constexpr int16_t kHrmpStatusMore = 4;           // success, more to come
constexpr int16_t kHrmpStatusNoStatus = 6;       // made by the codec: no status field
constexpr int16_t kHrmpStatusUnknownFamily = 19; // bind with an unknown endpoint family
constexpr int16_t kHrmpStatusMismatch = 12;      // made by the codec: foreign sequence
constexpr int16_t kHrmpStatusContinue = 29;      // continue with the next part

// Bind modes.
constexpr uint16_t kHrmpBindManagement = 2; // transport mode 1 (datagram)
constexpr uint16_t kHrmpBindData = 3;       // transport mode 2 (stream)

// Endpoint families of the bind.
constexpr uint16_t kHrmpFamilyNet = 2;
constexpr uint16_t kHrmpFamilyNet6 = 20;
constexpr uint16_t kHrmpFamilyUsb = 15;

constexpr uint32_t kHrmpSendBufferSize = 512;

// Budget and per-call transport time-outs of an exchange, in centiseconds.
// The defaults are the protocol's; tests shorten them.
struct HrmpTiming {
    int64_t budgetCs = 1000;   // spent once this much has passed
    int64_t ioTimeoutCs = 300; // each transport read and write
    int64_t openTimeoutCs = 1000;
};

// A zero-filled block and its size.
struct Pwl_Mem_HandleRec {
    uint8_t* block = nullptr;
    uint64_t size = 0;
};
using Pwl_Mem_Handle = Pwl_Mem_HandleRec*;

// What the protocol session fills before a bind.
struct HrmpBindRequest {
    const char* transportUri = nullptr;
    TavoObject* transport = nullptr;     // management channel
    TavoObject* dataTransport = nullptr; // data session's channel
    void* protocolSession = nullptr;     // back pointer, copied into the codec session
    uint16_t bindMode = kHrmpBindManagement;
    uint16_t endpointFamily = kHrmpFamilyNet;
};

// One per bind; owned by the protocol session that bound it.
struct HrmpSession {
    const char* transportUri = nullptr;
    TavoObject* transport = nullptr;
    void* protocolSession = nullptr;
    bool channel1Open = false;
    bool channel2Open = false;
    Pwl_Mem_Handle sendBuffer = nullptr;
    uint32_t sendSize = 0;
    Pwl_Mem_Handle receiveBuffer = nullptr;
    uint32_t receiveSize = 0;    // the receive buffer's size at bind
    uint64_t receivedLength = 0; // bytes of the last reply in the receive buffer
    uint16_t sequence = 1;       // next sequence number
    uint16_t lastSequence = 0;   // the sequence the last request carried
    HrmpTiming timing;
};

// Memory handles.
Pwl_Mem_Handle Pwl_Mem_NewHandle(uint64_t size);
Pwl_Mem_Handle Pwl_Mem_NewHandleClear(uint64_t size);
int32_t Pwl_Mem_SetHandleSize(Pwl_Mem_Handle handle, uint64_t size);
int32_t Pwl_Mem_GetHandleSize(Pwl_Mem_Handle handle, uint32_t* size);
void Pwl_Mem_DisposeHandle(Pwl_Mem_Handle handle);
// A zero-filled block of `size` bytes in *out: 1, or 15851 without memory.
int32_t HRMP_AllocMemory(uint16_t size, void** out);
// Frees a block of HRMP_AllocMemory; null accepted.
void HRMP_FreeMemory(void* pointer);

// 1 when the low 16 bits of `value` are a protocol status (1..11, 13..33).
int32_t checkHRMPError(int32_t value);

// Binds a codec session on the request's transport: 1 with *out set, or an
// error (15850, 15851, 19, -1, a transport error) with *out null.
int32_t HRMP_Bind(const HrmpBindRequest* request, const uint16_t* endpointFamily, void* reserved,
                  HrmpSession** out, const HrmpTiming* timing = nullptr);
// Closes the open channels and frees the session: 1 or the first close error.
int32_t HRMP_Unbind(HrmpSession* session);
// The receive size recorded at bind (0 for null).
uint32_t RecievePacketSize(const HrmpSession* session);

// Stamps the session's next sequence number (0 stamped as 1) and advances it.
uint16_t hrmpNextSequence(HrmpSession* session);

// One request/reply exchange within the budget; 0, 4156, 4131, another
// transport or handle error, or -1 for a null argument.
int32_t z_GetStatus(TavoObject* transport, uint32_t channel, Pwl_Mem_Handle request,
                    int64_t requestLength, Pwl_Mem_Handle receive, uint64_t* receivedLength,
                    uint64_t* receiveSize, uint16_t* sequenceOut,
                    const HrmpTiming* timing = nullptr);
// Reads the next packet with `expectedSequence` (no request is sent).
int32_t z_ReadPacket(TavoObject* transport, uint32_t channel, uint16_t expectedSequence,
                     Pwl_Mem_Handle receive, uint64_t* receivedLength, uint64_t* receiveSize,
                     const HrmpTiming* timing = nullptr);
// The exchange on channel 1 with the session's buffers; *length in: the
// request length (ignored, `requestLength` is used), out: received length.
int32_t z_PAPStatus(HrmpSession* session, uint32_t requestLength, uint32_t* receivedLength);

// The reply check of a received packet: the status (1, 4, 29, 12, 6 or the
// printer's). The data are handed out only for 1, 4 and 29; a data length
// beyond `replyLength` gives 2.
int32_t z_getReturnPacket(const uint8_t* reply, uint64_t replyLength, uint16_t expectedSequence,
                          const uint8_t** data, uint16_t* dataLength, uint8_t* continued);
// The header check: 1 valid, 0 invalid (null, short, wrong magic, or a
// sequence other than the expected one when given).
int32_t z_CheckHRMPHeader(const uint8_t* bytes, int64_t length, const uint16_t* expectedSequence,
                          uint16_t* sequenceOut, uint16_t* dataLengthOut);

// Dates: the packed date's seven fields (year, month, day, hour, minute,
// second, weekday 1..7).
const uint8_t* HRMP2MacDateTime(const uint8_t* packed, int16_t record[7], uint8_t toLocal);
// Converts the record in place from universal to local time; a record
// outside the calendar (month 0 or 13, day 0) is left unchanged.
void L_GMT2Local(int16_t record[7]);

// Pascal strings: one length byte, then that many bytes.
int32_t PWL_Utl_PLstrcmp(const uint8_t* a, const uint8_t* b);
uint8_t* PWL_Utl_PLstrcpy(uint8_t* destination, const uint8_t* source);
uint32_t PWL_Utl_copyString(const uint8_t* source, uint8_t* destination);
uint8_t* PWL_Utl_PLstrcat(uint8_t* destination, const uint8_t* source);
uint32_t PWL_Utl_catString(const uint8_t* source, uint8_t* destination);
uint8_t* PWL_Utl_c2pstr(char* buffer);
void PWL_Utl_NumToString(int64_t number, uint8_t buffer[11]);
const uint8_t* CopyString8(const uint8_t* source, uint8_t* destination, uint8_t limit);

// The one reading and writing of Pascal strings every layer above shares.
// The characters of a Pascal string; none for null.
std::string_view PascalChars(const uint8_t* pascal);
// The characters before the first NUL, as a C string holds them.
std::string_view CTextChars(const uint8_t* bytes, size_t length);
// A Pascal string's characters as a C string holds them.
std::string_view PascalCText(const uint8_t* pascal);
// Writes `chars` as a Pascal string into `out` (256 bytes), cut to 255.
void WritePascal(uint8_t* out, std::string_view chars);
// Reads the Pascal string at `at` of `size` received bytes into `out`
// (length byte and characters), cut to `limit` and to what arrived; a null
// `out` only measures. Answers the offset just past the string as sent, or
// `size` (with `out` empty) when `at` is at or past the end.
size_t ReadPascal(const uint8_t* bytes, size_t size, size_t at, uint8_t* out, size_t limit);

// What a character-set text value without its string (only the u16
// character set arrived) leaves in the field.
enum class AbsentText { Empty, Unchanged };
// A received value of a u16 character set and a Pascal string: the set
// into `charset`, the string into `field` cut to `limit` and to `length`.
// Nothing is taken from a value shorter than the character set.
void ReadCharsetText(const uint8_t* value, size_t length, uint32_t* charset, uint8_t* field,
                     size_t limit, AbsentText absent);
