// Packet builders and attribute value encoders.
#include "hrmp_builders.h"
#include "hrmpproto/hrmpHeader.h"
#include "zrsafe.h"

#include <cstring>
#include <ctime>

namespace hrmplib {

namespace {

// Job packets always carry sequence number 1.
constexpr uint16_t kJobSequence = 1;
// First byte of every data packet's data and of the generic method's parameters.
constexpr uint8_t kLeadByte = 0x01;
// Flags of a data packet that more data follows.
constexpr uint8_t kFlagMoreData = 0x02;
// Size of an execute-method packet's object and method id.
constexpr uint32_t kMethodPrefix = 6;

// Writes a header with the given flags.
int32_t writeHeader(uint16_t op, uint32_t dataLength, uint8_t flags, uint8_t* buffer,
                    uint32_t capacity) {
    // The length is tested while it is still 32 bits wide, before the cast below narrows it to the
    // header's 16-bit field. Nothing is written when either test fails.
    if (capacity < kPacketHeaderSize || dataLength > hrmp::kMaxDataLength)
        return HRMPLIB_COPY_FAILED;
    hrmp::Header header;
    header.flags = flags;
    header.opcode = op;
    header.sequence = kJobSequence;
    header.dataLength = static_cast<uint16_t>(dataLength);
    hrmp::writeHeader(buffer, header);
    return HRMPLIB_OK;
}

// Attribute packet of operation 18, 21 or 24.
int32_t sendAttribute(uint16_t op, uint16_t attribute, const uint8_t* value, uint32_t valueLength,
                      uint8_t* buffer, uint32_t* length) {
    // A null value is accepted only together with length 0, which gives a packet holding just the
    // attribute id.
    if (valueLength > kMaxValueLength || (valueLength > 0 && value == nullptr))
        return HRMPLIB_COPY_FAILED;
    // `length` works both ways: on entry it holds the room in `buffer`, on success the packet's
    // size. A caller that builds several packets must set it to the remaining room before each
    // call. A failed call leaves it unchanged.
    const uint32_t capacity = *length;
    // The two extra bytes are the attribute id in front of the value: a 5-byte value makes 7 data
    // bytes.
    const uint32_t dataLength = valueLength + 2;
    if (capacity < kPacketHeaderSize + dataLength)
        return HRMPLIB_COPY_FAILED;
    int32_t rc = writeHeader(op, dataLength, 0, buffer, capacity);
    if (rc != 0)
        return rc;
    // Written after writeHeader has accepted the length, so a refused packet leaves the buffer as
    // it was.
    hrmp::putU16(buffer + kPacketHeaderSize, attribute);
    if (valueLength > 0)
        memcpy(buffer + kPacketHeaderSize + 2, value, valueLength);
    *length = kPacketHeaderSize + dataLength;
    return HRMPLIB_OK;
}

// Execute-method packet for object 0.
int32_t sendMethodPacket(uint16_t method, const uint8_t* parameters, uint32_t parameterLength,
                         uint8_t* buffer, uint32_t* length) {
    // As in sendAttribute, `length` brings in the room and takes out the packet size.
    const uint32_t capacity = *length;
    // Object id (4 bytes) and method id (2 bytes) come before the parameters, so a one-byte
    // parameter gives 7 data bytes. The parameter pointer is not tested here; the callers pass
    // local storage.
    const uint32_t dataLength = parameterLength + kMethodPrefix;
    if (capacity < kPacketHeaderSize + dataLength)
        return HRMPLIB_COPY_FAILED;
    int32_t rc = writeHeader(kOpMethod, dataLength, 0, buffer, capacity);
    if (rc != 0)
        return rc;
    hrmp::putU32(buffer + kPacketHeaderSize, 0);
    hrmp::putU16(buffer + kPacketHeaderSize + 4, method);
    if (parameterLength > 0)
        memcpy(buffer + kPacketHeaderSize + kMethodPrefix, parameters, parameterLength);
    *length = kPacketHeaderSize + dataLength;
    return HRMPLIB_OK;
}

// Text value: u16 character set, u8 length, the text bytes.
int32_t encodeText(uint16_t charset, const char* text, uint32_t maxBytes, uint8_t* buffer,
                   uint32_t capacity, uint32_t* length) {
    // Only `length` may be null; a caller that does not need the encoded size can leave it out.
    if (buffer == nullptr || text == nullptr)
        return HRMPLIB_COPY_FAILED;
    // Clears the full capacity, not just the part used, so bytes after the text are zero. A text
    // refused below leaves a zeroed buffer, not its former content.
    memset(buffer, 0, capacity);
    int32_t textBytes = textLength(charset, text, maxBytes);
    // The negative result is tested first; otherwise the cast to unsigned would turn -1 into a
    // huge length. The 3 added bytes are the character set and the length byte.
    if (textBytes < 0 || textBytes > static_cast<int32_t>(kMaxValueLength) ||
        static_cast<uint32_t>(textBytes) + 3 > capacity)
        return HRMPLIB_COPY_FAILED;
    hrmp::putU16(buffer, charset);
    // This counts bytes, not characters. The callers limit the text to 40 bytes, so it fits in one
    // byte. A single-byte text "Plot" stores 4 here and takes 7 bytes in all.
    buffer[2] = static_cast<uint8_t>(textBytes);
    memcpy(buffer + 3, text, static_cast<size_t>(textBytes));
    if (length != nullptr)
        *length = static_cast<uint32_t>(textBytes) + 3;
    return HRMPLIB_OK;
}

// Date value from a calendar record.
void encodeDate(const struct tm& when, uint8_t buffer[8]) {
    // struct tm counts years from 1900 and months from 0, and calls Sunday 0. The packet wants the
    // full year, months from 1 and Sunday as 7; Monday to Saturday stay 1 to 6.
    const unsigned year = static_cast<unsigned>(when.tm_year + 1900);
    const unsigned month = static_cast<unsigned>(when.tm_mon + 1);
    const unsigned weekday = when.tm_wday == 0 ? 7u : static_cast<unsigned>(when.tm_wday);
    // The year takes 12 bits, all of byte 0 and the upper half of byte 1, with the month in the
    // lower half. March 2024 (year 0x7E8) gives 7E 83.
    buffer[0] = static_cast<uint8_t>(year >> 4);
    buffer[1] = static_cast<uint8_t>(((year & 0x0F) << 4) | (month & 0x0F));
    // The day takes the upper five bits and the weekday the lower three: Friday the 15th is 15 * 8
    // + 5, or 7D.
    buffer[2] = static_cast<uint8_t>((static_cast<unsigned>(when.tm_mday) << 3) | weekday);
    buffer[3] = 0;
    buffer[4] = static_cast<uint8_t>(when.tm_hour);
    buffer[5] = static_cast<uint8_t>(when.tm_min);
    // Seconds are stored as milliseconds in 16 bits. Even a leap second, 60, gives 60000 and still
    // fits.
    hrmp::putU16(buffer + 6, static_cast<uint16_t>(when.tm_sec * 1000));
}

// The handle's date by its mode: 2 local time, 3 that local time in UTC.
int32_t encodeGivenDate(int16_t mode, uint16_t day, uint16_t month, uint16_t year, uint16_t hour,
                        uint16_t minute, uint16_t second, uint8_t buffer[8]) {
    struct tm local {};
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime decide from the time zone rules whether daylight saving
    // applies; 0 would claim standard time and could shift the hour.
    local.tm_isdst = -1;
    // mktime also corrects the record in place: 31 April becomes 1 May, and tm_wday is filled in.
    // encodeDate needs that weekday, so this call must come first even when local time is wanted.
    time_t seconds = mktime(&local);
    if (seconds == static_cast<time_t>(-1))
        return HRMPLIB_BAD_YEAR;
    // Every mode other than 3 takes the local branch. The conversion can change the day as well as
    // the hour: 01:00 on 1 May at two hours ahead of UTC is encoded as 23:00 on 30 April.
    if (mode == 3) {
        struct tm utc {};
        if (gmtime_r(&seconds, &utc) == nullptr)
            return HRMPLIB_BAD_YEAR;
        encodeDate(utc, buffer);
    } else {
        encodeDate(local, buffer);
    }
    return HRMPLIB_OK;
}

} // namespace

int32_t textLength(uint16_t charset, const char* text, uint32_t maxBytes) {
    if (charset == HRMPLIB_CHARSET_UCS2) {
        uint32_t bytes = 0;
        // The text ends at a pair of zero bytes, so a single zero inside a pair, as in 00 41, does
        // not stop it. The bytes + 1 test keeps both reads inside maxBytes.
        while (bytes + 1 < maxBytes && (text[bytes] != 0 || text[bytes + 1] != 0))
            bytes += 2;
        // A text that fills the limit without a terminator is accepted here at that length, unlike
        // in the single-byte branch below.
        return static_cast<int32_t>(bytes > maxBytes ? maxBytes : bytes);
    }
    size_t length = zr_strnlen(text, maxBytes);
    // The terminator must lie within maxBytes. With a limit of 40 the longest accepted text has 39
    // bytes; 40 bytes without a zero give -1.
    if (length >= maxBytes)
        return -1;
    return static_cast<int32_t>(length);
}

int32_t sendPacketHeader(uint16_t op, uint16_t dataLength, uint8_t* buffer, uint32_t* length,
                         const uint8_t* end) {
    // `end` points one past the buffer. The order test must precede the subtraction below, where a
    // negative difference would become a large capacity.
    if (buffer == nullptr || end < buffer)
        return HRMPLIB_COPY_FAILED;
    // Only room for the header is tested. The header announces dataLength bytes that the caller
    // still has to place after it.
    int32_t rc = writeHeader(op, dataLength, 0, buffer, static_cast<uint32_t>(end - buffer));
    if (rc == 0)
        *length = kPacketHeaderSize;
    return rc;
}

int32_t sendControlPacket(uint16_t op, const uint8_t* data, uint32_t dataLength, uint8_t* buffer,
                          uint32_t* length, const uint8_t* end) {
    if (buffer == nullptr || end < buffer || (dataLength > 0 && data == nullptr))
        return HRMPLIB_COPY_FAILED;
    const uint32_t capacity = static_cast<uint32_t>(end - buffer);
    // The header size is subtracted from the capacity instead of added to dataLength, so a huge
    // dataLength cannot wrap the sum. The first test keeps that subtraction from going below zero.
    if (capacity < kPacketHeaderSize || capacity - kPacketHeaderSize < dataLength)
        return HRMPLIB_COPY_FAILED;
    int32_t rc = writeHeader(op, dataLength, 0, buffer, capacity);
    if (rc != 0)
        return rc;
    if (dataLength > 0)
        memcpy(buffer + kPacketHeaderSize, data, dataLength);
    *length = kPacketHeaderSize + dataLength;
    return HRMPLIB_OK;
}

// The three attribute senders differ only in their operation code. `length` must hold the room in
// `buffer` on entry, as sendAttribute explains.
int32_t sendSetJob(uint16_t attribute, const uint8_t* value, uint32_t valueLength, uint8_t* buffer,
                   uint32_t* length) {
    return sendAttribute(kOpSetJob, attribute, value, valueLength, buffer, length);
}

int32_t sendSetBinder(uint16_t attribute, const uint8_t* value, uint32_t valueLength,
                      uint8_t* buffer, uint32_t* length) {
    return sendAttribute(kOpSetBinder, attribute, value, valueLength, buffer, length);
}

int32_t sendSetDocument(uint16_t attribute, const uint8_t* value, uint32_t valueLength,
                        uint8_t* buffer, uint32_t* length) {
    return sendAttribute(kOpSetDocument, attribute, value, valueLength, buffer, length);
}

int32_t sendMethod(uint8_t selector, const uint8_t* value, uint32_t valueLength, uint8_t* buffer,
                   uint32_t* length) {
    // This limit also protects the fixed array below, so it must stay ahead of the copy.
    if (valueLength > kMaxValueLength || (valueLength > 0 && value == nullptr))
        return HRMPLIB_COPY_FAILED;
    // Two bytes more than the largest value, for the lead byte and the selector. A 3-byte value
    // makes 5 parameter bytes and, with the method prefix, 11 data bytes.
    uint8_t parameters[kMaxValueLength + 2];
    parameters[0] = kLeadByte;
    parameters[1] = selector;
    if (valueLength > 0)
        memcpy(parameters + 2, value, valueLength);
    return sendMethodPacket(kMethodGeneric, parameters, valueLength + 2, buffer, length);
}

// The fixed-size method senders encode their value into a local array and leave the room test to
// sendMethodPacket. Four parameter bytes give a data length of 10.
int32_t sendMethodJobCreatorID(uint32_t value, uint8_t* buffer, uint32_t* length) {
    uint8_t parameter[4];
    hrmp::putU32(parameter, value);
    return sendMethodPacket(kMethodJobCreatorId, parameter, 4, buffer, length);
}

int32_t sendMethodJobOutputMachineID(uint16_t value, uint8_t* buffer, uint32_t* length) {
    uint8_t parameter[2];
    hrmp::putU16(parameter, value);
    return sendMethodPacket(kMethodJobOutputMachineId, parameter, 2, buffer, length);
}

int32_t sendMethodJobGroupID(uint16_t value, uint8_t* buffer, uint32_t* length) {
    uint8_t parameter[2];
    hrmp::putU16(parameter, value);
    return sendMethodPacket(kMethodJobGroupId, parameter, 2, buffer, length);
}

int32_t sendMethodLUTID(uint8_t value, uint8_t* buffer, uint32_t* length) {
    // Passing the parameter's own address works because sendMethodPacket copies the byte before it
    // returns. The one-byte senders below do the same with other method ids.
    return sendMethodPacket(kMethodLutId, &value, 1, buffer, length);
}

int32_t sendMethodSetRecordJoblog(uint8_t value, uint8_t* buffer, uint32_t* length) {
    return sendMethodPacket(kMethodRecordJobLog, &value, 1, buffer, length);
}

int32_t sendMethodJobtypeForColorimetry(uint8_t value, uint8_t* buffer, uint32_t* length) {
    return sendMethodPacket(kMethodJobTypeForColorimetry, &value, 1, buffer, length);
}

int32_t sendMethodCalibration(uint8_t value, uint8_t* buffer, uint32_t* length) {
    return sendMethodPacket(kMethodCalibration, &value, 1, buffer, length);
}

int32_t sendMethodSetPathMode(uint8_t value, uint8_t* buffer, uint32_t* length) {
    return sendMethodPacket(kMethodSetPathMode, &value, 1, buffer, length);
}

int32_t sendDataPacket(const uint8_t* data, uint32_t count, bool more, uint8_t* buffer,
                       uint32_t* length) {
    const uint32_t capacity = *length;
    // The middle test ensures room for header and lead byte, so the subtraction after it cannot
    // wrap. Keep this order.
    if (count > kMaxDataBytes || (count > 0 && data == nullptr) ||
        capacity < kPacketHeaderSize + 1 || capacity - kPacketHeaderSize - 1 < count)
        return HRMPLIB_COPY_FAILED;
    // The length includes the lead byte, so count 0 still makes a packet with one data byte.
    // `more` must be false for the last packet of a run, which clears the flag.
    int32_t rc =
        writeHeader(kOpData, count + 1, more ? kFlagMoreData : uint8_t{0}, buffer, capacity);
    if (rc != 0)
        return rc;
    buffer[kPacketHeaderSize] = kLeadByte;
    if (count > 0)
        memcpy(buffer + kPacketHeaderSize + 1, data, count);
    *length = kPacketHeaderSize + 1 + count;
    return HRMPLIB_OK;
}

int32_t sendPacketParameterLong(uint32_t value, uint8_t* destination, uint32_t* length,
                                const uint8_t* end) {
    // In the sendPacketParameter functions `length` is output only: it receives the bytes written,
    // and the room comes from `end`. This differs from the attribute and method senders, which
    // read it first.
    if (destination == nullptr || end < destination || end - destination < 4)
        return HRMPLIB_COPY_FAILED;
    hrmp::putU32(destination, value);
    *length = 4;
    return HRMPLIB_OK;
}

int32_t sendPacketParameterShort(uint16_t value, uint8_t* destination, uint32_t* length,
                                 const uint8_t* end) {
    if (destination == nullptr || end < destination || end - destination < 2)
        return HRMPLIB_COPY_FAILED;
    hrmp::putU16(destination, value);
    *length = 2;
    return HRMPLIB_OK;
}

int32_t sendPacketParameterChar(uint8_t value, uint8_t* destination, uint32_t* length,
                                const uint8_t* end) {
    // One byte is needed, so `end` equal to `destination` already means no room.
    if (destination == nullptr || end <= destination)
        return HRMPLIB_COPY_FAILED;
    *destination = value;
    *length = 1;
    return HRMPLIB_OK;
}

int32_t sendPacketParameterBlock(const uint8_t* bytes, uint32_t count, uint8_t* destination,
                                 uint32_t* length, const uint8_t* end) {
    // The order test comes first because a negative difference cast to unsigned would pass as
    // ample room. The 64-bit comparison keeps a large difference from being cut to 32 bits.
    if (destination == nullptr || end < destination ||
        static_cast<uint64_t>(end - destination) < count || (count > 0 && bytes == nullptr))
        return HRMPLIB_COPY_FAILED;
    // With count 0 the source may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (count > 0)
        memcpy(destination, bytes, count);
    *length = count;
    return HRMPLIB_OK;
}

int32_t addPacket(uint32_t capacity, const uint8_t* packet, uint32_t packetLength, uint32_t* used,
                  uint8_t* buffer) {
    // Added in 64 bits so that a sum past the 32-bit range is seen as too large instead of
    // wrapping to a small offset.
    const uint64_t after = uint64_t{*used} + packetLength;
    const bool fits = after <= capacity;
    // With capacity 0 or a null buffer nothing is copied and the call only measures. `used` still
    // advances, also when a packet does not fit, so a caller can run through its packets and learn
    // the size needed. With capacity 100, 90 used and a 20-byte packet, nothing is copied, `used`
    // becomes 110 and the result is too small.
    if (capacity != 0 && fits && buffer != nullptr)
        memcpy(buffer + *used, packet, packetLength);
    *used = static_cast<uint32_t>(after);
    // Capacity 0 reports too small even though the size was counted, so a measuring caller must
    // expect that code and read `used`.
    return fits && capacity != 0 ? HRMPLIB_OK : HRMPLIB_BUFFER_TOO_SMALL;
}

} // namespace hrmplib

