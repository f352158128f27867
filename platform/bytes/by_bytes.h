// Reading and writing the big-endian numbers of the printer's wire formats
// and data blocks, and the value of one hexadecimal digit (percent escapes,
// serial numbers). Header-only: the device service, the plug-ins and the
// programs all read these formats.
#pragma once

#include <cstdint>

namespace orv::bytes {

inline constexpr uint16_t be16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

inline constexpr uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline constexpr void putBe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline constexpr void putBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The value of one hexadecimal digit (either case), or -1.
inline constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace orv::bytes
