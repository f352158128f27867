/* Public interface of the colour data library plug-in: colour records, chart
 * records, enumerations, result codes and the LMXCDL_ exports. Callers bind
 * the exports by name from the loaded plug-in; records cross the interface
 * in the host's byte order. */
#ifndef LMXCDL_H
#define LMXCDL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define LMXCDL_EXTERN_C extern "C"
#else
#define LMXCDL_EXTERN_C
#endif
#define LMXCDL_API LMXCDL_EXTERN_C __attribute__((visibility("default")))

/* ---- Result codes: 0 success, the hundreds digit names the family. ---- */
typedef uint32_t LMXCDL_RESULT;
enum {
    LMXCDL_OK = 0,
    /* CGATS family */
    LMXCDL_CGATS_EXCEPTION = 101, /* exception while reading or writing */
    LMXCDL_CGATS_FORMAT = 102,    /* the file's format is wrong */
    LMXCDL_CGATS_NOTHING_TO_WRITE = 103,
    LMXCDL_CGATS_OPEN_FAILED = 104,
    LMXCDL_CGATS_OUT_OF_RANGE = 105, /* a value or sensor code outside its range */
    LMXCDL_CGATS_ALREADY_READ = 106,
    LMXCDL_CGATS_BAD_ARGUMENT = 107,
    LMXCDL_CGATS_NO_MEMORY = 108,     /* also a spectral record without values */
    LMXCDL_CGATS_CHANNEL_COUNT = 109, /* multi-channel count differs from the one held */
    /* chart family */
    LMXCDL_CHART_STRIP_FULL = 201,
    LMXCDL_CHART_NO_SETTING = 202,
    LMXCDL_CHART_NO_PATCH_DATA = 203,
    LMXCDL_CHART_RESOLUTION = 204,
    LMXCDL_CHART_EMPTY_PAGE = 205,
    LMXCDL_CHART_BAD_ARGUMENT = 206,
    LMXCDL_CHART_NO_LAYOUT = 207, /* also an internal drawing failure */
    LMXCDL_CHART_OPEN_FAILED = 208,
    LMXCDL_CHART_WRITE_FAILED = 209,
    LMXCDL_CHART_FEW_CHANNELS = 210,
    LMXCDL_CHART_BAD_BAND = 211,
    /* conversion and colour difference family */
    LMXCDL_CONV_BAD_ARGUMENT = 302,
    LMXCDL_CONV_NO_MEMORY = 303,
    LMXCDL_CONV_OUT_OF_RANGE = 304,
    /* chart reference data family */
    LMXCDL_REFDATA_BAD_ARGUMENT = 402,
    LMXCDL_REFDATA_NO_MEMORY = 403
};

/* ---- Colour records ---- */
typedef struct cdlRGB {
    double R, G, B; /* 0 to 255 */
} cdlRGB;

typedef struct cdlCMYK {
    double C, M, Y, K; /* percent, 0 to 100 */
} cdlCMYK;

typedef struct cdlCIELab {
    double L, a, b;
} cdlCIELab;

typedef struct cdlCIEXYZ {
    double X, Y, Z;
} cdlCIEXYZ;

/* One reflectance spectrum: (end - start) / step + 1 values, 0 when step is 0. */
typedef struct cdlSPECTRO_REF {
    uint16_t start; /* nm */
    uint16_t end;   /* nm */
    uint16_t step;  /* nm */
    double* values;
} cdlSPECTRO_REF;

/* The instrument header written with measurements (38 bytes). */
typedef struct cdlSensorInfo {
    char instrument[32]; /* NUL-terminated, at most 31 characters */
    uint8_t backing;     /* 0 unknown, 1 white, 2 black */
    uint8_t temperature;
    uint8_t humidity;
    uint8_t illumination; /* 0 A, 1 C, 2 D50, 3 D65, 4 F2 ... 11 F10 */
    uint8_t observer;     /* 0 two degrees, 1 ten degrees */
    uint8_t filter;       /* 0 none, 1 UV cut */
} cdlSensorInfo;

/* CGATS colour flags: which colour groups a read picks out. */
enum {
    LMXCDL_FLAG_RGB = 1,
    LMXCDL_FLAG_CMYK = 2,
    LMXCDL_FLAG_LAB = 4,
    LMXCDL_FLAG_XYZ = 8,
    LMXCDL_FLAG_SPECTRAL = 16,
    LMXCDL_FLAG_PC = 32
};