extern "C" {

int32_t HRMP_SetJobName(uint16_t charset, const char* text, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length) {
    // The limit is 40 bytes of text: 39 in a single-byte character set, or 20 two-byte units in
    // UCS-2. The longest value therefore needs a 43-byte buffer. The client name and panel message
    // use the same limit.
    return hrmplib::encodeText(charset, text, 40, buffer, capacity, length);
}

int32_t HRMP_SetJobClientName(uint16_t charset, const char* text, uint8_t* buffer,
                              uint32_t capacity, uint32_t* length) {
    return hrmplib::encodeText(charset, text, 40, buffer, capacity, length);
}

int32_t HRMP_SetPanelMsg(uint16_t charset, const char* text, uint8_t* buffer, uint32_t capacity,
                         uint32_t* length) {
    return hrmplib::encodeText(charset, text, 40, buffer, capacity, length);
}

// u8 length and at most 47 characters of the client id.
int32_t HRMP_SetJobClientID(const char* text, uint8_t* buffer, uint32_t capacity,
                            uint32_t* length) {
    if (buffer == nullptr || text == nullptr)
        return HRMPLIB_COPY_FAILED;
    memset(buffer, 0, capacity);
    // Looks at no more than 48 bytes, and the terminator must be among them. 47 characters pass
    // and give a 48-byte value; with 48 or more the id is refused, not shortened.
    size_t textBytes = zr_strnlen(text, 48);
    if (textBytes >= 48 || textBytes + 1 > capacity)
        return HRMPLIB_COPY_FAILED;
    buffer[0] = static_cast<uint8_t>(textBytes);
    memcpy(buffer + 1, text, textBytes);
    if (length != nullptr)
        *length = static_cast<uint32_t>(textBytes) + 1;
    return HRMPLIB_OK;
}

// Format 123 as 7B 00 00; any other as its low byte, 04, "HRMP", 00.
int32_t HRMP_SetDocFormat(uint16_t format, uint8_t* buffer, uint32_t* length) {
    // There is no capacity argument, so the caller must provide 7 bytes, the size of the longer
    // form. In that form only the low byte of the format survives: 300 (0x12C) is written as 2C.
    if (format == 123) {
        const uint8_t value[3] = {0x7B, 0x00, 0x00};
        memcpy(buffer, value, sizeof value);
        *length = sizeof value;
    } else {
        const uint8_t value[7] = {static_cast<uint8_t>(format), 0x04, 'H', 'R', 'M', 'P', 0x00};
        memcpy(buffer, value, sizeof value);
        *length = sizeof value;
    }
    return HRMPLIB_OK;
}

// The current time in UTC.
void HRMP_SetTime(uint8_t buffer[8]) {
    // Reads the system clock and takes no handle, so the date mode used by the two functions below
    // has no effect here.
    time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    hrmplib::encodeDate(utc, buffer);
}

// This and HRMP_SetAnyTime pass the same seven date fields to encodeGivenDate; they are separate
// because the two handle types are. A date that cannot be converted returns an error and leaves
// the buffer unwritten.
int32_t HRMP_SetAnyTime2(const HRMPLib_HandleM2_t* handle, uint8_t buffer[8]) {
    return hrmplib::encodeGivenDate(handle->dateMode, handle->day, handle->month, handle->year,
                                    handle->hour, handle->minute, handle->second, buffer);
}

int32_t HRMP_SetAnyTime(const HRMPLib_HandleM_t* handle, uint8_t buffer[8]) {
    return hrmplib::encodeGivenDate(handle->dateMode, handle->day, handle->month, handle->year,
                                    handle->hour, handle->minute, handle->second, buffer);
}

// Container type's low byte, the count, then the single entry repeated
// count times, never past `capacity`.
int32_t HRMP_SetContainerObjectList(const HRMPLib_HandleM2_t* handle, uint8_t* buffer,
                                    uint32_t capacity, uint32_t* length) {
    // Three bytes for type and count plus 10 for each entry: 2 entries need 23 bytes. The 64-bit
    // arithmetic keeps the size from wrapping before it is compared with the capacity.
    const uint64_t needed = 3 + uint64_t{10} * handle->containerCount;
    if (buffer == nullptr || needed > capacity)
        return HRMPLIB_COPY_FAILED;
    buffer[0] = static_cast<uint8_t>(handle->containerType);
    hrmp::putU16(buffer + 1, handle->containerCount);
    for (uint32_t i = 0; i < handle->containerCount; ++i) {
        // Entries start at offsets 3, 13, 23 and so on; each holds 4, 2 and 4 bytes without
        // padding.
        uint8_t* entry = buffer + 3 + 10 * i;
        hrmp::putU32(entry, handle->containerEntryA);
        hrmp::putU16(entry + 4, handle->containerEntryB);
        hrmp::putU32(entry + 6, handle->containerEntryC);
    }
    *length = static_cast<uint32_t>(needed);
    return HRMPLIB_OK;
}

void HRMP_SetMedium(uint8_t medium, uint8_t byte, uint16_t word, uint32_t valueA, uint32_t valueB,
                    uint8_t lastByte, uint8_t buffer[13]) {
    // The fields are packed at offsets 0, 1, 2, 4, 8 and 12 and fill all 13 bytes, so the buffer
    // needs no clearing first.
    buffer[0] = medium;
    buffer[1] = byte;
    hrmp::putU16(buffer + 2, word);
    hrmp::putU32(buffer + 4, valueA);
    hrmp::putU32(buffer + 8, valueB);
    buffer[12] = lastByte;
}

void HRMP_SetMediumType(uint8_t buffer[13], const HRMPLib_HandleM2_t* handle) {
    // The casts keep only the low byte of the type, the second byte and the last byte; the word
    // and the two values go through at full width.
    HRMP_SetMedium(static_cast<uint8_t>(handle->mediumType),
                   static_cast<uint8_t>(handle->mediumByte), handle->mediumWord,
                   handle->mediumValueA, handle->mediumValueB,
                   static_cast<uint8_t>(handle->mediumLastByte), buffer);
}

void HRMP_SetTrayByAlias(uint8_t alias, uint8_t buffer[4]) {
    // The alias is the only variable byte; the other three are fixed, and all four belong to the
    // value.
    buffer[0] = 0x01;
    buffer[1] = alias;
    buffer[2] = 0;
    buffer[3] = 0;
}

void HRMP_SetMediumSubType(uint16_t value, uint8_t buffer[3]) {
    // A fixed first byte followed by the 16-bit value, so the value is 3 bytes long.
    buffer[0] = 0x01;
    hrmp::putU16(buffer + 1, value);
}

// Takes two bytes where HRMP_SetJobImpressions2 takes four. Neither returns a length, so the
// caller must pass the matching size on to the attribute sender.
void HRMP_SetJobImpressions(uint16_t value, uint8_t buffer[2]) {
    hrmp::putU16(buffer, value);
}

void HRMP_SetJobImpressions2(uint32_t value, uint8_t buffer[4]) {
    hrmp::putU32(buffer, value);
}

void HRMP_SetJobOctets(uint32_t value, uint8_t buffer[4]) {
    hrmp::putU32(buffer, value);
}

// The number is stored as given, with no unit conversion or range test; the same holds for the
// octet count and the roll width.
void HRMP_SetInkDryTime(uint32_t value, uint8_t buffer[4]) {
    hrmp::putU32(buffer, value);
}

void HRMP_SetRollWidth(uint16_t value, uint8_t buffer[2]) {
    hrmp::putU16(buffer, value);
}

} // extern "C"
