/*
 * Reads big-endian record heads and steps from one chart record to the next, moving on only when a
 * record's length agrees with its own grid and fits the block; the block check repeats that step
 * until the announced charts are done or one fails.
 */
#include "refblock.h"

#include "bytes/by_bytes.h"

namespace cdl::refdata {

RecordHead read_head(const uint8_t* rec) {
    RecordHead h{};
    h.id = rec[kRecId];
    h.length = orv::bytes::be32(rec + kRecLength);
    // Widened before multiplying, so the later product with bytes per patch is also 64-bit.
    h.patchSlots = static_cast<uint64_t>(orv::bytes::be16(rec + kRecColumns)) *
                   orv::bytes::be16(rec + kRecRows);
    h.bytesPerPatch = orv::bytes::be16(rec + kRecBytesPerPatch);
    h.direction = rec[kRecDirection];
    return h;
}

bool walk_record(const uint8_t* block, uint64_t size, uint64_t offset, RecordHead* head,
                 uint64_t* next) {
    if (!inside(size, offset, kRecPatches)) {
        return false;
    }
    *head = read_head(block + offset);
    if (!length_matches(*head) ||
        !inside(size, offset, kRecLengthFieldEnd + static_cast<uint64_t>(head->length))) {
        // The head is already filled in here, but next is left unchanged.
        return false;
    }
    *next = offset + kRecLengthFieldEnd + head->length;
    return true;
}

uint32_t check_block_size(const uint8_t* block, uint64_t size) {
    if (block == nullptr || !inside(size, 0, kHeaderSize)) {
        return kBadData;
    }
    const uint32_t charts = block[kHdrChartCount];
    if (charts > kMaxCharts) {
        return kBadData;
    }
    // The first record's head is read by every check, even with no charts.
    if (!inside(size, 0, kHeaderSize + kRecPatches)) {
        return kBadData;
    }
    uint64_t offset = kHeaderSize;
    for (uint32_t i = 0; i < charts; ++i) {
        RecordHead head{};
        // Offset goes in by value and comes back advanced: 2 × 3 patches of 62 bytes give length
        // 388, so 37 becomes 430.
        if (!walk_record(block, size, offset, &head, &offset)) {
            return kBadData;
        }
    }
    return kOk;
}

} // namespace cdl::refdata
