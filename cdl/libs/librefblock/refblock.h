// The layout of the printer's chart reference data block and the check that
// every record of a block lies inside its size. The colour data plug-in's
// decoder builds on it, and the device operator runs the check on a block it
// fetched before it hands the block on, without linking the decoder.
//
// Layout (all numbers unsigned big-endian): a 37-byte header, then the chart
// records one after the other; each record is a 21-byte head followed by
// columns × rows patches of bytes-per-patch bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdl::refdata {

// Header fields (offsets from the start of the block).
inline constexpr uint64_t kHdrFormat = 0;
inline constexpr uint64_t kHdrChartCount = 1;
inline constexpr uint64_t kHdrInstrument = 2;
inline constexpr uint64_t kHdrInstrumentSize = 32;
inline constexpr uint64_t kHdrBacking = 34;
inline constexpr uint64_t kHdrTemperature = 35;
inline constexpr uint64_t kHdrHumidity = 36;
inline constexpr uint64_t kHeaderSize = 37;

// Chart record fields (offsets from the start of the record).
inline constexpr uint64_t kRecId = 0;
inline constexpr uint64_t kRecLength = 1; // bytes after this field
inline constexpr uint64_t kRecPatchCount = 5;
inline constexpr uint64_t kRecColumns = 9;
inline constexpr uint64_t kRecRows = 11;
inline constexpr uint64_t kRecIllumination = 14;
inline constexpr uint64_t kRecObserver = 15;
inline constexpr uint64_t kRecFilter = 17;
inline constexpr uint64_t kRecDirection = 18;
inline constexpr uint64_t kRecBytesPerPatch = 19;
inline constexpr uint64_t kRecPatches = 21;
// The length field counts the 16 head bytes after it plus the patch data.
inline constexpr uint64_t kRecLengthFieldEnd = 5;
inline constexpr uint64_t kRecHeadAfterLength = 16;

// Documented limits of the block.
inline constexpr uint8_t kFormat = 1;
inline constexpr uint32_t kMaxCharts = 64;
inline constexpr uint8_t kBackingLimit = 3; // backing codes 0..2
inline constexpr uint8_t kDirectionTopDown = 0;
inline constexpr uint8_t kDirectionBottomUp = 1;

// Size to pass when the caller does not know the block's size (the exports
// take none); the device operator checks the size before it hands a block on.
inline constexpr uint64_t kUnknownSize = UINT64_MAX;

// Result codes of the reference data family.
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kBadData = 402;
inline constexpr uint32_t kNoMemory = 403;

// The head fields of one chart record that a walk over the records needs.
struct RecordHead {
    uint8_t id;
    uint32_t length;
    uint64_t patchSlots; // columns × rows
    uint16_t bytesPerPatch;
    uint8_t direction;
};

// True when [offset, offset + length) lies inside the block. Offsets and
// lengths come from 32-bit fields summed at most 64 times, so 64-bit sums
// cannot wrap.
inline bool inside(uint64_t size, uint64_t offset, uint64_t length) {
    return offset <= size && length <= size - offset;
}

// The head of the record at `rec` (at least kRecPatches bytes).
RecordHead read_head(const uint8_t* rec);

// The length field must count exactly the head bytes after it and the patch
// data: 16 + columns × rows × bytes per patch.
inline bool length_matches(const RecordHead& h) {
    return static_cast<uint64_t>(h.length) ==
           kRecHeadAfterLength + h.patchSlots * static_cast<uint64_t>(h.bytesPerPatch);
}

// Steps over the record at `offset`, checking that its head and its whole
// body lie inside the block and that its length matches its own grid. On
// success `next` is the offset of the record after it.
bool walk_record(const uint8_t* block, uint64_t size, uint64_t offset, RecordHead* head,
                 uint64_t* next);

// Checks that the header and every chart record the header announces lie
// inside `size` bytes: what the device operator runs on a fetched block
// before it hands the block on. Returns 0 or 402.
uint32_t check_block_size(const uint8_t* block, uint64_t size);

} // namespace cdl::refdata
