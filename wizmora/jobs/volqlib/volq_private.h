// The context record and the helpers shared by the library's source files.
#pragma once

#include "volqlib.h"

#include <cstddef>
#include <cstdint>

// Context fields in the order the stream's state is described.
struct VOLQLib {
    const VOLQLib_PrintSetting_t* printSetting; // last applied, or null
    int8_t planeDepths[VOLQLIB_PLANE_SLOTS];    // -1 marks a slot without a plane
    uint8_t planeCount;
    uint8_t colorSpace;
    int32_t graphicResolutionX;
    int32_t graphicResolutionY;
    int32_t printerResolutionH;
    int32_t printerResolutionV;
    int32_t printableWidth; // pixels
    int32_t paperWidth;     // 0.1 mm
    int32_t paperLength;
    uint8_t shortEdge;
    int16_t marginTop;
    int16_t marginLeft;
    int16_t marginBottom;
    int16_t marginRight;
    char paperName[32];
    uint8_t banner;          // 0xFF unset
    uint8_t savePaper;       // 0xFF unset
    int32_t cutmediaCenter;  // -1 unset
    int32_t rollmediaCenter; // -1 unset
    uint8_t dMask;           // 0xFF unset
    int8_t inkType;          // -1 unset
    char machineId[32];
    char rollWidth[32];
    int8_t singleSSC;    // -1 unset
    int8_t printStopOff; // -1 unset
    VOLQLib_PJLNode_t* extraPJL;
    int16_t compressionMethod; // -1 unset
    int32_t pageCount;
    int32_t pendingBlankRows;
    int32_t workingMemorySize;
    uint8_t* workingMemory;
    VOLQLib_WriteFunc write;
    void* user;
    int32_t bufferSize;
    uint8_t* buffer;
    int32_t bufferFill;
};

namespace volq {

// Escape byte that opens every command.
constexpr uint8_t kEsc = 0x1B;
// Universal exit that opens and closes a job.
constexpr const char kUniversalExit[] = "\x1B%-12345X";

// Formats a command into a `Size`-byte buffer and sends it; 203 when the
// text does not fit, so no command is silently dropped from the stream.
int32_t sendFormatted(VOLQLib_t* context, char* scratch, size_t size, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Sends the raster resolution command for the context's graphic resolution.
int32_t sendResolution(VOLQLib_t* context);

// Sends a literal command text.
int32_t sendText(VOLQLib_t* context, const char* text);

// Delta-row encoding of `row` against `seed` (null counts as all zero);
// the encoded length or -1 when `capacity` is short.
int32_t deltaRowEncode(const uint8_t* row, const uint8_t* seed, int32_t length, uint8_t* output,
                       int32_t capacity);

} // namespace volq
