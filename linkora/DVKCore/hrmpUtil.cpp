// The HRMP codec core. See hrmpUtil.h for the contract of each function.

#include "DVKCore/hrmpUtil.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

const HrmpTiming kDefaultTiming{};

// The datagram channel carries one packet per datagram; on it the codec
// releases each datagram's remainder so padding never reads as a header.
constexpr uint32_t kChannelDatagram = 1;

// Receive size of a bind by endpoint family and bind mode; 0 for an
// unknown family.
uint32_t receiveSizeFor(uint16_t family, uint16_t bindMode) {
    switch (family) {
    case 1:
    case 2:
    case 6:
    case 15:
    case 19:
    case 20:
        return bindMode == kHrmpBindData ? 65535 : 4096;
    case 7:
    case 16:
    case 17:
        return bindMode == kHrmpBindData ? 65535 : 512;
    default:
        return 0;
    }
}

// Centiseconds since `start`.
int64_t elapsedCs(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() / 10;
}

// What one step of reading a packet came to.
enum class ReadOutcome { Done, Short, Error };

// Reads exactly `length` bytes with reads of the I/O time-out. On the
// datagram channel a read of 0 bytes means the datagram ended early.
ReadOutcome readExactly(TavoObject* transport, uint32_t channel, uint8_t* buffer, uint64_t length,
                        const HrmpTiming& timing, int32_t* error) {
    uint64_t got = 0;
    while (got < length) {
        uint64_t n = length - got;
        int32_t rc = tavoRead(transport, channel, buffer + got, &n, timing.ioTimeoutCs);
        if (rc != 0) {
            *error = rc;
            return ReadOutcome::Error;
        }
        if (n == 0) {
            if (channel == kChannelDatagram) {
                return ReadOutcome::Short;
            }
            // A stream that reports success without bytes would otherwise
            // be asked again without end; count it as a time-out.
            *error = kTavoErrTimeout;
            return ReadOutcome::Error;
        }
        got += n;
    }
    return ReadOutcome::Done;
}

// Releases the rest of the current datagram (a no-op on other channels).
void releaseDatagram(TavoObject* transport, uint32_t channel) {
    if (channel == kChannelDatagram) {
        uint8_t none = 0;
        uint64_t zero = 0;
        tavoRead(transport, channel, &none, &zero, 0);
    }
}

// Result of reading one packet.
enum class PacketOutcome { Matched, Foreign, Error };

// Reads one packet into `receive`, growing it as needed.
PacketOutcome readPacket(TavoObject* transport, uint32_t channel, uint16_t expected,
                         Pwl_Mem_Handle receive, uint64_t* receivedLength, uint64_t* receiveSize,
                         const HrmpTiming& timing, int32_t* error) {
    releaseDatagram(transport, channel);
    uint8_t header[hrmp::kHeaderSize];
    ReadOutcome r = readExactly(transport, channel, header, sizeof header, timing, error);
    if (r == ReadOutcome::Error) {
        return PacketOutcome::Error;
    }
    if (r == ReadOutcome::Short) {
        return PacketOutcome::Foreign;
    }
    uint16_t sequence = 0;
    uint16_t dataLength = 0;
    bool magicOK = z_CheckHRMPHeader(header, sizeof header, nullptr, &sequence, &dataLength) == 1;
    if (!magicOK) {
        dataLength = 0; // foreign, and taken as having no data
    }
    uint64_t need = uint64_t(dataLength) + hrmp::kHeaderSize;
    if (*receiveSize < need || receive->size < need) {
        int32_t rc = Pwl_Mem_SetHandleSize(receive, need);
        if (rc != 0) {
            *error = rc;
            return PacketOutcome::Error;
        }
        *receiveSize = need;
    }
    std::memcpy(receive->block, header, sizeof header);
    r = readExactly(transport, channel, receive->block + hrmp::kHeaderSize, dataLength, timing,
                    error);
    if (r == ReadOutcome::Error) {
        return PacketOutcome::Error;
    }
    if (r == ReadOutcome::Short) {
        // A truncated packet must never pass the reply check later.
        std::memset(receive->block, 0, hrmp::kHeaderSize);
        *receivedLength = 0;
        return PacketOutcome::Foreign;
    }
    *receivedLength = need;
    return magicOK && sequence == expected ? PacketOutcome::Matched : PacketOutcome::Foreign;
}

} // namespace

