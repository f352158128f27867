// The 20-byte header that starts every HRMP packet: management requests and
// replies as well as the print-job packets. All multi-byte fields are
// big-endian. This file has no dependency beyond the standard library so the
// job writers can link it without the transports.
#pragma once

#include "bytes/by_bytes.h"

#include <cstddef>
#include <cstdint>

namespace hrmp {

// Header field values written into every request.
constexpr uint8_t kMagic0 = 0xCD;
constexpr uint8_t kMagic1 = 0xCA;
constexpr uint8_t kVersion = 0x10;
constexpr uint8_t kRequestFlags = 0x04;

// Reply flag bits.
constexpr uint8_t kFlagStatusPresent = 0x01; // the status field is valid
constexpr uint8_t kFlagContinued = 0x02;     // more packets of this reply follow

// Byte offsets of the header fields.
constexpr size_t kOffMagic = 0;
constexpr size_t kOffVersion = 2;
constexpr size_t kOffFlags = 3;
constexpr size_t kOffOpcode = 4;
constexpr size_t kOffSequence = 6;
constexpr size_t kOffDataLength = 8;
constexpr size_t kOffCallerWord1 = 10;
constexpr size_t kOffCallerWord2 = 14;
constexpr size_t kOffStatus = 18;

constexpr size_t kHeaderSize = 20;
constexpr size_t kMaxDataLength = 65535;
constexpr size_t kMaxPacketSize = kHeaderSize + kMaxDataLength;

// The header's fields in host order.
struct Header {
    uint8_t version = kVersion;
    uint8_t flags = kRequestFlags;
    uint16_t opcode = 0;
    uint16_t sequence = 0;
    uint16_t dataLength = 0;
    uint32_t callerWord1 = 0;
    uint32_t callerWord2 = 0;
    uint16_t status = 0;
};

// The packet fields' big-endian numbers.
inline void putU16(uint8_t* p, uint16_t v) {
    orv::bytes::putBe16(p, v);
}
inline void putU32(uint8_t* p, uint32_t v) {
    orv::bytes::putBe32(p, v);
}
inline uint16_t getU16(const uint8_t* p) {
    return orv::bytes::be16(p);
}
inline uint32_t getU32(const uint8_t* p) {
    return orv::bytes::be32(p);
}

// A request header: magic, version 0x10, flags 0x04, status 0.
Header requestHeader(uint16_t opcode, uint16_t sequence, uint16_t dataLength,
                     uint32_t callerWord1 = 0, uint32_t callerWord2 = 0);

// Writes `h` with the magic into the 20 bytes at `out`.
void writeHeader(uint8_t* out, const Header& h);

// Reads the header at `in`; false when fewer than 20 bytes are given or the
// magic is not CD CA (the fields are then left untouched).
bool readHeader(const uint8_t* in, size_t length, Header* out);

} // namespace hrmp
