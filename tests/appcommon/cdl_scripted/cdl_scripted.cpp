// A colour data plug-in whose chart layout answers from a script, so that
// callers of the layout (the preview size search) can be held to answers the
// real library would only give for some charts. It exports every function
// the loader binds. The script is the "CGATS file" it is asked to read:
//
//   patches 40                 the chart's patch count (RGB patches)
//   columns 300 0 *   7        at 300 dpi, a width from 0 up gives 7 columns
//   rows    60  0 599 4        at 60 dpi, heights 0..599 give 4 rows
//   rows    60  600 * 6        ... and 600 up give 6
//
// A layout asked at a resolution and side that no line covers fails with
// 203. Every layout call is recorded; CdlScripted_Call reads them back.
#include "lmxcdl.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rule {
    bool columns = false; // by width; otherwise rows by height
    uint32_t dpi = 0, from = 0, to = 0, value = 0;
};

struct Call {
    uint32_t dpi, width, height;
};

std::mutex g_mutex;
uint32_t g_patches = 0;
std::vector<Rule> g_rules;
std::vector<Call> g_calls;

bool readScript(const char* path) {
    g_rules.clear();
    g_calls.clear();
    g_patches = 0;
    std::ifstream in(path ? path : "");
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, to;
        Rule r;
        if (!(words >> kind) || kind[0] == '#') {
            continue;
        }
        if (kind == "patches") {
            words >> g_patches;
            continue;
        }
        r.columns = kind == "columns";
        if (!(words >> r.dpi >> r.from >> to >> r.value) || (!r.columns && kind != "rows")) {
            return false;
        }
        r.to = to == "*" ? UINT32_MAX : uint32_t(std::stoul(to));
        g_rules.push_back(r);
    }
    return true;
}

// The value of the first rule for `columns` at `dpi` covering `side`.
bool lookup(bool columns, uint32_t dpi, uint32_t side, uint32_t* value) {
    for (const Rule& r : g_rules) {
        if (r.columns == columns && r.dpi == dpi && side >= r.from && side <= r.to) {
            *value = r.value;
            return true;
        }
    }
    return false;
}

cdlCGATSInstance* cgatsHandle() {
    static char tag;
    return reinterpret_cast<cdlCGATSInstance*>(&tag);
}

cdlMChartInstance* chartHandle() {
    static char tag;
    return reinterpret_cast<cdlMChartInstance*>(&tag);
}

} // namespace

// The script's own exports for the test.
LMXCDL_API uint32_t CdlScripted_CallCount(void) {
    std::lock_guard lock(g_mutex);
    return uint32_t(g_calls.size());
}

LMXCDL_API int CdlScripted_Call(uint32_t index, uint32_t* dpi, uint32_t* width, uint32_t* height) {
    std::lock_guard lock(g_mutex);
    if (index >= g_calls.size()) {
        return 0;
    }
    *dpi = g_calls[index].dpi;
    *width = g_calls[index].width;
    *height = g_calls[index].height;
    return 1;
}

