// Writer of the printers' VOLQ page-description stream: a PJL job header,
// then escape-sequence commands for resolution, image configuration, raster
// rows and cursor moves. The library writes nothing itself; every byte goes
// to the caller's write function, directly or through the context's buffer.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of every operation.
enum {
    VOLQLIB_OK = 0,
    VOLQLIB_BAD_ARGUMENT = 201,
    VOLQLIB_NO_MEMORY = 202,
    VOLQLIB_DOES_NOT_FIT = 203,
    VOLQLIB_TABLE_NOT_SENT = -1,
};

// Colour spaces: additive planes (blank byte 0xFF) and ink planes (blank 0x00).
enum {
    VOLQLIB_COLORSPACE_ADDITIVE = 102,
    VOLQLIB_COLORSPACE_INK = 103,
};

// Row methods of the band writer and the image writer.
enum {
    VOLQLIB_METHOD_RAW = 0,
    VOLQLIB_METHOD_PACKBITS = 2,
    VOLQLIB_METHOD_DELTA = 3,
    VOLQLIB_METHOD_DELTA_PACKBITS = 256,
};

// Number of plane slots a context and an image carry.
#define VOLQLIB_PLANE_SLOTS 11
// Number of table slots of a print setting.
#define VOLQLIB_TABLE_SLOTS 10

typedef struct VOLQLib VOLQLib_t;

// Output function: (user data, bytes, count, final flag) -> 0 or a code that
// stops the calling operation and becomes its result. The final flag is 1
// exactly on the write that ends a flushed stream.
typedef int32_t (*VOLQLib_WriteFunc)(void* user, const uint8_t* bytes, int32_t count,
                                     uint8_t final);

// One node of the extra PJL list. Nodes are allocated with malloc by the
// caller and belong to the library once handed over: each is freed after
// its line is written, the rest when the context is freed.
typedef struct VOLQLib_PJLNode {
    char text[256];
    struct VOLQLib_PJLNode* next;
} VOLQLib_PJLNode_t;

// One key/value pair written as "@PJL SET key=value".
typedef struct VOLQLib_PJLPair {
    const char* key;
    const char* value;
} VOLQLib_PJLPair_t;

// A table sent at page start as ESC "$b<size>W" and its bytes.
typedef struct VOLQLib_Table {
    const uint8_t* bytes;
    int32_t size;
} VOLQLib_Table_t;

// Print setting of a job; the caller's, and it must outlive the job once
// applied to a context.
typedef struct VOLQLib_PrintSetting {
    uint16_t hResolution; // dpi, PJL HRESOLUTION and raster x
    uint16_t vResolution; // dpi, PJL VRESOLUTION and raster y
    char paperName[32];   // "CUSTOM" selects the explicit size lines
    int32_t paperWidth;   // 0.1 mm
    int32_t paperLength;  // 0.1 mm
    uint16_t orientation; // 1 short edge, other long edge
    int32_t topMargin;    // low 16 bits used, signed
    int32_t bottomMargin;
    int32_t leftMargin;
    int32_t rightMargin;
    uint16_t pjlCount;
    const VOLQLib_PJLPair_t* pjlPairs;
    const VOLQLib_Table_t* tables[VOLQLIB_TABLE_SLOTS];
    uint8_t colorMode;    // plane layout, 1..12
    uint8_t colorSubMode; // refines mode 7 and the image configuration
} VOLQLib_PrintSetting_t;

// Drying settings of a measurement job.
typedef struct VOLQLib_DryInfo {
    uint8_t fanMode;
    uint8_t fanDuty;
    uint16_t fanTime;
    uint32_t totalDryTime;
    uint32_t naturalDryTime;
    uint8_t dryPosition;
} VOLQLib_DryInfo_t;

// One chart to be measured.
typedef struct VOLQLib_MChart {
    uint8_t chartNumber; // 1-based over the run
    uint32_t chartX;
    uint32_t chartY;
    uint32_t patchCount;
    uint16_t columns;
    uint16_t rows;
    uint16_t patchWidth;
    uint16_t patchHeight;
    uint8_t uvCut;
    uint8_t patchType;
    uint32_t barX;
    uint32_t barY;
    uint8_t byteA;
    uint8_t lightSource;
    uint8_t observer;
    uint8_t byteB;
} VOLQLib_MChart_t;

// Measurement-job record.
typedef struct VOLQLib_SJob {
    uint8_t format;
    uint8_t model;
    VOLQLib_DryInfo_t drying;
    uint32_t labelOffset;
    uint8_t chartCount;
    const VOLQLib_MChart_t* charts;
} VOLQLib_SJob_t;

