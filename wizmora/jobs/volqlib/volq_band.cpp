// Band writer: rows of plane data become raster row commands, with trailing
// blank bytes cut, blank rows collapsed into one Y offset and each row sent
// raw, PackBits-encoded or delta-encoded against the row above.
#include "volq_private.h"
#include "zrsafe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Generation-mode bases by plane count and colour space.
constexpr int32_t kModeInk4 = 4000;
constexpr int32_t kModeAdditive3 = 3000;
constexpr int32_t kModeInk1 = 1000;
constexpr int32_t kModeAdditive1 = 2000;
constexpr int32_t kModeOther = 5000;

// Longest PackBits run and longest delta-row replacement stretch.
constexpr int32_t kMaxRun = 128;
constexpr int32_t kMaxReplacement = 8;
// Offsets from 31 on continue in extra bytes.
constexpr int32_t kOffsetEscape = 31;

// Start of row `row` of a plane, or null when the plane has no such row.
const uint8_t* planeRow(const VOLQLib_PlaneRecord_t* plane, int32_t row) {
    if (plane == nullptr || plane->firstRow == nullptr || plane->stride <= 0 || row < 0 ||
        row >= plane->rows)
        return nullptr;
    return plane->firstRow + static_cast<size_t>(row) * static_cast<size_t>(plane->stride);
}

// Bytes of a row of `depth` bits per pixel over the printable width.
int64_t rowBytes(const VOLQLib_t* context, int32_t depth) {
    return (static_cast<int64_t>(depth) * context->printableWidth + 7) / 8;
}

// True when no byte of the row differs from the blank byte.
bool allBlank(const uint8_t* row, int32_t length, uint8_t blank) {
    for (int32_t i = 0; i < length; ++i)
        if (row[i] != blank)
            return false;
    return true;
}

// Length of the row once its trailing blank bytes are cut.
int32_t cutTrailingBlank(const uint8_t* row, int32_t length, uint8_t blank) {
    while (length > 0 && row[length - 1] == blank)
        --length;
    return length;
}

// Sends one row command, ESC "*b<n>V" or the last plane's ESC "*b<n>W", and
// its bytes.
int32_t sendRowCommand(VOLQLib_t* context, bool last, const uint8_t* bytes, int32_t length) {
    char command[32];
    int32_t rc = volq::sendFormatted(context, command, sizeof command,
                                     last ? "\x1B*b%dW" : "\x1B*b%dV", length);
    if (rc != 0 || length == 0)
        return rc;
    return GData_SendData(context, bytes, length, 0);
}

// True when the whole row of every plane is blank under the mode's rules.
bool rowIsBlank(const VOLQLib_t* context, const VOLQLib_PlaneNode_t* planes, int32_t mode,
                int32_t row) {
    if (mode >= kModeAdditive3 && mode <= kModeAdditive3 + VOLQLIB_METHOD_DELTA_PACKBITS) {
        int checked = 0;
        for (const VOLQLib_PlaneNode_t* node = planes; node != nullptr && checked < 3;
             node = node->next, ++checked)
            if (!sIsThisAll255(context, node->record, node->depth, row))
                return false;
        return true;
    }
    const bool additive =
        mode >= kModeAdditive1 && mode <= kModeAdditive1 + VOLQLIB_METHOD_DELTA_PACKBITS;
    const uint8_t blank = additive ? 0xFF : 0x00;
    for (const VOLQLib_PlaneNode_t* node = planes; node != nullptr; node = node->next) {
        const uint8_t* bytes = planeRow(node->record, row);
        if (bytes != nullptr && !allBlank(bytes, node->record->stride, blank))
            return false;
    }
    return true;
}

} // namespace

namespace volq {

// Delta-row commands for every stretch of bytes that differ from the seed.
int32_t deltaRowEncode(const uint8_t* row, const uint8_t* seed, int32_t length, uint8_t* output,
                       int32_t capacity) {
    int32_t out = 0;
    int32_t position = 0;
    auto seedAt = [seed](int32_t i) -> uint8_t { return seed != nullptr ? seed[i] : 0; };
    while (true) {
        int32_t start = position;
        while (start < length && row[start] == seedAt(start))
            ++start;
        if (start >= length)
            break;
        int32_t offset = start - position;
        int32_t end = start;
        while (end < length && row[end] != seedAt(end))
            ++end;
        int32_t at = start;
        while (at < end) {
            int32_t count = std::min(end - at, kMaxReplacement);
            int32_t commandOffset = at == start ? offset : 0;
            if (out >= capacity)
                return -1;
            output[out++] =
                static_cast<uint8_t>(((count - 1) << 5) | std::min(commandOffset, kOffsetEscape));
            if (commandOffset >= kOffsetEscape) {
                int32_t rest = commandOffset - kOffsetEscape;
                while (rest >= 255) {
                    if (out >= capacity)
                        return -1;
                    output[out++] = 255;
                    rest -= 255;
                }
                if (out >= capacity)
                    return -1;
                output[out++] = static_cast<uint8_t>(rest);
            }
            if (capacity - out < count)
                return -1;
            memcpy(output + out, row + at, static_cast<size_t>(count));
            out += count;
            at += count;
        }
        position = end;
    }
    return out;
}

} // namespace volq

