// Small helpers shared by the job decoders: big-endian reads and the
// failure report.
#pragma once

#include <cstdint>
#include <string>

namespace orv::sim::jobs::detail {

// Big-endian 16-bit value at `p`.
inline uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Big-endian 32-bit value at `p`.
inline uint32_t u32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Sets the reason and answers false.
inline bool fail(std::string* error, std::string reason) {
    if (error != nullptr)
        *error = std::move(reason);
    return false;
}

} // namespace orv::sim::jobs::detail
