// Row compressors of the label job's raster: none, PackBits and seed row
// (delta against the previous row of the same plane). One state serves one
// raster block; the caller sizes a single output buffer by its maximum.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Row methods a state can be initialised with.
enum {
    CGCOMP_METHOD_NONE = 0,
    CGCOMP_METHOD_PACKBITS = 2,
    CGCOMP_METHOD_SEEDROW = 3,
};

// Most planes one state keeps seed rows for.
#define CGCOMP_MAX_PLANES 7

struct CgCompState;

// Encodes one row of one plane into out; the encoded length or -1.
typedef int32_t (*CgCompEncoder)(struct CgCompState* state, uint8_t* out, const uint8_t* row,
                                 int32_t plane, int32_t planeCount, int32_t rowLength);

// Compressor state; caller-allocated, filled by CgCompInitialize.
typedef struct CgCompState {
    int32_t method;
    int32_t maxOutput;
    uint8_t* seedRows[CGCOMP_MAX_PLANES];
    int32_t seedLengths[CGCOMP_MAX_PLANES];
    int32_t firstRow;
    CgCompEncoder encoder;
    // Allocated length of each seed row; rows longer than this are refused.
    int32_t seedCapacity;
    int32_t planeCount;
} CgCompState;

// Clears the state and sets it up for one method; false when the method or
// sizes are unusable or the seed rows cannot be allocated.
int CgCompInitialize(CgCompState* state, int32_t rowLength, int32_t method, int32_t planeCount);

// Copies the row as it is.
int32_t CgCompNone(CgCompState* state, uint8_t* out, const uint8_t* row, int32_t plane,
                   int32_t planeCount, int32_t rowLength);

// Run-length codes the row (headers 0..127 literal, 0x81..0xFF repeat).
int32_t CgCompPackBits(CgCompState* state, uint8_t* out, const uint8_t* row, int32_t plane,
                       int32_t planeCount, int32_t rowLength);

// Codes the row as replacement commands against the plane's previous row.
int32_t CgCompSeedrow(CgCompState* state, uint8_t* out, const uint8_t* row, int32_t plane,
                      int32_t planeCount, int32_t rowLength);

// The largest encoded row, for sizing the output buffer.
int32_t CgCompGetCompressMaxSize(const CgCompState* state);

// Releases the seed rows; always true.
int CgCompTerminate(CgCompState* state);

#ifdef __cplusplus
}
#endif