// Plane list of the band writer. Row r of a plane starts at firstRow +
// r x stride; a null row pointer is a blank row. `rows` bounds the rows the
// writer may read (rows past it count as absent).
typedef struct VOLQLib_PlaneRecord {
    const uint8_t* firstRow;
    int32_t stride;
    int32_t rows;
} VOLQLib_PlaneRecord_t;

typedef struct VOLQLib_PlaneNode {
    VOLQLib_PlaneRecord_t* record;
    uint8_t depth;
    struct VOLQLib_PlaneNode* next;
} VOLQLib_PlaneNode_t;

// One plane entry filled by an image read function; entry i feeds slot i.
typedef struct VOLQLib_ImagePlane {
    const uint8_t* firstRow;
    int32_t stride;
    int32_t rows;
    int32_t width; // pixels
} VOLQLib_ImagePlane_t;

// Image read function: (user data, 11 zeroed entries) -> 0 or a code that
// ends the image. A call that returns no rows in any entry ends the image.
typedef int32_t (*VOLQLib_ReadFunc)(void* user, VOLQLib_ImagePlane_t planes[VOLQLIB_PLANE_SLOTS]);

// ---- Context and output path ----

// New context with a buffer of `bufferSize` bytes (0 or less: unbuffered);
// null when memory runs out or `write` is null.
VOLQLib_t* VOLQLib_Create(int32_t bufferSize, void* user, VOLQLib_WriteFunc write);
// Frees the context, its buffer, working memory and any unwritten PJL nodes.
void VOLQLib_Free(VOLQLib_t* context);
// The single output path: buffers and writes `count` bytes.
int32_t GData_SendData(VOLQLib_t* context, const uint8_t* bytes, int32_t count, uint8_t flush);
// Writes the buffered bytes with the final flag 1.
int32_t GData_FlushData(VOLQLib_t* context);
// Sends `text` without its NUL; 203 when it has no NUL within `bound` bytes.
int32_t GData_SendCString(VOLQLib_t* context, const char* text, int32_t bound, uint8_t flush);

// ---- Setters ----

void VOLQLib_Low_SetColorSpace(VOLQLib_t* context, uint8_t space);
void VOLQLib_Low_SetCompressionMode(VOLQLib_t* context, int32_t method);
void VOLQLib_Low_SetNumOfPlanes(VOLQLib_t* context, uint8_t count);
void VOLQLib_Low_SetPixelDepth(VOLQLib_t* context, int8_t depth, int32_t slot);
void VOLQLib_Low_SetMargins(VOLQLib_t* context, int16_t top, int16_t left, int16_t bottom,
                            int16_t right);
int32_t VOLQLib_Low_SetPaperName(VOLQLib_t* context, const char* name);
void VOLQLib_Low_SetPaperOrientToShortEdge(VOLQLib_t* context);
void VOLQLib_Low_SetPaperOrientToLongEdge(VOLQLib_t* context);
void VOLQLib_Low_SetPrinterResolution(VOLQLib_t* context, int32_t h, int32_t v);
void VOLQLib_Low_SetGraphicResolution(VOLQLib_t* context, int32_t x, int32_t y);
void VOLQLib_Low_SetPaperSizeInDeciMilliMeter(VOLQLib_t* context, int32_t width, int32_t length);
void VOLQLib_Low_SetPrintableWidthInPixel(VOLQLib_t* context, int32_t width);
void VOLQLib_Low_SetBanner(VOLQLib_t* context, uint8_t value);
void VOLQLib_Low_SetSavePaper(VOLQLib_t* context, uint8_t value);
void VOLQLib_Low_SetDMask(VOLQLib_t* context, uint8_t value);
void VOLQLib_Low_SetCutmediaCenter(VOLQLib_t* context, int32_t value);
void VOLQLib_Low_SetRollmediaCenter(VOLQLib_t* context, int32_t value);
void VOLQLib_Low_SetInkType(VOLQLib_t* context, int8_t value);
void VOLQLib_Low_SetSingleSSC(VOLQLib_t* context, int8_t value);
void VOLQLib_Low_SetPrintStopOff(VOLQLib_t* context, int8_t value);
int32_t VOLQLib_Low_SetMachineID(VOLQLib_t* context, const char* text);
int32_t VOLQLib_Low_SetRollWidth(VOLQLib_t* context, const char* text);
void VOLQLib_Low_SetNewPJL(VOLQLib_t* context, VOLQLib_PJLNode_t* first);