// A new handle with a zero-filled block (size 0 gives 1 byte), or null.
Pwl_Mem_Handle Pwl_Mem_NewHandle(uint64_t size) {
    auto* handle = new (std::nothrow) Pwl_Mem_HandleRec;
    if (!handle) {
        return nullptr;
    }
    uint64_t bytes = size ? size : 1;
    handle->block = static_cast<uint8_t*>(std::calloc(1, size_t(bytes)));
    if (!handle->block) {
        delete handle;
        return nullptr;
    }
    handle->size = bytes;
    return handle;
}

// Same as Pwl_Mem_NewHandle: blocks are always zero-filled.
Pwl_Mem_Handle Pwl_Mem_NewHandleClear(uint64_t size) {
    return Pwl_Mem_NewHandle(size);
}

// Resizes the handle's block, keeping the contents up to the smaller size.
int32_t Pwl_Mem_SetHandleSize(Pwl_Mem_Handle handle, uint64_t size) {
    if (!handle) {
        return kHrmpErrBadParam;
    }
    if (!handle->block) {
        return kHrmpErrNoMemory;
    }
    uint64_t bytes = size ? size : 1;
    auto* grown = static_cast<uint8_t*>(std::realloc(handle->block, size_t(bytes)));
    if (!grown) {
        std::free(handle->block);
        handle->block = nullptr;
        handle->size = 0;
        return kHrmpErrNoMemory;
    }
    if (bytes > handle->size) {
        std::memset(grown + handle->size, 0, size_t(bytes - handle->size));
    }
    handle->block = grown;
    handle->size = bytes;
    return 0;
}

// The block's size (0 without a block); 15850 for a null handle.
int32_t Pwl_Mem_GetHandleSize(Pwl_Mem_Handle handle, uint32_t* size) {
    if (size) {
        *size = 0;
    }
    if (!handle) {
        return kHrmpErrBadParam;
    }
    if (size && handle->block) {
        *size = uint32_t(handle->size);
    }
    return 0;
}

// Frees the block and the handle; null accepted.
void Pwl_Mem_DisposeHandle(Pwl_Mem_Handle handle) {
    if (handle) {
        std::free(handle->block);
        delete handle;
    }
}

// A zero-filled block of `size` bytes in *out.
int32_t HRMP_AllocMemory(uint16_t size, void** out) {
    if (!out) {
        return kHrmpStatusOK;
    }
    *out = std::calloc(1, size ? size : 1);
    return *out ? kHrmpStatusOK : kHrmpErrNoMemory;
}

// Frees a block of HRMP_AllocMemory; null accepted.
void HRMP_FreeMemory(void* pointer) {
    std::free(pointer);
}

// 1 when the low 16 bits are a protocol status other than 12.
int32_t checkHRMPError(int32_t value) {
    uint32_t low = uint32_t(value) & 0xFFFF;
    return (low >= 1 && low <= 33 && low != 12) ? 1 : 0;
}