// ---- CGATS family: reading a script, handing out its patches.
LMXCDL_API LMXCDL_CGATS LMXCDL_CreateCGATSInstance(void) {
    return cgatsHandle();
}
LMXCDL_API void LMXCDL_DeleteCGATSInstance(LMXCDL_CGATS) {}
LMXCDL_API LMXCDL_RESULT LMXCDL_ReadCGATS(LMXCDL_CGATS, const char* path, uint8_t) {
    std::lock_guard lock(g_mutex);
    return readScript(path) ? LMXCDL_OK : LMXCDL_CGATS_OPEN_FAILED;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_WriteCGATS(LMXCDL_CGATS, const char*) {
    return LMXCDL_CGATS_NOTHING_TO_WRITE;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_WriteText(LMXCDL_CGATS, const char*, LMXCDL_FileType) {
    return LMXCDL_CGATS_NOTHING_TO_WRITE;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_GetRGB(LMXCDL_CGATS, cdlRGB* out, size_t* count) {
    std::lock_guard lock(g_mutex);
    if (!count || g_patches == 0) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    if (out) {
        for (size_t i = 0; i < *count && i < g_patches; ++i) {
            out[i] = cdlRGB{double(i % 256), 128, 64};
        }
    }
    *count = g_patches;
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_GetCMYK(LMXCDL_CGATS, cdlCMYK*, size_t*) {
    return LMXCDL_CGATS_BAD_ARGUMENT;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_GetLAB(LMXCDL_CGATS, cdlCIELab*, size_t*) {
    return LMXCDL_CGATS_BAD_ARGUMENT;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_GetXYZ(LMXCDL_CGATS, cdlCIEXYZ*, size_t*) {
    return LMXCDL_CGATS_BAD_ARGUMENT;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_GetSpectroRef(LMXCDL_CGATS, cdlSPECTRO_REF*, size_t*, uint16_t*) {
    return LMXCDL_CGATS_BAD_ARGUMENT;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetRGB(LMXCDL_CGATS, const cdlRGB*, size_t) {
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetCMYK(LMXCDL_CGATS, const cdlCMYK*, size_t) {
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetLAB(LMXCDL_CGATS, const cdlCIELab*, size_t) {
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetXYZ(LMXCDL_CGATS, const cdlCIEXYZ*, size_t) {
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetSpectroRef(LMXCDL_CGATS, const cdlSPECTRO_REF*, size_t) {
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetSensorInfo(LMXCDL_CGATS, cdlSensorInfo) {
    return LMXCDL_OK;
}

// ---- Conversion family: not scripted.
LMXCDL_API LMXCDL_RESULT LMXCDL_SpectroRefToLAB(int32_t, cdlSPECTRO_REF, uint32_t, cdlCIELab*) {
    return LMXCDL_CONV_BAD_ARGUMENT;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SpectroRefToXYZ(int32_t, cdlSPECTRO_REF, uint32_t, cdlCIEXYZ*) {
    return LMXCDL_CONV_BAD_ARGUMENT;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_DeltaE(uint32_t, double*, cdlCIELab, cdlCIELab) {
    return LMXCDL_CONV_BAD_ARGUMENT;
}

// ---- Chart family: the layout from the script, no images.
LMXCDL_API LMXCDL_MChart LMXCDL_CreateMChartInstance(void) {
    return chartHandle();
}
LMXCDL_API void LMXCDL_DeleteMChartInstance(LMXCDL_MChart) {}
LMXCDL_API LMXCDL_RESULT LMXCDL_CreateTiffEx(LMXCDL_MChart, const char*, uint32_t*, LMXCDL_PosBar,
                                             const cdlChartMargin*, LMXCDL_Compression) {
    return LMXCDL_CHART_WRITE_FAILED;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartSetting(LMXCDL_MChart, cdlPAreaStruct) {
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartData_RGB(LMXCDL_MChart, const cdlRGB*, uint32_t) {
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartData_CMYK(LMXCDL_MChart, const cdlCMYK*, uint32_t) {
    return LMXCDL_OK;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_GetMChartData(LMXCDL_MChart, cdlMChartStruct*, LMXCDL_UnitType) {
    return LMXCDL_CHART_NO_LAYOUT;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_CalcTiffInfoEx(LMXCDL_MChart, cdlPAreaStruct area, LMXCDL_UnitType,
                                               LMXCDL_PosBar, uint32_t* pageCount,
                                               cdlMChartStruct* records, const cdlChartMargin*) {
    std::lock_guard lock(g_mutex);
    g_calls.push_back({area.resolution, area.width, area.height});
    uint32_t columns = 0, rows = 0;
    if (!pageCount || !lookup(true, area.resolution, area.width, &columns) ||
        !lookup(false, area.resolution, area.height, &rows)) {
        return LMXCDL_CHART_NO_PATCH_DATA;
    }
    *pageCount = 1;
    if (records) {
        std::memset(records, 0, sizeof *records);
        records[0].columns = columns;
        records[0].rows = rows;
        records[0].patchCount = area.patchCount;
        records[0].resolution = area.resolution;
    }
    return LMXCDL_OK;
}

// ---- Reference data family: not scripted.
LMXCDL_API LMXCDL_RESULT LMXCDL_GetMChartIDList(const uint8_t*, uint8_t*, uint32_t*) {
    return LMXCDL_REFDATA_BAD_ARGUMENT;
}
LMXCDL_API LMXCDL_RESULT LMXCDL_GetSpectrorefByMChartID(const uint8_t*, uint8_t, cdlSPECTRO_REF*,
                                                        uint32_t*, uint32_t*, cdlSensorInfo*) {
    return LMXCDL_REFDATA_BAD_ARGUMENT;
}
