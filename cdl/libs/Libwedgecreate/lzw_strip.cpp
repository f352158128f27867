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

#include <algorithm>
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

// (prefix code, byte) -> code in one open-addressed array of 32-bit slots:
// the 20-bit key above the 12-bit code. New codes start at 258, so a slot
// of 0 is always empty; the 64 KiB array stays in cache and is cleared on
// every table reset (at most once per 3838 codes).
class string_table {
public:
    string_table() : slots_(kSlots, 0), recent_(kCodes, 0) {}

    void reset() {
        std::fill(slots_.begin(), slots_.end(), 0u);
        std::fill(recent_.begin(), recent_.end(), 0u);
    }

    // The code of prefix + byte, or -1 with *slot the free slot to add it.
    // Chart lines repeat, so a string is mostly followed by the byte that
    // followed it last time: that pair is remembered per prefix and
    // answered before the hash is probed.
    int find(uint32_t prefix, uint8_t byte, size_t* slot) {
        const uint32_t r = recent_[prefix];
        if (r != 0 && (r >> 12) == byte) {
            return int(r & 0xFFF);
        }
        const uint32_t key = (prefix << 8) | byte;
        size_t i = (key * 2654435761u) >> 18;
        for (;;) {
            const uint32_t v = slots_[i];
            if (v == 0) {
                *slot = i;
                return -1;
            }
            if ((v >> 12) == key) {
                recent_[prefix] = (uint32_t(byte) << 12) | (v & 0xFFF);
                return int(v & 0xFFF);
            }
            i = (i + 1) & (kSlots - 1);
        }
    }

    void add(size_t slot, uint32_t prefix, uint8_t byte, uint16_t code) {
        slots_[slot] = (((prefix << 8) | byte) << 12) | code;
        recent_[prefix] = (uint32_t(byte) << 12) | code;
    }

private:
    static constexpr size_t kSlots = 16384; // 4096 entries at most: load below 1/4
    static constexpr size_t kCodes = 4096;
    std::vector<uint32_t> slots_;
    std::vector<uint32_t> recent_; // per prefix code: (byte << 12) | code, 0 none
};

// Most-significant-first bit writer over a caller's buffer, through a
// 64-bit accumulator; it stops at the capacity like writebits.
class bit_sink {
public:
    bit_sink(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}

    void put(uint16_t code, uint8_t bits) {
        acc_ = (acc_ << bits) | code;
        held_ += bits;
        total_ += bits;
        while (held_ >= 8) {
            held_ -= 8;
            if (at_ >= capacity_) {
                full_ = true;
                return;
            }
            out_[at_++] = uint8_t(acc_ >> held_);
        }
    }
    // Writes the last partial byte; true when everything fit with room to
    // spare (an output ending exactly at the capacity counts as full).
    bool finish() {
        if (held_ > 0 && !full_) {
            if (at_ >= capacity_) {
                full_ = true;
            } else {
                out_[at_++] = uint8_t(acc_ << (8 - held_));
            }
        }
        return !full_ && total_ < uint64_t(capacity_) * 8;
    }
    bool full() const { return full_; }
    uint64_t bits() const { return total_; }

private:
    uint8_t* out_;
    size_t capacity_;
    size_t at_ = 0;
    uint64_t acc_ = 0;
    unsigned held_ = 0;
    uint64_t total_ = 0;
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

// Appends whole bytes to a growing vector (the streaming form); the bits of
// a partial byte stay in the accumulator between pieces.
class vector_sink {
public:
    explicit vector_sink(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint16_t code, uint8_t bits) {
        acc_ = (acc_ << bits) | code;
        held_ += bits;
        while (held_ >= 8) {
            held_ -= 8;
            out_.push_back(uint8_t(acc_ >> held_));
        }
    }
    void finish() {
        if (held_ > 0) {
            out_.push_back(uint8_t(acc_ << (8 - held_)));
            held_ = 0;
        }
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    unsigned held_ = 0;
};

// The coder's state between pieces of one strip.
struct coder_state {
    string_table table;
    uint8_t width = kMinWidth;
    uint16_t next = kFirstFree;
    uint32_t w = kNoString;
};

// Codes bytes through the state into the sink (steps 2.1 to 2.3).
template <class Sink>
static void code_bytes(coder_state& st, Sink& sink, const uint8_t* in, size_t len) {
    uint32_t w = st.w;
    for (size_t i = 0; i < len; ++i) {
        const uint8_t c = in[i];
        if (w == kNoString) {
            w = c;
            continue;
        }
        size_t slot = 0;
        int found = st.table.find(w, c, &slot);
        if (found >= 0) {
            w = uint32_t(found);
            continue;
        }
        sink.put(uint16_t(w), st.width);
        st.table.add(slot, w, c, st.next);
        ++st.next;
        w = c;
        if (st.next == (1u << st.width)) {
            if (st.width < kMaxWidth) {
                ++st.width;
            } else {
                // Table full after entry 4095.
                sink.put(uint16_t(w), kMaxWidth);
                sink.put(kClear, kMaxWidth);
                st.table.reset();
                st.next = kFirstFree;
                st.width = kMinWidth;
                w = kNoString;
            }
        }
    }
    st.w = w;
}

// The end of a strip: the pending string, then End-of-Information.
template <class Sink>
static void code_end(coder_state& st, Sink& sink) {
    if (st.w != kNoString) {
        sink.put(uint16_t(st.w), st.width);
    }
    sink.put(kEnd, st.width);
}

uint32_t compresslzwstrip(const uint8_t* in, size_t len, uint8_t* out, size_t* size) {
    bit_sink sink(out, *size);
    coder_state st;
    sink.put(kClear, st.width);
    code_bytes(st, sink, in, len);
    code_end(st, sink);
    const uint64_t bytes = (sink.bits() + 7) / 8;
    if (!sink.finish() || bytes > *size) {
        return LMXCDL_CHART_NO_LAYOUT; // the writer's signal to retry with more room
    }
    *size = size_t(bytes);
    return LMXCDL_OK;
}

strip_encoder::strip_encoder() : state_(std::make_unique<coder_state>()) {
    restart();
}

strip_encoder::~strip_encoder() = default;

void strip_encoder::restart() {
    *state_ = coder_state{};
    code_.clear();
    sink_ = std::make_unique<vector_sink>(code_);
    sink_->put(kClear, state_->width);
}

void strip_encoder::feed(const uint8_t* in, size_t len) {
    code_bytes(*state_, *sink_, in, len);
}

const std::vector<uint8_t>& strip_encoder::finish() {
    code_end(*state_, *sink_);
    sink_->finish();
    return code_;
}

void difference_line(uint8_t* line, size_t bytes, size_t samplesPerPixel) {
    for (size_t i = bytes; i-- > samplesPerPixel;) {
        line[i] = uint8_t(line[i] - line[i - samplesPerPixel]);
    }
}

} // namespace cdl::lzw
