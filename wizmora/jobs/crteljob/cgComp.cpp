// Row compressors of the label job's raster.
#include "cgComp.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Encodes raster rows one plane at a time: as plain copies, as PackBits runs, or as differences
// from the plane's previous row. CgCompInitialize must succeed first; it records the output limit
// the encoders check and, for the seed-row method, allocates zeroed seed rows. CgCompSeedrow
// depends on rows arriving in order, because each call replaces the seed that the next call for
// that plane compares against. CgCompTerminate gives the seeds back.
constexpr int32_t kMaxRun = 128;
// Offsets 0 to 30 fit in the command byte's low five bits; 31 there means that more offset bytes
// follow.
constexpr int32_t kOffsetInCommand = 31;
// The upper three bits hold the replacement count minus one, so one command carries at most 8
// bytes.
constexpr int32_t kMaxReplacement = 8;

// True when rowLength can be encoded within the state's maximum output.
bool fitsOutput(const CgCompState* state, int32_t rowLength) {
    if (rowLength < 0)
        return false;
    // Widened to 64 bits so that doubling cannot overflow. Twice the input is the worst case:
    // isolated bytes cost a header and a value each.
    return int64_t{2} * rowLength <= state->maxOutput;
}

// Length of the run of bytes equal to row[at] up to the row end.
int32_t runLength(const uint8_t* row, int32_t at, int32_t rowLength) {
    int32_t n = 1;
    while (at + n < rowLength && row[at + n] == row[at])
        ++n;
    return n;
}

// PackBits of `rowLength` bytes; never writes more than twice the input.
int32_t packBits(uint8_t* out, const uint8_t* row, int32_t rowLength) {
    int32_t written = 0;
    bool literalOpen = false;
    int32_t literalHeader = 0;
    int32_t at = 0;
    while (at < rowLength) {
        const uint8_t value = row[at];
        int32_t n = runLength(row, at, rowLength);
        if (n == 1) {
            literalHeader = written;
            out[written++] = 0x00;
            out[written++] = value;
            literalOpen = true;
        } else if (n == 2 && literalOpen) {
            // The header holds the literal's byte count minus one. A pair joins the open literal
            // while the total stays within 128, so A B B becomes 02 A B B.
            if (out[literalHeader] + 1 <= kMaxRun - 2) {
                out[literalHeader] = static_cast<uint8_t>(out[literalHeader] + 2);
                out[written++] = value;
                out[written++] = value;
                // Only a literal that began as a pair can reach exactly 128; one that began with a
                // single byte has odd counts and stops at 127.
                if (out[literalHeader] + 1 == kMaxRun)
                    literalOpen = false;
            } else {
                literalHeader = written;
                out[written++] = 0x01;
                out[written++] = value;
                out[written++] = value;
            }
        } else if (n == 2) {
            out[written++] = 0xFF;
            out[written++] = value;
        } else {
            literalOpen = false;
            int32_t rest = n;
            // A repeat of k bytes has the header 257 - k, so 0x81 stands for 128. A run of 300
            // gives 0x81, 0x81 and 0xD5 for the remaining 44.
            while (rest > kMaxRun) {
                out[written++] = 0x81;
                out[written++] = value;
                rest -= kMaxRun;
            }
            if (rest >= 2) {
                out[written++] = static_cast<uint8_t>(257 - rest);
                out[written++] = value;
            } else {
                // A run of 129 leaves one byte over, which becomes a literal that a following pair
                // may still join.
                literalHeader = written;
                out[written++] = 0x00;
                out[written++] = value;
                literalOpen = true;
            }
        }
        at += n;
    }
    return written;
}

} // namespace

int CgCompInitialize(CgCompState* state, int32_t rowLength, int32_t method, int32_t planeCount) {
    if (state == nullptr)
        return 0;
    // Clears without freeing, so a state that still holds seed rows needs CgCompTerminate before
    // it is set up again.
    memset(state, 0, sizeof(*state));
    // Keeps 2 * rowLength within int32_t for the limits set below.
    if (rowLength < 0 || rowLength > INT32_MAX / 2)
        return 0;
    state->method = method;
    switch (method) {
    case CGCOMP_METHOD_NONE:
        state->maxOutput = rowLength;
        state->encoder = CgCompNone;
        return 1;
    case CGCOMP_METHOD_PACKBITS:
        state->maxOutput = 2 * rowLength;
        state->encoder = CgCompPackBits;
        return 1;
    case CGCOMP_METHOD_SEEDROW:
        break;
    default:
        return 0;
    }
    if (planeCount < 1 || planeCount > CGCOMP_MAX_PLANES)
        return 0;
    state->maxOutput = 2 * rowLength;
    state->encoder = CgCompSeedrow;
    // One allocation for every plane's seed row; at least one byte so an
    // empty row length still yields a usable pointer.
    const size_t total = static_cast<size_t>(rowLength) * static_cast<size_t>(planeCount);
    uint8_t* block = static_cast<uint8_t*>(calloc(total == 0 ? 1 : total, 1));
    if (block == nullptr)
        return 0;
    for (int32_t p = 0; p < planeCount; ++p)
        state->seedRows[p] = block + static_cast<size_t>(p) * static_cast<size_t>(rowLength);
    state->seedCapacity = rowLength;
    state->planeCount = planeCount;
    state->firstRow = 1;
    return 1;
}