extern "C" {

// Base of the generation mode plus the method.
int32_t VOLQLibToHRMPGenMode(const VOLQLib_t* context, int32_t method) {
    int32_t base = kModeOther;
    if (context->planeCount == 4 && context->colorSpace == VOLQLIB_COLORSPACE_INK)
        base = kModeInk4;
    else if (context->planeCount == 3 && context->colorSpace == VOLQLIB_COLORSPACE_ADDITIVE)
        base = kModeAdditive3;
    else if (context->planeCount == 1 && context->colorSpace == VOLQLIB_COLORSPACE_INK)
        base = kModeInk1;
    else if (context->planeCount == 1 && context->colorSpace == VOLQLIB_COLORSPACE_ADDITIVE)
        base = kModeAdditive1;
    return base + method;
}

// TIFF PackBits: repeat runs for three or more equal bytes, literals else.
int32_t packRowData(const uint8_t* row, int32_t length, uint8_t* output, int32_t capacity) {
    int32_t in = 0;
    int32_t out = 0;
    while (in < length) {
        int32_t run = 1;
        while (in + run < length && run < kMaxRun && row[in + run] == row[in])
            ++run;
        if (run >= 3) {
            if (capacity - out < 2)
                return -1;
            output[out++] = static_cast<uint8_t>(1 - run);
            output[out++] = row[in];
            in += run;
            continue;
        }
        // A literal runs until three equal bytes begin or 128 bytes are taken.
        int32_t literal = 0;
        while (in + literal < length && literal < kMaxRun) {
            int32_t i = in + literal;
            if (i + 2 < length && row[i] == row[i + 1] && row[i] == row[i + 2])
                break;
            ++literal;
        }
        if (capacity - out < literal + 1)
            return -1;
        output[out++] = static_cast<uint8_t>(literal - 1);
        memcpy(output + out, row + in, static_cast<size_t>(literal));
        out += literal;
        in += literal;
    }
    return out;
}

// True when the row is all 0xFF over the printable width, or absent.
int sIsThisAll255(const VOLQLib_t* context, const VOLQLib_PlaneRecord_t* plane, uint8_t depth,
                  int32_t row) {
    const uint8_t* bytes = planeRow(plane, row);
    if (bytes == nullptr)
        return 1;
    // Never read past the row the caller gave, whatever the width says.
    int64_t length = std::min<int64_t>(rowBytes(context, depth), plane->stride);
    return allBlank(bytes, static_cast<int32_t>(length), 0xFF) ? 1 : 0;
}

// Appends a fresh node to the list.
VOLQLib_PlaneNode_t* addPlane(VOLQLib_PlaneNode_t* list) {
    auto* node = static_cast<VOLQLib_PlaneNode_t*>(calloc(1, sizeof(VOLQLib_PlaneNode_t)));
    if (node == nullptr)
        return nullptr;
    node->depth = 0xFF;
    if (list != nullptr)
        getLastPlane(list)->next = node;
    return node;
}

// The last node of the list.
VOLQLib_PlaneNode_t* getLastPlane(VOLQLib_PlaneNode_t* list) {
    while (list != nullptr && list->next != nullptr)
        list = list->next;
    return list;
}

// Frees every node of the list (the plane records are the caller's).
void deletePlane(VOLQLib_PlaneNode_t* list) {
    while (list != nullptr) {
        VOLQLib_PlaneNode_t* next = list->next;
        free(list);
        list = next;
    }
}

// Writes the compression command only when the method changes.
int32_t volq_ChangeCompressionMode(VOLQLib_t* context, int32_t method) {
    if (method == context->compressionMethod)
        return VOLQLIB_OK;
    context->compressionMethod = static_cast<int16_t>(method & 0xFF);
    char command[16];
    return volq::sendFormatted(context, command, sizeof command, "\x1B*b%dM", method);
}

// One row-encoding buffer sized for the method's worst case over all planes.
int32_t VOLQLib_Low_KeepWorkingMemory(VOLQLib_t* context, int32_t method, int32_t width) {
    if (method == VOLQLIB_METHOD_RAW) {
        VOLQLib_Low_FreeWorkingMemory(context, 1);
        return VOLQLIB_OK;
    }
    int32_t depth = 0;
    for (int8_t d : context->planeDepths)
        depth = std::max<int32_t>(depth, d);
    int64_t rb = (static_cast<int64_t>(width) * depth + 7) / 8;
    if (rb < 0)
        rb = 0;
    int64_t packBound = rb + (rb + 126) / 127;
    int64_t deltaBound = rb * 9 / 8 + 1;
    int64_t perPlane =
        method == VOLQLIB_METHOD_PACKBITS ? packBound : std::max(packBound, deltaBound);
    int64_t size = perPlane * context->planeCount;
    if (size > INT32_MAX)
        return VOLQLIB_NO_MEMORY;
    if (context->workingMemory != nullptr && context->workingMemorySize == size)
        return VOLQLIB_OK;
    VOLQLib_Low_FreeWorkingMemory(context, 1);
    context->workingMemory = static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + 1));
    if (context->workingMemory == nullptr)
        return VOLQLIB_NO_MEMORY;
    context->workingMemorySize = static_cast<int32_t>(size);
    return VOLQLIB_OK;
}

