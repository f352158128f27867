// Packet builders under the job-start and job-end sequences: each writes
// one packet into a bounded scratch buffer, and addPacket appends it to the
// caller's buffer by the append rule.
#pragma once

#include "hrmplib.h"

#include <cstdint>

namespace hrmplib {

// Job-channel operation codes.
enum Op : uint16_t {
    kOpControl17 = 17,
    kOpSetJob = 18,
    kOpControl19 = 19,
    kOpControl20 = 20,
    kOpSetBinder = 21,
    kOpHeaderOnly22 = 22,
    kOpControl23 = 23,
    kOpSetDocument = 24,
    kOpHeaderOnly25 = 25,
    kOpData = 26,
    kOpMethod = 29,
    kOpControl107 = 107,
};

// Method ids (object 0).
enum Method : uint16_t {
    kMethodGeneric = 16390,
    kMethodCalibration = 16395,
    kMethodJobCreatorId = 16401,
    kMethodSetPathMode = 16404,
    kMethodJobOutputMachineId = 16407,
    kMethodJobGroupId = 16408,
    kMethodLutId = 16413,
    kMethodRecordJobLog = 16436,
    kMethodJobTypeForColorimetry = 16437,
};

// Sizes of the framing.
constexpr uint32_t kPacketHeaderSize = 20;
constexpr uint32_t kMaxValueLength = 255;
constexpr uint32_t kMaxDataBytes = 65534;
constexpr uint32_t kHeaderScratchM2 = 512;
constexpr uint32_t kHeaderScratchM1 = 256;
constexpr uint32_t kTrailerScratch = 256;

// The 20-byte header alone; 106 when it does not fit before `end`.
int32_t sendPacketHeader(uint16_t op, uint16_t dataLength, uint8_t* buffer, uint32_t* length,
                         const uint8_t* end);
// A control packet with its bytes.
int32_t sendControlPacket(uint16_t op, const uint8_t* data, uint32_t dataLength, uint8_t* buffer,
                          uint32_t* length, const uint8_t* end);
// Attribute packets; `length` holds the scratch capacity on entry and the
// packet length on return.
int32_t sendSetJob(uint16_t attribute, const uint8_t* value, uint32_t valueLength, uint8_t* buffer,
                   uint32_t* length);
int32_t sendSetBinder(uint16_t attribute, const uint8_t* value, uint32_t valueLength,
                      uint8_t* buffer, uint32_t* length);
int32_t sendSetDocument(uint16_t attribute, const uint8_t* value, uint32_t valueLength,
                        uint8_t* buffer, uint32_t* length);
// Method 16390: 0x01, the selector, then the value bytes.
int32_t sendMethod(uint8_t selector, const uint8_t* value, uint32_t valueLength, uint8_t* buffer,
                   uint32_t* length);
int32_t sendMethodJobCreatorID(uint32_t value, uint8_t* buffer, uint32_t* length);
int32_t sendMethodJobOutputMachineID(uint16_t value, uint8_t* buffer, uint32_t* length);
int32_t sendMethodJobGroupID(uint16_t value, uint8_t* buffer, uint32_t* length);
int32_t sendMethodLUTID(uint8_t value, uint8_t* buffer, uint32_t* length);
int32_t sendMethodSetRecordJoblog(uint8_t value, uint8_t* buffer, uint32_t* length);
int32_t sendMethodJobtypeForColorimetry(uint8_t value, uint8_t* buffer, uint32_t* length);
int32_t sendMethodCalibration(uint8_t value, uint8_t* buffer, uint32_t* length);
int32_t sendMethodSetPathMode(uint8_t value, uint8_t* buffer, uint32_t* length);
// A data packet: 0x01 and the bytes, flagged when more data follows.
int32_t sendDataPacket(const uint8_t* data, uint32_t count, bool more, uint8_t* buffer,
                       uint32_t* length);
// Numbers and blocks at `destination`, bounded by `end`.
int32_t sendPacketParameterLong(uint32_t value, uint8_t* destination, uint32_t* length,
                                const uint8_t* end);
int32_t sendPacketParameterShort(uint16_t value, uint8_t* destination, uint32_t* length,
                                 const uint8_t* end);
int32_t sendPacketParameterChar(uint8_t value, uint8_t* destination, uint32_t* length,
                                const uint8_t* end);
int32_t sendPacketParameterBlock(const uint8_t* bytes, uint32_t count, uint8_t* destination,
                                 uint32_t* length, const uint8_t* end);
// The append rule: copy when the capacity is nonzero and the packet fits,
// always count; 103 when it did not fit, else 0.
int32_t addPacket(uint32_t capacity, const uint8_t* packet, uint32_t packetLength, uint32_t* used,
                  uint8_t* buffer);

// Byte length of a handle text in its character set: UTF-16 units up to
// the first 0x0000 unit counted in steps of 2 and capped at `maxBytes`, or
// the NUL-terminated length, -1 when there is no NUL within `maxBytes`.
int32_t textLength(uint16_t charset, const char* text, uint32_t maxBytes);

} // namespace hrmplib