// Binds a codec session.
int32_t HRMP_Bind(const HrmpBindRequest* request, const uint16_t* endpointFamily, void* reserved,
                  HrmpSession** out, const HrmpTiming* timing) {
    if (!request || !endpointFamily || !reserved || !out) {
        return kHrmpErrBadParam;
    }
    *out = nullptr;
    auto* session = new (std::nothrow) HrmpSession;
    if (!session) {
        return kHrmpErrNoMemory;
    }
    session->transportUri = request->transportUri;
    session->transport = request->transport;
    session->protocolSession = request->protocolSession;
    session->sequence = 1;
    if (timing) {
        session->timing = *timing;
    }
    uint32_t receiveSize = receiveSizeFor(*endpointFamily, request->bindMode);
    if (receiveSize == 0) {
        delete session;
        return kHrmpStatusUnknownFamily;
    }
    session->sendBuffer = Pwl_Mem_NewHandle(kHrmpSendBufferSize);
    session->receiveBuffer = Pwl_Mem_NewHandle(receiveSize);
    if (!session->sendBuffer || !session->receiveBuffer) {
        HRMP_Unbind(session);
        return kHrmpErrNoMemory;
    }
    session->sendSize = kHrmpSendBufferSize;
    session->receiveSize = receiveSize;

    int32_t mode;
    if (request->bindMode == kHrmpBindManagement) {
        mode = kTavoModeDatagram;
    } else if (request->bindMode == kHrmpBindData) {
        session->transport = request->dataTransport;
        mode = kTavoModeStream;
    } else {
        HRMP_Unbind(session);
        return kTavoErrNoCause;
    }
    int32_t rc = tavoOpen(session->transport, mode, 0xFFFFFFFF, 0, nullptr, nullptr,
                          session->timing.openTimeoutCs);
    if (rc == 0) {
        (mode == kTavoModeDatagram ? session->channel1Open : session->channel2Open) = true;
    } else if (rc != 1) {
        HRMP_Unbind(session);
        return rc;
    }
    *out = session;
    return kHrmpStatusOK;
}

// Closes the open channels and frees the session. Both channels are closed
// even when the first close fails, so no channel stays open without owner.
int32_t HRMP_Unbind(HrmpSession* session) {
    if (!session) {
        return kHrmpStatusOK;
    }
    int32_t result = kHrmpStatusOK;
    if (session->channel2Open) {
        int32_t rc = tavoClose(session->transport, kTavoModeStream);
        session->channel2Open = false;
        if (rc != 0) {
            result = rc;
        }
    }
    if (session->channel1Open) {
        int32_t rc = tavoClose(session->transport, kTavoModeDatagram);
        session->channel1Open = false;
        if (rc != 0 && result == kHrmpStatusOK) {
            result = rc;
        }
    }
    Pwl_Mem_DisposeHandle(session->sendBuffer);
    Pwl_Mem_DisposeHandle(session->receiveBuffer);
    delete session;
    return result;
}

// The receive size recorded at bind.
uint32_t RecievePacketSize(const HrmpSession* session) {
    return session ? session->receiveSize : 0;
}

// Stamps the session's next sequence number and advances it.
uint16_t hrmpNextSequence(HrmpSession* session) {
    uint16_t stamped = session->sequence ? session->sequence : 1;
    session->sequence = uint16_t(stamped + 1);
    session->lastSequence = stamped;
    return stamped;
}

// One request/reply exchange within the budget.
int32_t z_GetStatus(TavoObject* transport, uint32_t channel, Pwl_Mem_Handle request,
                    int64_t requestLength, Pwl_Mem_Handle receive, uint64_t* receivedLength,
                    uint64_t* receiveSize, uint16_t* sequenceOut, const HrmpTiming* timing) {
    if (!transport || !request || !request->block || !receive || !receive->block ||
        !receivedLength || !receiveSize || requestLength <= 0 ||
        uint64_t(requestLength) > request->size) {
        return kTavoErrNoCause;
    }
    const HrmpTiming& t = timing ? *timing : kDefaultTiming;
    *receivedLength = 0;
    const auto start = Clock::now();
    auto spent = [&] { return elapsedCs(start) >= t.budgetCs; };
    bool timedOutBefore = false;

    for (;;) {
        uint16_t sequence = 0;
        z_CheckHRMPHeader(request->block, requestLength, nullptr, &sequence, nullptr);
        if (sequenceOut) {
            *sequenceOut = sequence;
        }
        bool timedOut = false;
        for (uint64_t sent = 0; sent < uint64_t(requestLength);) {
            uint64_t n = uint64_t(requestLength) - sent;
            int32_t rc = tavoWrite(transport, channel, request->block + sent, &n, t.ioTimeoutCs);
            if (rc == kTavoErrTimeout || (rc == 0 && n == 0)) {
                timedOut = true;
                break;
            }
            if (rc != 0) {
                return rc;
            }
            sent += n;
        }
        if (!timedOut) {
            if (spent()) {
                return timedOutBefore ? kTavoErrTimeout : 0;
            }
            for (;;) {
                int32_t error = 0;
                PacketOutcome o = readPacket(transport, channel, sequence, receive, receivedLength,
                                             receiveSize, t, &error);
                if (o == PacketOutcome::Matched) {
                    releaseDatagram(transport, channel);
                    return 0;
                }
                if (o == PacketOutcome::Error) {
                    if (error != kTavoErrTimeout) {
                        return error;
                    }
                    timedOut = true;
                    break;
                }
                if (spent()) {
                    return 0; // the foreign packet stays; the reply check reports 12
                }
            }
        }
        timedOutBefore = true;
        if (spent()) {
            return kTavoErrTimeout;
        }
    }
}

