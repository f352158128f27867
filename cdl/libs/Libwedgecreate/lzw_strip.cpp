// The LZW coder of the chart writer. The string table is keyed by (code of
// the current string, next byte) in an open-addressed hash, since a strip
// can be 32 MiB and the table is rebuilt every 3838 codes.
//
// Two choices of this coder are fixed because the files are compared byte
// for byte: the code width grows as soon as the next free code reaches
// 2^width (the "early change" that TIFF readers expect), and when entry 4095
// has been added the pending single byte is written in 12 bits, followed by
// a 12-bit Clear, after which coding starts afresh with an empty string.

#include "lzw_strip.h"

#include "lmxcdl.h"

#include <cstring>
#include <vector>

namespace cdl::lzw {
namespace {

constexpr uint16_t kClear = 256;
constexpr uint16_t kEnd = 257;
constexpr uint16_t kFirstFree = 258;
constexpr uint8_t kMinWidth = 9;
constexpr uint8_t kMaxWidth = 12;
constexpr uint32_t kNoString = 0xFFFFFFFF;

// (prefix code, byte) -> code, valid only for the current generation so a
// table reset costs nothing.
class string_table {
public:
    string_table() : keys_(kSlots), codes_(kSlots), gens_(kSlots, 0) {}

    void reset() { ++gen_; }

    // The code of prefix + byte, or -1.
    int find(uint16_t prefix, uint8_t byte, size_t* slot) const {
        uint32_t key = (uint32_t(prefix) << 8) | byte;
        size_t i = hash(key);
        while (gens_[i] == gen_) {
            if (keys_[i] == key) {
                return codes_[i];
            }
            i = (i + 1) & (kSlots - 1);
        }
        *slot = i;
        return -1;
    }

    void add(size_t slot, uint16_t prefix, uint8_t byte, uint16_t code) {
        keys_[slot] = (uint32_t(prefix) << 8) | byte;
        codes_[slot] = code;
        gens_[slot] = gen_;
    }

private:
    static constexpr size_t kSlots = 16384; // 4096 entries at most: load below 1/4
    static size_t hash(uint32_t key) { return (key * 2654435761u) >> 18; }

    std::vector<uint32_t> keys_;
    std::vector<uint16_t> codes_;
    std::vector<uint32_t> gens_;
    uint32_t gen_ = 1;
};

// Most-significant-first bit writer over a caller's buffer.
class bit_sink {
public:
    bit_sink(uint8_t* out, size_t capacity) : out_(out), capacityBits_(uint64_t(capacity) * 8) {}

    void put(uint16_t code, uint8_t bits) {
        if (full_) {
            return;
        }
        if (writebits(code, bits, out_, &pos_, capacityBits_ / 8) != 0) {
            full_ = true;
        }
    }
    bool full() const { return full_; }
    uint64_t bits() const { return pos_; }

private:
    uint8_t* out_;
    uint64_t capacityBits_;
    uint64_t pos_ = 0;
    bool full_ = false;
};

} // namespace

uint32_t writebits(uint16_t code, uint8_t bits, uint8_t* out, uint64_t* bitpos, size_t capacity) {
    const uint64_t limit = uint64_t(capacity) * 8;
    uint64_t pos = *bitpos;
    while (bits > 0) {
        if (pos >= limit) {
            *bitpos = pos;
            return LMXCDL_CHART_STRIP_FULL;
        }
        const unsigned off = unsigned(pos & 7);
        const unsigned take = bits < 8 - off ? bits : 8 - off;
        const unsigned chunk = (unsigned(code) >> (bits - take)) & ((1u << take) - 1);
        out[pos >> 3] |= uint8_t(chunk << (8 - off - take));
        pos += take;
        bits = uint8_t(bits - take);
    }
    *bitpos = pos;
    return pos >= limit ? LMXCDL_CHART_STRIP_FULL : LMXCDL_OK;
}

uint32_t compresslzwstrip(const uint8_t* in, size_t len, uint8_t* out, size_t* size) {
    bit_sink sink(out, *size);
    string_table table;
    uint8_t width = kMinWidth;
    uint16_t next = kFirstFree;
    uint32_t w = kNoString;

    sink.put(kClear, width);
    for (size_t i = 0; i < len && !sink.full(); ++i) {
        const uint8_t c = in[i];
        if (w == kNoString) {
            w = c;
            continue;
        }
        size_t slot = 0;
        int found = table.find(uint16_t(w), c, &slot);
        if (found >= 0) {
            w = uint32_t(found);
            continue;
        }
        sink.put(uint16_t(w), width);
        table.add(slot, uint16_t(w), c, next);
        ++next;
        w = c;
        if (next == (1u << width)) {
            if (width < kMaxWidth) {
                ++width;
            } else {
                // Table full after entry 4095.
                sink.put(uint16_t(w), kMaxWidth);
                sink.put(kClear, kMaxWidth);
                table.reset();
                next = kFirstFree;
                width = kMinWidth;
                w = kNoString;
            }
        }
    }
    if (w != kNoString) {
        sink.put(uint16_t(w), width);
    }
    sink.put(kEnd, width);

    const uint64_t bytes = (sink.bits() + 7) / 8;
    if (sink.full() || bytes > *size) {
        return LMXCDL_CHART_NO_LAYOUT; // the writer's signal to retry with more room
    }
    *size = size_t(bytes);
    return LMXCDL_OK;
}

void difference_line(uint8_t* line, size_t bytes, size_t samplesPerPixel) {
    for (size_t i = bytes; i-- > samplesPerPixel;) {
        line[i] = uint8_t(line[i] - line[i - samplesPerPixel]);
    }
}

} // namespace cdl::lzw
