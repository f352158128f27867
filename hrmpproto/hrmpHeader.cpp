// Encoding and decoding of the HRMP packet header.

#include "hrmpproto/hrmpHeader.h"

namespace hrmp {

// A request header: magic, version 0x10, flags 0x04, status 0.
Header requestHeader(uint16_t opcode, uint16_t sequence, uint16_t dataLength, uint32_t callerWord1,
                     uint32_t callerWord2) {
    Header h;
    h.opcode = opcode;
    h.sequence = sequence;
    h.dataLength = dataLength;
    h.callerWord1 = callerWord1;
    h.callerWord2 = callerWord2;
    return h;
}

// Writes `h` with the magic into the 20 bytes at `out`.
void writeHeader(uint8_t* out, const Header& h) {
    out[kOffMagic] = kMagic0;
    out[kOffMagic + 1] = kMagic1;
    out[kOffVersion] = h.version;
    out[kOffFlags] = h.flags;
    putU16(out + kOffOpcode, h.opcode);
    putU16(out + kOffSequence, h.sequence);
    putU16(out + kOffDataLength, h.dataLength);
    putU32(out + kOffCallerWord1, h.callerWord1);
    putU32(out + kOffCallerWord2, h.callerWord2);
    putU16(out + kOffStatus, h.status);
}

// Reads the header at `in`; false for a short buffer or a wrong magic.
bool readHeader(const uint8_t* in, size_t length, Header* out) {
    if (!in || !out || length < kHeaderSize || in[kOffMagic] != kMagic0 ||
        in[kOffMagic + 1] != kMagic1) {
        return false;
    }
    out->version = in[kOffVersion];
    out->flags = in[kOffFlags];
    out->opcode = getU16(in + kOffOpcode);
    out->sequence = getU16(in + kOffSequence);
    out->dataLength = getU16(in + kOffDataLength);
    out->callerWord1 = getU32(in + kOffCallerWord1);
    out->callerWord2 = getU32(in + kOffCallerWord2);
    out->status = getU16(in + kOffStatus);
    return true;
}

} // namespace hrmp