// Reads the next packet with `expectedSequence`, skipping foreign ones,
// within the budget; nothing is sent.
int32_t z_ReadPacket(TavoObject* transport, uint32_t channel, uint16_t expectedSequence,
                     Pwl_Mem_Handle receive, uint64_t* receivedLength, uint64_t* receiveSize,
                     const HrmpTiming* timing) {
    if (!transport || !receive || !receive->block || !receivedLength || !receiveSize) {
        return kTavoErrNoCause;
    }
    const HrmpTiming& t = timing ? *timing : kDefaultTiming;
    *receivedLength = 0;
    const auto start = Clock::now();
    for (;;) {
        int32_t error = 0;
        PacketOutcome o = readPacket(transport, channel, expectedSequence, receive, receivedLength,
                                     receiveSize, t, &error);
        if (o == PacketOutcome::Matched) {
            releaseDatagram(transport, channel);
            return 0;
        }
        bool spent = elapsedCs(start) >= t.budgetCs;
        if (o == PacketOutcome::Error && error != kTavoErrTimeout) {
            return error;
        }
        if (spent) {
            return o == PacketOutcome::Error ? kTavoErrTimeout : 0;
        }
    }
}

// The exchange on channel 1 with the session's buffers.
int32_t z_PAPStatus(HrmpSession* session, uint32_t requestLength, uint32_t* receivedLength) {
    if (!session || requestLength == 0 || !receivedLength) {
        return kHrmpErrBadParam;
    }
    uint32_t size = 0;
    int32_t rc = Pwl_Mem_GetHandleSize(session->receiveBuffer, &size);
    if (rc != 0) {
        return rc;
    }
    uint64_t receiveSize = size;
    uint64_t received = 0;
    rc = z_GetStatus(session->transport, kTavoModeDatagram, session->sendBuffer, requestLength,
                     session->receiveBuffer, &received, &receiveSize, nullptr, &session->timing);
    session->receivedLength = received;
    *receivedLength = uint32_t(received);
    return rc;
}

// The reply check of a received packet.
int32_t z_getReturnPacket(const uint8_t* reply, uint64_t replyLength, uint16_t expectedSequence,
                          const uint8_t** data, uint16_t* dataLength, uint8_t* continued) {
    if (data) {
        *data = nullptr;
    }
    if (dataLength) {
        *dataLength = 0;
    }
    if (continued) {
        *continued = 0;
    }
    if (!reply || replyLength < hrmp::kHeaderSize) {
        return kHrmpStatusMismatch;
    }
    uint8_t flags = reply[hrmp::kOffFlags];
    if (continued) {
        *continued = (flags & hrmp::kFlagContinued) ? 1 : 0;
    }
    int32_t status = (flags & hrmp::kFlagStatusPresent) ? hrmp::getU16(reply + hrmp::kOffStatus)
                                                        : kHrmpStatusNoStatus;
    if (hrmp::getU16(reply + hrmp::kOffSequence) != expectedSequence) {
        return kHrmpStatusMismatch;
    }
    if (status == kHrmpStatusOK || status == kHrmpStatusMore || status == kHrmpStatusContinue) {
        uint16_t length = hrmp::getU16(reply + hrmp::kOffDataLength);
        if (hrmp::kHeaderSize + uint64_t(length) > replyLength) {
            return kHrmpStatusBadData;
        }
        if (data) {
            *data = reply + hrmp::kHeaderSize;
        }
        if (dataLength) {
            *dataLength = length;
        }
    }
    return status;
}

