// TIFF LZW (compression 5) coding of one strip, with the horizontal
// differencing of Predictor 2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdl::lzw {

// Appends the lowest `bits` bits of `code` at bit position *bitpos of `out`
// (capacity bytes, zero-filled), most significant bit first. Returns 0, or
// 201 when the position has reached the capacity (also when the last bit
// written filled it); no bit is written past the capacity.
uint32_t writebits(uint16_t code, uint8_t bits, uint8_t* out, uint64_t* bitpos, size_t capacity);

// Codes `len` input bytes into `out` (zero-filled, *size bytes of capacity).
// On 0 *size holds the bytes produced; 207 when the code did not fit, an
// exact fit included.
uint32_t compresslzwstrip(const uint8_t* in, size_t len, uint8_t* out, size_t* size);

// Predictor 2 for 8-bit samples: every sample from the last pixel down to
// the second becomes its difference to the same sample one pixel left.
void difference_line(uint8_t* line, size_t bytes, size_t samplesPerPixel);

} // namespace cdl::lzw