// Forgets the working memory, freeing it when asked.
void VOLQLib_Low_FreeWorkingMemory(VOLQLib_t* context, int32_t release) {
    if (release != 0)
        free(context->workingMemory);
    context->workingMemory = nullptr;
    context->workingMemorySize = 0;
}

// Writes `rows` rows of the plane list.
int32_t VOLQLib_Low_SendBand(VOLQLib_t* context, const VOLQLib_PlaneNode_t* planes, int32_t rows,
                             int32_t method, int32_t skip) {
    if (method != VOLQLIB_METHOD_RAW && method != VOLQLIB_METHOD_PACKBITS &&
        method != VOLQLIB_METHOD_DELTA && method != VOLQLIB_METHOD_DELTA_PACKBITS)
        return VOLQLIB_BAD_ARGUMENT;
    const int32_t mode = VOLQLibToHRMPGenMode(context, method);
    const int32_t base = mode - method;
    if (method != VOLQLIB_METHOD_RAW && context->workingMemory != nullptr)
        memset(context->workingMemory, 0, static_cast<size_t>(context->workingMemorySize));
    // Blank bytes are cut from the end of raw and PackBits rows: 0xFF for
    // the additive modes, 0x00 for ink planes.
    const uint8_t cutBlank =
        (base == kModeAdditive1 || base == kModeAdditive3) ? uint8_t{0xFF} : uint8_t{0x00};
    uint8_t* work = context->workingMemory;
    const int32_t workSize = context->workingMemorySize;

    bool followsSkipped = false;
    for (int32_t r = 0; r < rows; ++r) {
        if (skip == 1 && rowIsBlank(context, planes, mode, r)) {
            context->pendingBlankRows += 1;
            continue;
        }
        if (context->pendingBlankRows > 0) {
            char command[32];
            int32_t rc = volq::sendFormatted(context, command, sizeof command, "\x1B*b%dY",
                                             context->pendingBlankRows);
            if (rc != 0)
                return rc;
            context->pendingBlankRows = 0;
            followsSkipped = true;
        }
        int32_t k = 0;
        for (const VOLQLib_PlaneNode_t* node = planes; node != nullptr; node = node->next) {
            ++k;
            const bool last = k == context->planeCount;
            const VOLQLib_PlaneRecord_t* plane = node->record;
            const uint8_t* bytes = planeRow(plane, r);
            const int32_t stride = bytes != nullptr ? plane->stride : 0;
            int32_t rc = VOLQLIB_OK;
            if (method == VOLQLIB_METHOD_RAW || method == VOLQLIB_METHOD_PACKBITS) {
                int32_t length = bytes != nullptr ? cutTrailingBlank(bytes, stride, cutBlank) : 0;
                if (method == VOLQLIB_METHOD_RAW) {
                    rc = sendRowCommand(context, last, bytes, length);
                } else {
                    int32_t encoded = length > 0 ? packRowData(bytes, length, work, workSize) : 0;
                    if (encoded < 0)
                        return VOLQLIB_DOES_NOT_FIT;
                    rc = sendRowCommand(context, last, work, encoded);
                }
            } else if (bytes == nullptr) {
                rc = sendRowCommand(context, last, nullptr, 0);
            } else if (r > 0 && !followsSkipped) {
                const uint8_t* seed = planeRow(plane, r - 1);
                int32_t encoded = volq::deltaRowEncode(bytes, seed, stride, work, workSize);
                if (encoded < 0)
                    return VOLQLIB_DOES_NOT_FIT;
                rc = volq_ChangeCompressionMode(context, VOLQLIB_METHOD_DELTA);
                if (rc == 0)
                    rc = sendRowCommand(context, last, work, encoded);
            } else if (method == VOLQLIB_METHOD_DELTA) {
                rc = volq_ChangeCompressionMode(context, VOLQLIB_METHOD_RAW);
                if (rc == 0)
                    rc = sendRowCommand(context, last, bytes, stride);
            } else {
                int32_t encoded = packRowData(bytes, stride, work, workSize);
                if (encoded < 0)
                    return VOLQLIB_DOES_NOT_FIT;
                rc = volq_ChangeCompressionMode(context, VOLQLIB_METHOD_PACKBITS);
                if (rc == 0)
                    rc = sendRowCommand(context, last, work, encoded);
            }
            if (rc != 0)
                return rc;
        }
        if (method == VOLQLIB_METHOD_DELTA || method == VOLQLIB_METHOD_DELTA_PACKBITS)
            followsSkipped = false;
    }
    return VOLQLIB_OK;
}

} // extern "C"