// The header check.
int32_t z_CheckHRMPHeader(const uint8_t* bytes, int64_t length, const uint16_t* expectedSequence,
                          uint16_t* sequenceOut, uint16_t* dataLengthOut) {
    if (sequenceOut) {
        *sequenceOut = 0;
    }
    if (dataLengthOut) {
        *dataLengthOut = 0;
    }
    hrmp::Header h;
    if (!bytes || length < int64_t(hrmp::kHeaderSize) ||
        !hrmp::readHeader(bytes, size_t(length), &h)) {
        return 0;
    }
    if (sequenceOut) {
        *sequenceOut = h.sequence;
    }
    if (dataLengthOut) {
        *dataLengthOut = h.dataLength;
    }
    return (expectedSequence && *expectedSequence != h.sequence) ? 0 : 1;
}

// The packed date's fields; pointer past the 8 bytes.
const uint8_t* HRMP2MacDateTime(const uint8_t* packed, int16_t record[7], uint8_t toLocal) {
    if (!packed) {
        return nullptr;
    }
    if (record) {
        uint32_t a = hrmp::getU32(packed);
        uint32_t b = hrmp::getU32(packed + 4);
        record[0] = int16_t(a >> 20);
        record[1] = int16_t((a >> 16) & 15);
        record[2] = int16_t((a >> 11) & 31);
        record[3] = int16_t(b >> 24);
        record[4] = int16_t((b >> 16) & 255);
        record[5] = int16_t((b & 0xFFFF) / 1000);
        int16_t code = int16_t((a >> 8) & 7);
        record[6] = int16_t(code == 7 ? 1 : code + 1);
        if (toLocal) {
            L_GMT2Local(record);
        }
    }
    return packed + 8;
}

// Universal to local time with the time-zone database's rules of that very
// instant; the weekday moves by the number of days the date moved.
void L_GMT2Local(int16_t record[7]) {
    if (!record || record[1] < 1 || record[1] > 12 || record[2] < 1 || record[2] > 31 ||
        record[3] < 0 || record[3] > 23 || record[4] < 0 || record[4] > 59 || record[5] < 0 ||
        record[5] > 60) {
        return;
    }
    tm utc{};
    utc.tm_year = record[0] - 1900;
    utc.tm_mon = record[1] - 1;
    utc.tm_mday = record[2];
    utc.tm_hour = record[3];
    utc.tm_min = record[4];
    utc.tm_sec = record[5];
    time_t instant = timegm(&utc);
    tm local{};
    if (instant == time_t(-1) || !localtime_r(&instant, &local)) {
        return;
    }
    // Days moved: compare calendar days through a second timegm.
    tm localAsUtc = local;
    localAsUtc.tm_isdst = 0;
    tm dayUtc = utc;
    dayUtc.tm_hour = dayUtc.tm_min = dayUtc.tm_sec = 0;
    localAsUtc.tm_hour = localAsUtc.tm_min = localAsUtc.tm_sec = 0;
    long days = long((timegm(&localAsUtc) - timegm(&dayUtc)) / 86400);
    record[0] = int16_t(local.tm_year + 1900);
    record[1] = int16_t(local.tm_mon + 1);
    record[2] = int16_t(local.tm_mday);
    record[3] = int16_t(local.tm_hour);
    record[4] = int16_t(local.tm_min);
    record[5] = int16_t(local.tm_sec);
    int weekday = (record[6] - 1 + int(days % 7) + 7) % 7 + 1;
    record[6] = int16_t(weekday);
}

// Compares two Pascal strings: length bytes first, then the characters.
int32_t PWL_Utl_PLstrcmp(const uint8_t* a, const uint8_t* b) {
    if (!a || !b) {
        return 0;
    }
    if (a[0] != b[0]) {
        return int32_t(a[0]) - int32_t(b[0]);
    }
    for (unsigned i = 1; i <= a[0]; ++i) {
        if (a[i] != b[i]) {
            return int32_t(a[i]) - int32_t(b[i]);
        }
    }
    return 0;
}

