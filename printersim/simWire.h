// The simulated printer's own reading and writing of HRMP packets, from the
// protocol's packet tables: a 20-byte big-endian header (magic CD CA,
// version, flags, opcode, sequence, data length, two caller words, status)
// followed by the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace printersim {

constexpr size_t kWireHeaderSize = 20;
constexpr uint8_t kWireFlagStatus = 0x01;
constexpr uint8_t kWireFlagContinued = 0x02;

// A request as it came off the wire.
struct WireRequest {
    uint16_t opcode = 0;
    uint16_t sequence = 0;
    uint32_t callerWord1 = 0;
    uint32_t callerWord2 = 0;
    std::vector<uint8_t> payload;
};

// One reply packet, before it is framed.
struct WirePacket {
    uint16_t status = 1;
    bool continued = false;
    std::vector<uint8_t> data;
};

// Big-endian helpers of the simulator.
void appendU8(std::vector<uint8_t>& out, uint8_t v);
void appendU16(std::vector<uint8_t>& out, uint16_t v);
void appendU32(std::vector<uint8_t>& out, uint32_t v);
uint16_t readU16(const uint8_t* p);
uint32_t readU32(const uint8_t* p);

// Parses a whole packet; nothing when the bytes are short, the magic is
// wrong, or the data length disagrees with the bytes given.
std::optional<WireRequest> parseRequest(const uint8_t* bytes, size_t length);

// The full length of the packet at the front of a stream buffer, or 0 when
// the header is not complete yet.
size_t streamPacketLength(const std::vector<uint8_t>& buffer);

// Frames a reply to `request`: same opcode and sequence, version 0x10,
// status flag set, continued flag as given.
std::vector<uint8_t> frameReply(const WireRequest& request, const WirePacket& packet);

} // namespace printersim