/* Delimited text kinds of LMXCDL_WriteText. */
typedef uint32_t LMXCDL_FileType;
enum { LMXCDL_FILETYPE_COMMA = 0, LMXCDL_FILETYPE_TAB = 1 };

/* ---- Chart records (lengths in 0.1 mm unless noted) ---- */
typedef struct cdlPAreaStruct {
    uint32_t patchCount;
    uint32_t width;
    uint32_t height;     /* greatest height of one page */
    uint32_t resolution; /* dpi, 30 to 1200 */
    uint32_t patchWidth;
    uint32_t patchHeight;
    uint8_t startCorner; /* 8 top left, 4 top right, 2 bottom left, 1 bottom right */
    uint8_t direction;   /* 1 down, 2 up, 4 right, 8 left */
    uint32_t margin;     /* white gap of the side bars, 1/300 inch, 0 to 60 */
} cdlPAreaStruct;

typedef struct cdlChartMargin {
    uint16_t left, top, right, bottom;
} cdlChartMargin;

/* One record per chart page. */
typedef struct cdlMChartStruct {
    uint32_t patchCount;
    uint32_t columns;
    uint32_t rows;
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint32_t patchAreaX;
    uint32_t patchAreaY;
    uint32_t resolution;
    uint32_t patchWidth;
    uint32_t patchHeight;
    uint32_t barX;
    uint32_t barY;
    uint8_t startCorner;
    uint8_t direction;
} cdlMChartStruct;

/* A band of lines of one page. */
typedef struct cdlPosition {
    uint32_t page;
    uint32_t firstLine;
    uint32_t lineCount;
} cdlPosition;

typedef uint32_t LMXCDL_UnitType;
enum { LMXCDL_UNIT_PIXEL = 0, LMXCDL_UNIT_TENTH_MM = 1 };
typedef uint32_t LMXCDL_PosBar;
enum { LMXCDL_POSBAR_NONE = 0, LMXCDL_POSBAR_BELOW = 1 };
typedef uint32_t LMXCDL_Compression;
enum {
    LMXCDL_COMPRESSION_NONE = 0,
    LMXCDL_COMPRESSION_LZW = 1,
    LMXCDL_COMPRESSION_LZW_PREDICTOR = 2
};

/* ---- Opaque handles ---- */
typedef struct cdlCGATSInstance* LMXCDL_CGATS;
typedef struct cdlMChartInstance* LMXCDL_MChart;

/* ---- CGATS family ---- */
LMXCDL_API LMXCDL_CGATS LMXCDL_CreateCGATSInstance(void);
LMXCDL_API void LMXCDL_DeleteCGATSInstance(LMXCDL_CGATS cgats);
LMXCDL_API LMXCDL_RESULT LMXCDL_ReadCGATS(LMXCDL_CGATS cgats, const char* path, uint8_t flags);
LMXCDL_API LMXCDL_RESULT LMXCDL_WriteCGATS(LMXCDL_CGATS cgats, const char* path);
LMXCDL_API LMXCDL_RESULT LMXCDL_WriteText(LMXCDL_CGATS cgats, const char* path,
                                          LMXCDL_FileType type);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetRGB(LMXCDL_CGATS cgats, const cdlRGB* records, size_t count);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetCMYK(LMXCDL_CGATS cgats, const cdlCMYK* records, size_t count);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetLAB(LMXCDL_CGATS cgats, const cdlCIELab* records, size_t count);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetXYZ(LMXCDL_CGATS cgats, const cdlCIEXYZ* records, size_t count);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetSpectroRef(LMXCDL_CGATS cgats, const cdlSPECTRO_REF* records,
                                              size_t count);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetCMYK_ALPHA(LMXCDL_CGATS cgats, const double* values,
                                              uint16_t channels, size_t rows);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetSensorInfo(LMXCDL_CGATS cgats, cdlSensorInfo info);
/* Get calls: out NULL asks for the count; with out given, *count (when a count
 * pointer is passed) is the capacity of out. */
LMXCDL_API LMXCDL_RESULT LMXCDL_GetRGB(LMXCDL_CGATS cgats, cdlRGB* out, size_t* count);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetCMYK(LMXCDL_CGATS cgats, cdlCMYK* out, size_t* count);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetLAB(LMXCDL_CGATS cgats, cdlCIELab* out, size_t* count);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetXYZ(LMXCDL_CGATS cgats, cdlCIEXYZ* out, size_t* count);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetSpectroRef(LMXCDL_CGATS cgats, cdlSPECTRO_REF* out,
                                              size_t* count, uint16_t* valuesPerRecord);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetCMYK_ALPHA(LMXCDL_CGATS cgats, double* out, uint16_t* channels,
                                              size_t* rows);

