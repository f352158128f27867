// Packet framing of the simulated printer.

#include "simWire.h"

namespace printersim {

// Appends one byte.
void appendU8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}

// Appends a big-endian 16-bit value.
void appendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v & 0xFF));
}

// Appends a big-endian 32-bit value.
void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    appendU16(out, uint16_t(v >> 16));
    appendU16(out, uint16_t(v & 0xFFFF));
}

// Reads a big-endian 16-bit value.
uint16_t readU16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Reads a big-endian 32-bit value.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(readU16(p)) << 16 | readU16(p + 2);
}

// Parses a whole packet.
std::optional<WireRequest> parseRequest(const uint8_t* bytes, size_t length) {
    if (length < kWireHeaderSize || bytes[0] != 0xCD || bytes[1] != 0xCA) {
        return std::nullopt;
    }
    size_t dataLength = readU16(bytes + 8);
    if (length != kWireHeaderSize + dataLength) {
        return std::nullopt;
    }
    WireRequest r;
    r.opcode = readU16(bytes + 4);
    r.sequence = readU16(bytes + 6);
    r.callerWord1 = readU32(bytes + 10);
    r.callerWord2 = readU32(bytes + 14);
    r.payload.assign(bytes + kWireHeaderSize, bytes + length);
    return r;
}

// The full length of the packet at the front of a stream buffer.
size_t streamPacketLength(const std::vector<uint8_t>& buffer) {
    if (buffer.size() < kWireHeaderSize) {
        return 0;
    }
    return kWireHeaderSize + readU16(buffer.data() + 8);
}

// Frames a reply to `request`.
std::vector<uint8_t> frameReply(const WireRequest& request, const WirePacket& packet) {
    std::vector<uint8_t> out;
    out.reserve(kWireHeaderSize + packet.data.size());
    appendU8(out, 0xCD);
    appendU8(out, 0xCA);
    appendU8(out, 0x10);
    appendU8(out, uint8_t(kWireFlagStatus | (packet.continued ? kWireFlagContinued : 0)));
    appendU16(out, request.opcode);
    appendU16(out, request.sequence);
    appendU16(out, uint16_t(packet.data.size()));
    appendU32(out, 0);
    appendU32(out, 0);
    appendU16(out, packet.status);
    out.insert(out.end(), packet.data.begin(), packet.data.end());
    return out;
}

} // namespace printersim
