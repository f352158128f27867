// Label job: takes the first captured chart print job as a template, keeps
// its job-start, attribute, method and job-end packets with a few values
// rewritten, keeps its raster set-up, and replaces its raster with a label
// bitmap's rows. The template comes from a printer driver, so every length in
// it is checked before use.
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes.
enum {
    LJOB_OK = 0,
    LJOB_BAD_ARGUMENT = -1,
    LJOB_NO_MEMORY = -2,
    LJOB_OPEN_FAILED = -4,
    LJOB_PART_FAILED = -5,
    LJOB_IO_FAILED = -6,
};

// Values the label job takes instead of the template's.
typedef struct LJobSetting {
    const uint8_t* jobName; // job-start attribute 4 text
    uint8_t jobNameLength;
    const uint8_t* secondJobName; // job-start attribute 279 text
    uint8_t secondJobNameLength;
    const uint8_t* panelMessage; // document attribute 2140 text
    uint8_t panelMessageLength;
    uint8_t cutCode;            // document attribute 2217
    uint8_t colorimetryJobType; // method 16437
    uint8_t jobLog;             // method 16436
    uint8_t savePaper;          // PJL SAVE_PAPER ON (nonzero) or OFF
    int32_t width;              // 0.1 mm
    int32_t height;             // 0.1 mm
} LJobSetting;

// One packet read into memory.
typedef struct LJobPacket {
    size_t totalSize; // header + data
    uint8_t* buffer;
    uint16_t op;
    uint16_t dataLength;
} LJobPacket;

// Work state of one CreateLJob call.
typedef struct LJobContext {
    const char* pjobPath;
    const char* bitmapPath;
    const char* ljobPath;
    LJobSetting setting;
    FILE* headerPart;
    FILE* rasterPart;
    FILE* composedPart;
    FILE* trailerPart;
    int32_t hResolution;
    int32_t vResolution;
    int32_t rasterResolution;
    int32_t bitsPerComponent;
} LJobContext;

// Builds the label job at ljobPath from the template and the bitmap.
int16_t CreateLJob(const char* pjobPath, const char* bitmapPath, const char* ljobPath,
                   const LJobSetting* setting);

// Splits the template into the parts and keeps its raster set-up.
int16_t DestructPJob(LJobContext* context);
// Appends the bitmap's raster blocks to the composed raster part.
int16_t DumpImageBandingOutput(LJobContext* context);
// Writes the label job file from the parts.
int16_t CompositionLJob(LJobContext* context);

// Reads one packet at the stream position into `packet`.
int16_t ReadPacket(FILE* stream, LJobPacket* packet);
// Releases a packet's buffer and clears the record.
void DestroyPacketInfo(LJobPacket* packet);

// Big-endian readers.
uint16_t get16bitValue(const uint8_t* p);
uint32_t get32bitValue(const uint8_t* p);

// The stream's size with its position unchanged; 0 when it cannot be read.
int GetDataFileSize(FILE* stream, uint32_t* size);

#ifdef __cplusplus
}
#endif
