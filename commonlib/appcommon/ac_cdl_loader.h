// The colour data plug-in, bound at start-up: 29 of its exports by name,
// all or nothing, and one wrapper per export that forwards while the
// plug-in is bound and returns the family's fixed code otherwise.
#pragma once

#include "lmxcdl.h"

#include <string>

// Binds the plug-in bundle at `bundlePath`; true when all 29 names were found.
bool LMXCDLWRAP_initProcAddressFromCLDPlugin(const std::string& bundlePath);
// True when every entry of the table is set.
bool LMXCDLWRAP_acceptProcAddress();
// Unbinds and unloads the plug-in; nothing when none is bound.
void LMXCDLWRAP_disposeProcAddressFromCLDPlugin();

// The plug-in's bundle inside the wizard bundle's PlugIns folder, seen from
// the running program (the wizard itself, or the console that carries it);
// empty when the program does not run from a bundle.
std::string LMXCDLWRAP_defaultPluginPath();

LMXCDL_CGATS LMXCDLWRAP_CreateCGATSInstance();
void LMXCDLWRAP_DeleteCGATSInstance(LMXCDL_CGATS cgats);
LMXCDL_RESULT LMXCDLWRAP_ReadCGATS(LMXCDL_CGATS cgats, const char* path, uint8_t flags);
LMXCDL_RESULT LMXCDLWRAP_WriteCGATS(LMXCDL_CGATS cgats, const char* path);
LMXCDL_RESULT LMXCDLWRAP_WriteText(LMXCDL_CGATS cgats, const char* path, LMXCDL_FileType type);
LMXCDL_RESULT LMXCDLWRAP_GetRGB(LMXCDL_CGATS cgats, cdlRGB* out, size_t* count);
LMXCDL_RESULT LMXCDLWRAP_GetCMYK(LMXCDL_CGATS cgats, cdlCMYK* out, size_t* count);
LMXCDL_RESULT LMXCDLWRAP_GetLAB(LMXCDL_CGATS cgats, cdlCIELab* out, size_t* count);
LMXCDL_RESULT LMXCDLWRAP_GetXYZ(LMXCDL_CGATS cgats, cdlCIEXYZ* out, size_t* count);
LMXCDL_RESULT LMXCDLWRAP_GetSpectroRef(LMXCDL_CGATS cgats, cdlSPECTRO_REF* out, size_t* count,
                                       uint16_t* valuesPerRecord);
LMXCDL_RESULT LMXCDLWRAP_SetRGB(LMXCDL_CGATS cgats, const cdlRGB* records, size_t count);
LMXCDL_RESULT LMXCDLWRAP_SetCMYK(LMXCDL_CGATS cgats, const cdlCMYK* records, size_t count);
LMXCDL_RESULT LMXCDLWRAP_SetLAB(LMXCDL_CGATS cgats, const cdlCIELab* records, size_t count);
LMXCDL_RESULT LMXCDLWRAP_SetXYZ(LMXCDL_CGATS cgats, const cdlCIEXYZ* records, size_t count);
LMXCDL_RESULT LMXCDLWRAP_SetSpectroRef(LMXCDL_CGATS cgats, const cdlSPECTRO_REF* records,
                                       size_t count);
LMXCDL_RESULT LMXCDLWRAP_SetSensorInfo(LMXCDL_CGATS cgats, cdlSensorInfo info);
LMXCDL_RESULT LMXCDLWRAP_SpectroRefToLAB(int32_t illuminant, cdlSPECTRO_REF spectrum,
                                         uint32_t observer, cdlCIELab* result);
LMXCDL_RESULT LMXCDLWRAP_SpectroRefToXYZ(int32_t illuminant, cdlSPECTRO_REF spectrum,
                                         uint32_t observer, cdlCIEXYZ* result);
LMXCDL_RESULT LMXCDLWRAP_DeltaE(uint32_t formula, double* result, cdlCIELab color1,
                                cdlCIELab color2);
LMXCDL_MChart LMXCDLWRAP_CreateMChartInstance();
void LMXCDLWRAP_DeleteMChartInstance(LMXCDL_MChart chart);
// The chart pages as uncompressed TIFF files, without a margin record.
LMXCDL_RESULT LMXCDLWRAP_CreateTiff(LMXCDL_MChart chart, const char* pathBase, uint32_t* pageCount,
                                    LMXCDL_PosBar bar);
LMXCDL_RESULT LMXCDLWRAP_SetMChartSetting(LMXCDL_MChart chart, cdlPAreaStruct area);
LMXCDL_RESULT LMXCDLWRAP_SetMChartData_RGB(LMXCDL_MChart chart, const cdlRGB* data, uint32_t count);
LMXCDL_RESULT LMXCDLWRAP_SetMChartData_CMYK(LMXCDL_MChart chart, const cdlCMYK* data,
                                            uint32_t count);
LMXCDL_RESULT LMXCDLWRAP_GetMChartData(LMXCDL_MChart chart, cdlMChartStruct* records,
                                       LMXCDL_UnitType unit);
// The page layout, without a margin record.
LMXCDL_RESULT LMXCDLWRAP_CalcTiffInfo(LMXCDL_MChart chart, cdlPAreaStruct area,
                                      LMXCDL_UnitType unit, LMXCDL_PosBar bar, uint32_t* pageCount,
                                      cdlMChartStruct* records);
LMXCDL_RESULT LMXCDLWRAP_GetMChartIDList(const uint8_t* block, uint8_t* ids, uint32_t* count);
LMXCDL_RESULT LMXCDLWRAP_GetSpectrorefByMChartID(const uint8_t* block, uint8_t chartId,
                                                 cdlSPECTRO_REF* records, uint32_t* patchCount,
                                                 uint32_t* valueCount, cdlSensorInfo* sensor);