// Copies length byte and characters; returns destination.
uint8_t* PWL_Utl_PLstrcpy(uint8_t* destination, const uint8_t* source) {
    PWL_Utl_copyString(source, destination);
    return destination;
}

// Copies length byte and characters; the bytes copied (0 for null).
uint32_t PWL_Utl_copyString(const uint8_t* source, uint8_t* destination) {
    if (!source || !destination) {
        return 0;
    }
    std::memmove(destination, source, size_t(source[0]) + 1);
    return uint32_t(source[0]) + 1;
}

// Appends the source's characters; returns destination.
uint8_t* PWL_Utl_PLstrcat(uint8_t* destination, const uint8_t* source) {
    PWL_Utl_catString(source, destination);
    return destination;
}

// Appends the source's characters; the new length plus one (0 for null).
uint32_t PWL_Utl_catString(const uint8_t* source, uint8_t* destination) {
    if (!source || !destination) {
        return 0;
    }
    std::memmove(destination + 1 + destination[0], source + 1, source[0]);
    destination[0] = uint8_t(destination[0] + source[0]);
    return uint32_t(destination[0]) + 1;
}

// A NUL-terminated string turned into a Pascal string in place.
uint8_t* PWL_Utl_c2pstr(char* buffer) {
    auto* p = reinterpret_cast<uint8_t*>(buffer);
    if (!buffer) {
        return nullptr;
    }
    size_t length = std::strlen(buffer);
    if (length >= 256) {
        p[0] = 0;
        return p;
    }
    std::memmove(p + 1, p, length);
    p[0] = uint8_t(length);
    return p;
}

// The decimal text of `number` as a Pascal string of at most 10 characters.
void PWL_Utl_NumToString(int64_t number, uint8_t buffer[11]) {
    if (!buffer) {
        return;
    }
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, number);
    size_t length = ec == std::errc() ? size_t(end - text) : 0;
    if (length > 10) {
        length = 0;
    }
    buffer[0] = uint8_t(length);
    std::memcpy(buffer + 1, text, length);
}

// Copies a Pascal string, its length cut to `limit` in the copy.
const uint8_t* CopyString8(const uint8_t* source, uint8_t* destination, uint8_t limit) {
    if (!destination) {
        return source;
    }
    if (!source) {
        destination[0] = 0;
        return source;
    }
    uint8_t length = std::min(source[0], limit);
    std::memmove(destination + 1, source + 1, length);
    destination[0] = length;
    return source;
}

std::string_view PascalChars(const uint8_t* pascal) {
    if (!pascal) {
        return {};
    }
    return {reinterpret_cast<const char*>(pascal + 1), pascal[0]};
}

std::string_view CTextChars(const uint8_t* bytes, size_t length) {
    const uint8_t* end = std::find(bytes, bytes + length, uint8_t(0));
    return {reinterpret_cast<const char*>(bytes), size_t(end - bytes)};
}

std::string_view PascalCText(const uint8_t* pascal) {
    return pascal ? CTextChars(pascal + 1, pascal[0]) : std::string_view();
}

void WritePascal(uint8_t* out, std::string_view chars) {
    size_t length = std::min<size_t>(chars.size(), 255);
    out[0] = uint8_t(length);
    if (length) {
        std::memcpy(out + 1, chars.data(), length);
    }
}

size_t ReadPascal(const uint8_t* bytes, size_t size, size_t at, uint8_t* out, size_t limit) {
    if (at >= size) {
        if (out) {
            out[0] = 0;
        }
        return size;
    }
    size_t length = std::min<size_t>(bytes[at], size - at - 1);
    if (out) {
        out[0] = uint8_t(std::min<size_t>({length, limit, 255}));
        if (out[0]) {
            std::memcpy(out + 1, bytes + at + 1, out[0]);
        }
    }
    return at + 1 + bytes[at];
}

void ReadCharsetText(const uint8_t* value, size_t length, uint32_t* charset, uint8_t* field,
                     size_t limit, AbsentText absent) {
    if (length < 2) {
        return;
    }
    *charset = hrmp::getU16(value);
    if (length == 2 && absent == AbsentText::Unchanged) {
        return;
    }
    ReadPascal(value, length, 2, field, limit);
}
