// Writer of the measurement job (S job) file: HRMP job-start packets, data
// packets carrying a VOLQ stream that holds the measurement instruction
// block, and the job-end packets.
#pragma once

#include "volqlib.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Languages of the job's texts: 0 bytes as they are, 1 code page 936,
// 2 code page 949, 3 code page 1251 (converted to UTF-16 big-endian).
enum {
    SJOB_LANGUAGE_NONE = 0,
    SJOB_LANGUAGE_CHINESE = 1,
    SJOB_LANGUAGE_KOREAN = 2,
    SJOB_LANGUAGE_CYRILLIC = 3,
};

// Writes the S job file at `path` (and, when `keepRawStream`, the bare VOLQ
// stream beside it as `path` + ".volq"). 0 on success; -1 when a file
// cannot be written or the raster library cannot be made; the job-packet
// library's codes; the raster library's codes. A failed job leaves no file.
long create_sjob(const VOLQLib_PrintSetting_t* setting, int groupId, int modelId,
                 const VOLQLib_MChart_t* charts, int chartCount, const VOLQLib_DryInfo_t* drying,
                 const char* path, const char* title, const char* userName, const char* hostName,
                 int colorimetryJobType, int cutMode, int resolutionQualityId, int largeMediaId,
                 int mediaId, int printType, bool keepRawStream, unsigned int labelOffset,
                 unsigned short language);

#ifdef __cplusplus
}
#endif