/* ---- Chart family ---- */
LMXCDL_API LMXCDL_MChart LMXCDL_CreateMChartInstance(void);
LMXCDL_API void LMXCDL_DeleteMChartInstance(LMXCDL_MChart chart);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartSetting(LMXCDL_MChart chart, cdlPAreaStruct area);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartData_RGB(LMXCDL_MChart chart, const cdlRGB* data,
                                                  uint32_t count);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartData_CMYK(LMXCDL_MChart chart, const cdlCMYK* data,
                                                   uint32_t count);
LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartData_CMYK_ALPHA(LMXCDL_MChart chart, const double* data,
                                                         uint16_t channels, uint32_t count);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetMChartData(LMXCDL_MChart chart, cdlMChartStruct* records,
                                              LMXCDL_UnitType unit);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetPatchWCountByWidth(LMXCDL_MChart chart, uint32_t width,
                                                      uint32_t patchWidth, uint32_t dpi,
                                                      uint32_t* columns);
LMXCDL_API LMXCDL_RESULT LMXCDL_CalcTiffWidthInfo(LMXCDL_MChart chart, uint32_t width,
                                                  uint32_t patchWidth, uint32_t dpi,
                                                  LMXCDL_UnitType unit, cdlMChartStruct* record);
LMXCDL_API LMXCDL_RESULT LMXCDL_CalcTiffHeightInfo(LMXCDL_MChart chart, uint32_t height,
                                                   uint32_t patchHeight, uint32_t patchCount,
                                                   uint32_t patchesPerRow, uint32_t dpi,
                                                   LMXCDL_UnitType unit, uint8_t bar,
                                                   uint32_t* pageCount, cdlMChartStruct* records);
LMXCDL_API LMXCDL_RESULT LMXCDL_CalcTiffInfoEx(LMXCDL_MChart chart, cdlPAreaStruct area,
                                               LMXCDL_UnitType unit, LMXCDL_PosBar bar,
                                               uint32_t* pageCount, cdlMChartStruct* records,
                                               const cdlChartMargin* margin);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetPageSize(LMXCDL_MChart chart, uint32_t page, uint64_t* size);
LMXCDL_API LMXCDL_RESULT LMXCDL_CreateTiffEx(LMXCDL_MChart chart, const char* pathBase,
                                             uint32_t* pageCount, LMXCDL_PosBar bar,
                                             const cdlChartMargin* margin,
                                             LMXCDL_Compression compression);
LMXCDL_API LMXCDL_RESULT LMXCDL_CreateTiff_M(LMXCDL_MChart chart, void* buffer, uint64_t* size,
                                             uint32_t* pageCount, LMXCDL_PosBar bar);
LMXCDL_API LMXCDL_RESULT LMXCDL_CreateChartToBuffer(LMXCDL_MChart chart, LMXCDL_PosBar bar,
                                                    const cdlChartMargin* margin, cdlPosition* band,
                                                    uint8_t* buffer, uint32_t* byteCount);

/* ---- Conversion and colour difference family (stateless) ---- */
LMXCDL_API LMXCDL_RESULT LMXCDL_SpectroRefToLAB(int32_t illuminant, cdlSPECTRO_REF spectrum,
                                                uint32_t observer, cdlCIELab* result);
LMXCDL_API LMXCDL_RESULT LMXCDL_SpectroRefToXYZ(int32_t illuminant, cdlSPECTRO_REF spectrum,
                                                uint32_t observer, cdlCIEXYZ* result);
LMXCDL_API LMXCDL_RESULT LMXCDL_DeltaE(uint32_t formula, double* result, cdlCIELab color1,
                                       cdlCIELab color2);

/* ---- Chart reference data family (stateless) ---- */
LMXCDL_API LMXCDL_RESULT LMXCDL_GetMChartIDList(const uint8_t* block, uint8_t* ids,
                                                uint32_t* count);
LMXCDL_API LMXCDL_RESULT LMXCDL_GetSpectrorefByMChartID(const uint8_t* block, uint8_t chartId,
                                                        cdlSPECTRO_REF* records,
                                                        uint32_t* patchCount, uint32_t* valueCount,
                                                        cdlSensorInfo* sensor);

#endif /* LMXCDL_H */