int32_t CgCompNone(CgCompState* state, uint8_t* out, const uint8_t* row, int32_t, int32_t,
                   int32_t rowLength) {
    if (state == nullptr || rowLength < 0 || rowLength > state->maxOutput)
        return -1;
    if (rowLength > 0)
        memcpy(out, row, static_cast<size_t>(rowLength));
    return rowLength;
}

int32_t CgCompPackBits(CgCompState* state, uint8_t* out, const uint8_t* row, int32_t, int32_t,
                       int32_t rowLength) {
    if (state == nullptr || !fitsOutput(state, rowLength))
        return -1;
    return packBits(out, row, rowLength);
}

int32_t CgCompSeedrow(CgCompState* state, uint8_t* out, const uint8_t* row, int32_t plane,
                      int32_t planeCount, int32_t rowLength) {
    if (state == nullptr || !fitsOutput(state, rowLength) || plane < 0 ||
        plane >= state->planeCount || rowLength > state->seedCapacity)
        return -1;
    uint8_t* seed = state->seedRows[plane];
    int32_t written = 0;
    // The first row has no predecessor and is coded with PackBits in each plane. The flag drops at
    // the last plane, so planes must be passed in ascending order.
    if (state->firstRow) {
        written = packBits(out, row, rowLength);
        if (plane == planeCount - 1)
            state->firstRow = 0;
    } else {
        // After a shorter row the seed's tail holds older bytes; zeroing it makes the longer row
        // compare against zeros there.
        if (state->seedLengths[plane] < rowLength)
            memset(seed + state->seedLengths[plane], 0,
                   static_cast<size_t>(rowLength - state->seedLengths[plane]));
        int32_t at = 0;
        while (at < rowLength) {
            int32_t offset = 0;
            while (at < rowLength && row[at] == seed[at]) {
                ++at;
                ++offset;
            }
            // An unchanged tail needs no command, so a row equal to its seed encodes to 0 bytes.
            if (at == rowLength)
                break;
            const int32_t command = written++;
            // Offset 300 is written as 31, 255 and 14. Offsets of exactly 31 or 286 still get a
            // final 0, since a byte below 255 ends the chain.
            if (offset >= kOffsetInCommand) {
                out[command] = kOffsetInCommand;
                int32_t more = offset - kOffsetInCommand;
                while (more >= 255) {
                    out[written++] = 255;
                    more -= 255;
                }
                out[written++] = static_cast<uint8_t>(more);
            } else {
                out[command] = static_cast<uint8_t>(offset);
            }
            int32_t count = 0;
            while (at < rowLength && row[at] != seed[at] && count < kMaxReplacement) {
                // Adds one to the count in bits 5 to 7. Seed 10 10 10 10 and row 10 10 20 30 (hex)
                // have offset 2 and two replacements, giving 22 20 30.
                if (count > 0)
                    out[command] = static_cast<uint8_t>(out[command] + 0x20);
                out[written++] = row[at++];
                ++count;
            }
        }
    }
    if (rowLength > 0)
        memcpy(seed, row, static_cast<size_t>(rowLength));
    state->seedLengths[plane] = rowLength;
    return written;
}

int32_t CgCompGetCompressMaxSize(const CgCompState* state) {
    return state == nullptr ? 0 : state->maxOutput;
}

int CgCompTerminate(CgCompState* state) {
    if (state == nullptr)
        return 1;
    // All seed rows share the first plane's allocation.
    free(state->seedRows[0]);
    // Cleared so that a repeated call frees a null pointer, which does nothing. The state must be
    // initialised again before it encodes.
    for (uint8_t*& seed : state->seedRows)
        seed = nullptr;
    for (int32_t& length : state->seedLengths)
        length = 0;
    return 1;
}