// ---- Command writers ----

int32_t VOLQLib_Low_SendJobStart(VOLQLib_t* context);
int32_t VOLQLib_Low_SendJobEnd(VOLQLib_t* context);
int32_t VOLQLib_Low_SendFormFeed(VOLQLib_t* context, int32_t flag);
int32_t VOLQLib_Low_SendTopOfPage(VOLQLib_t* context, int32_t a, int32_t b, int32_t c);
int32_t VOLQLib_Low_SendConfigImageData(VOLQLib_t* context, uint8_t colorSpace, uint8_t planeCount,
                                        const int8_t depths[VOLQLIB_PLANE_SLOTS]);
int32_t VOLQLib_Low_SendStartRasterMode(VOLQLib_t* context);
int32_t VOLQLib_Low_SendStartRasterMode2(VOLQLib_t* context, int32_t method);
int32_t VOLQLib_Low_SendEndRasterMode(VOLQLib_t* context);
int32_t VOLQLib_Low_SendMoveCAP(VOLQLib_t* context, int32_t x, int32_t y);
int32_t VOLQLib_Low_SendMoveCAPX(VOLQLib_t* context, int32_t x);
int32_t VOLQLib_Low_SendMoveCAPY(VOLQLib_t* context, int32_t y);
int32_t VOLQLib_Low_SendMoveCAPXRelative(VOLQLib_t* context, int32_t x);
int32_t VOLQLib_Low_SendMoveCAPYRelative(VOLQLib_t* context, int32_t y);
int32_t VOLQLib_Low_SendYOffset(VOLQLib_t* context, int32_t rows);
int32_t VOLQLib_Low_SendYOffsetRelative(VOLQLib_t* context, int32_t rows);
int32_t VOLQLib_Low_SendTableFile(VOLQLib_t* context, const char* path);

// ---- Band writer and row compression ----

int32_t VOLQLib_Low_SendBand(VOLQLib_t* context, const VOLQLib_PlaneNode_t* planes, int32_t rows,
                             int32_t method, int32_t skip);
int32_t VOLQLib_Low_KeepWorkingMemory(VOLQLib_t* context, int32_t method, int32_t width);
void VOLQLib_Low_FreeWorkingMemory(VOLQLib_t* context, int32_t release);
int32_t volq_ChangeCompressionMode(VOLQLib_t* context, int32_t method);
// Generation mode: a base from plane count and colour space plus the method.
int32_t VOLQLibToHRMPGenMode(const VOLQLib_t* context, int32_t method);
// PackBits of `length` bytes; the encoded length or -1 when `capacity` is short.
int32_t packRowData(const uint8_t* row, int32_t length, uint8_t* output, int32_t capacity);
// True when row `row` of the plane is all 0xFF over the printable width.
int sIsThisAll255(const VOLQLib_t* context, const VOLQLib_PlaneRecord_t* plane, uint8_t depth,
                  int32_t row);
// Appends a node (depth 0xFF, no record); a null list gives a new first node.
VOLQLib_PlaneNode_t* addPlane(VOLQLib_PlaneNode_t* list);
VOLQLib_PlaneNode_t* getLastPlane(VOLQLib_PlaneNode_t* list);
void deletePlane(VOLQLib_PlaneNode_t* list);

// ---- Print data composition ----

void VOLQLib_InitPrintSetting(VOLQLib_PrintSetting_t* setting);
int32_t VOLQLib_InitSJobData(VOLQLib_SJob_t* record);
int32_t VOLQLib_StartVOLQData(VOLQLib_t* context);
int32_t VOLQLib_StartPage(VOLQLib_t* context, const VOLQLib_PrintSetting_t* setting);
int32_t VOLQLib_SendImageData(VOLQLib_t* context, int32_t x, int32_t y, int32_t method,
                              int32_t skip, void* user, VOLQLib_ReadFunc read);
int32_t VOLQLib_EndPage(VOLQLib_t* context, int32_t flag);
int32_t VOLQLib_EndVOLQData(VOLQLib_t* context);
int32_t VOLQLib_SendSJobData(VOLQLib_t* context, const VOLQLib_PrintSetting_t* setting,
                             const VOLQLib_SJob_t* record);
void SetVOLQLibMember(VOLQLib_t* context, const VOLQLib_PrintSetting_t* setting);

#ifdef __cplusplus
}
#endif
