// TIFF LZW (compression 5) coding of one strip, with the horizontal
// differencing of Predictor 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cdl::lzw {

// Appends the lowest `bits` bits of `code` at bit position *bitpos of `out`
// (capacity bytes, zero-filled), most significant bit first. Returns 0, or
// 201 when the position has reached the capacity (also when the last bit
// written filled it); no bit is written past the capacity.
uint32_t writebits(uint16_t code, uint8_t bits, uint8_t* out, uint64_t* bitpos, size_t capacity);

// Codes `len` input bytes into `out` (*size bytes of capacity; whole bytes
// are written, so it need not be cleared).
// On 0 *size holds the bytes produced; 207 when the code did not fit, an
// exact fit included.
uint32_t compresslzwstrip(const uint8_t* in, size_t len, uint8_t* out, size_t* size);

struct coder_state;
class vector_sink;

// Codes one strip handed over in pieces (line by line), so no copy of the
// whole strip is needed; the bytes equal compresslzwstrip's for the
// concatenated pieces.
class strip_encoder {
public:
    strip_encoder();
    ~strip_encoder();
    strip_encoder(const strip_encoder&) = delete;
    strip_encoder& operator=(const strip_encoder&) = delete;

    // Starts a new strip (Clear written).
    void restart();
    // Codes the next piece of the strip.
    void feed(const uint8_t* in, size_t len);
    // Ends the strip; the code bytes, valid until the next restart.
    const std::vector<uint8_t>& finish();

private:
    std::unique_ptr<coder_state> state_;
    std::unique_ptr<vector_sink> sink_;
    std::vector<uint8_t> code_;
};

// Predictor 2 for 8-bit samples: every sample from the last pixel down to
// the second becomes its difference to the same sample one pixel left.
void difference_line(uint8_t* line, size_t bytes, size_t samplesPerPixel);

} // namespace cdl::lzw
