#include "ac_cdl_loader.h"

#include "bundle/bd_bundle.h"

#include <memory>

namespace {

// Codes returned while the plug-in is not bound, one per family; they are
// the library's own failure codes of the same family.
constexpr LMXCDL_RESULT kCGATSNotLoaded = 108;
constexpr LMXCDL_RESULT kChartNotLoaded = 207;
constexpr LMXCDL_RESULT kConversionNotLoaded = 303;
constexpr LMXCDL_RESULT kRefDataNotLoaded = 403;

// The bound table, in its fixed order.
struct CdlApi {
    decltype(&LMXCDL_CreateCGATSInstance) CreateCGATSInstance;
    decltype(&LMXCDL_DeleteCGATSInstance) DeleteCGATSInstance;
    decltype(&LMXCDL_ReadCGATS) ReadCGATS;
    decltype(&LMXCDL_WriteCGATS) WriteCGATS;
    decltype(&LMXCDL_WriteText) WriteText;
    decltype(&LMXCDL_GetRGB) GetRGB;
    decltype(&LMXCDL_GetCMYK) GetCMYK;
    decltype(&LMXCDL_GetLAB) GetLAB;
    decltype(&LMXCDL_GetXYZ) GetXYZ;
    decltype(&LMXCDL_GetSpectroRef) GetSpectroRef;
    decltype(&LMXCDL_SetRGB) SetRGB;
    decltype(&LMXCDL_SetCMYK) SetCMYK;
    decltype(&LMXCDL_SetLAB) SetLAB;
    decltype(&LMXCDL_SetXYZ) SetXYZ;
    decltype(&LMXCDL_SetSpectroRef) SetSpectroRef;
    decltype(&LMXCDL_SetSensorInfo) SetSensorInfo;
    decltype(&LMXCDL_SpectroRefToLAB) SpectroRefToLAB;
    decltype(&LMXCDL_SpectroRefToXYZ) SpectroRefToXYZ;
    decltype(&LMXCDL_DeltaE) DeltaE;
    decltype(&LMXCDL_CreateMChartInstance) CreateMChartInstance;
    decltype(&LMXCDL_DeleteMChartInstance) DeleteMChartInstance;
    decltype(&LMXCDL_CreateTiffEx) CreateTiffEx;
    decltype(&LMXCDL_SetMChartSetting) SetMChartSetting;
    decltype(&LMXCDL_SetMChartData_RGB) SetMChartData_RGB;
    decltype(&LMXCDL_SetMChartData_CMYK) SetMChartData_CMYK;
    decltype(&LMXCDL_GetMChartData) GetMChartData;
    decltype(&LMXCDL_CalcTiffInfoEx) CalcTiffInfoEx;
    decltype(&LMXCDL_GetMChartIDList) GetMChartIDList;
    decltype(&LMXCDL_GetSpectrorefByMChartID) GetSpectrorefByMChartID;
};

CdlApi cdlapi{};
std::unique_ptr<orv::bundle::PlugIn> bundleRef_;
bool cdlstart_ = false;

// Binds every entry by its exact export name.
void bindAll(const orv::bundle::PlugIn& p) {
#define BIND(field) cdlapi.field = p.function<decltype(cdlapi.field)>("LMXCDL_" #field)
    BIND(CreateCGATSInstance);
    BIND(DeleteCGATSInstance);
    BIND(ReadCGATS);
    BIND(WriteCGATS);
    BIND(WriteText);
    BIND(GetRGB);
    BIND(GetCMYK);
    BIND(GetLAB);
    BIND(GetXYZ);
    BIND(GetSpectroRef);
    BIND(SetRGB);
    BIND(SetCMYK);
    BIND(SetLAB);
    BIND(SetXYZ);
    BIND(SetSpectroRef);
    BIND(SetSensorInfo);
    BIND(SpectroRefToLAB);
    BIND(SpectroRefToXYZ);
    BIND(DeltaE);
    BIND(CreateMChartInstance);
    BIND(DeleteMChartInstance);
    BIND(CreateTiffEx);
    BIND(SetMChartSetting);
    BIND(SetMChartData_RGB);
    BIND(SetMChartData_CMYK);
    BIND(GetMChartData);
    BIND(CalcTiffInfoEx);
    BIND(GetMChartIDList);
    BIND(GetSpectrorefByMChartID);
#undef BIND
}

// True when the plug-in is bound and `entry` is set.
template <class F>
bool ready(F entry) {
    return cdlstart_ && entry != nullptr;
}

} // namespace

bool LMXCDLWRAP_acceptProcAddress() {
    const auto* p = reinterpret_cast<void* const*>(&cdlapi);
    for (size_t i = 0; i < sizeof(CdlApi) / sizeof(void*); ++i) {
        if (!p[i]) {
            return false;
        }
    }
    return true;
}

bool LMXCDLWRAP_initProcAddressFromCLDPlugin(const std::string& bundlePath) {
    cdlapi = {};
    bundleRef_ = orv::bundle::PlugIn::load(bundlePath);
    if (bundleRef_) {
        bindAll(*bundleRef_);
    }
    cdlstart_ = LMXCDLWRAP_acceptProcAddress();
    if (!cdlstart_ && bundleRef_) {
        cdlapi = {};
        bundleRef_.reset();
    }
    return cdlstart_;
}

void LMXCDLWRAP_disposeProcAddressFromCLDPlugin() {
    if (bundleRef_) {
        cdlapi = {};
        bundleRef_.reset();
        cdlstart_ = false;
    }
}

std::string LMXCDLWRAP_defaultPluginPath() {
    auto main = orv::bundle::mainBundle();
    if (!main) {
        return {};
    }
    const std::string contents = main->contentsPath();
    if (main->name() == "Wizmora" || main->path().ends_with("/Wizmora.app")) {
        return main->plugInsPath() + "/Brisol.bundle";
    }
    // The console carries the wizard in Contents/Wizmora.
    return contents + "/Wizmora/Wizmora.app/Contents/PlugIns/Brisol.bundle";
}

LMXCDL_CGATS LMXCDLWRAP_CreateCGATSInstance() {
    return ready(cdlapi.CreateCGATSInstance) ? cdlapi.CreateCGATSInstance() : nullptr;
}

void LMXCDLWRAP_DeleteCGATSInstance(LMXCDL_CGATS cgats) {
    if (cgats && ready(cdlapi.DeleteCGATSInstance)) {
        cdlapi.DeleteCGATSInstance(cgats);
    }
}

LMXCDL_RESULT LMXCDLWRAP_ReadCGATS(LMXCDL_CGATS cgats, const char* path, uint8_t flags) {
    return ready(cdlapi.ReadCGATS) ? cdlapi.ReadCGATS(cgats, path, flags) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_WriteCGATS(LMXCDL_CGATS cgats, const char* path) {
    return ready(cdlapi.WriteCGATS) ? cdlapi.WriteCGATS(cgats, path) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_WriteText(LMXCDL_CGATS cgats, const char* path, LMXCDL_FileType type) {
    return ready(cdlapi.WriteText) ? cdlapi.WriteText(cgats, path, type) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_GetRGB(LMXCDL_CGATS cgats, cdlRGB* out, size_t* count) {
    return ready(cdlapi.GetRGB) ? cdlapi.GetRGB(cgats, out, count) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_GetCMYK(LMXCDL_CGATS cgats, cdlCMYK* out, size_t* count) {
    return ready(cdlapi.GetCMYK) ? cdlapi.GetCMYK(cgats, out, count) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_GetLAB(LMXCDL_CGATS cgats, cdlCIELab* out, size_t* count) {
    return ready(cdlapi.GetLAB) ? cdlapi.GetLAB(cgats, out, count) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_GetXYZ(LMXCDL_CGATS cgats, cdlCIEXYZ* out, size_t* count) {
    return ready(cdlapi.GetXYZ) ? cdlapi.GetXYZ(cgats, out, count) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_GetSpectroRef(LMXCDL_CGATS cgats, cdlSPECTRO_REF* out, size_t* count,
                                       uint16_t* valuesPerRecord) {
    return ready(cdlapi.GetSpectroRef) ? cdlapi.GetSpectroRef(cgats, out, count, valuesPerRecord)
                                       : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetRGB(LMXCDL_CGATS cgats, const cdlRGB* records, size_t count) {
    return ready(cdlapi.SetRGB) ? cdlapi.SetRGB(cgats, records, count) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetCMYK(LMXCDL_CGATS cgats, const cdlCMYK* records, size_t count) {
    return ready(cdlapi.SetCMYK) ? cdlapi.SetCMYK(cgats, records, count) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetLAB(LMXCDL_CGATS cgats, const cdlCIELab* records, size_t count) {
    return ready(cdlapi.SetLAB) ? cdlapi.SetLAB(cgats, records, count) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetXYZ(LMXCDL_CGATS cgats, const cdlCIEXYZ* records, size_t count) {
    return ready(cdlapi.SetXYZ) ? cdlapi.SetXYZ(cgats, records, count) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetSpectroRef(LMXCDL_CGATS cgats, const cdlSPECTRO_REF* records,
                                       size_t count) {
    return ready(cdlapi.SetSpectroRef) ? cdlapi.SetSpectroRef(cgats, records, count)
                                       : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetSensorInfo(LMXCDL_CGATS cgats, cdlSensorInfo info) {
    return ready(cdlapi.SetSensorInfo) ? cdlapi.SetSensorInfo(cgats, info) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SpectroRefToLAB(int32_t illuminant, cdlSPECTRO_REF spectrum,
                                         uint32_t observer, cdlCIELab* result) {
    return ready(cdlapi.SpectroRefToLAB)
               ? cdlapi.SpectroRefToLAB(illuminant, spectrum, observer, result)
               : kConversionNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SpectroRefToXYZ(int32_t illuminant, cdlSPECTRO_REF spectrum,
                                         uint32_t observer, cdlCIEXYZ* result) {
    return ready(cdlapi.SpectroRefToXYZ)
               ? cdlapi.SpectroRefToXYZ(illuminant, spectrum, observer, result)
               : kConversionNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_DeltaE(uint32_t formula, double* result, cdlCIELab color1,
                                cdlCIELab color2) {
    return ready(cdlapi.DeltaE) ? cdlapi.DeltaE(formula, result, color1, color2)
                                : kConversionNotLoaded;
}

LMXCDL_MChart LMXCDLWRAP_CreateMChartInstance() {
    return ready(cdlapi.CreateMChartInstance) ? cdlapi.CreateMChartInstance() : nullptr;
}

void LMXCDLWRAP_DeleteMChartInstance(LMXCDL_MChart chart) {
    if (chart && ready(cdlapi.DeleteMChartInstance)) {
        cdlapi.DeleteMChartInstance(chart);
    }
}

LMXCDL_RESULT LMXCDLWRAP_CreateTiff(LMXCDL_MChart chart, const char* pathBase, uint32_t* pageCount,
                                    LMXCDL_PosBar bar) {
    return ready(cdlapi.CreateTiffEx) ? cdlapi.CreateTiffEx(chart, pathBase, pageCount, bar,
                                                            nullptr, LMXCDL_COMPRESSION_NONE)
                                      : kChartNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetMChartSetting(LMXCDL_MChart chart, cdlPAreaStruct area) {
    return ready(cdlapi.SetMChartSetting) ? cdlapi.SetMChartSetting(chart, area) : kChartNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetMChartData_RGB(LMXCDL_MChart chart, const cdlRGB* data,
                                           uint32_t count) {
    return ready(cdlapi.SetMChartData_RGB) ? cdlapi.SetMChartData_RGB(chart, data, count)
                                           : kChartNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetMChartData_CMYK(LMXCDL_MChart chart, const cdlCMYK* data,
                                            uint32_t count) {
    return ready(cdlapi.SetMChartData_CMYK) ? cdlapi.SetMChartData_CMYK(chart, data, count)
                                            : kChartNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_GetMChartData(LMXCDL_MChart chart, cdlMChartStruct* records,
                                       LMXCDL_UnitType unit) {
    return ready(cdlapi.GetMChartData) ? cdlapi.GetMChartData(chart, records, unit)
                                       : kChartNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_CalcTiffInfo(LMXCDL_MChart chart, cdlPAreaStruct area,
                                      LMXCDL_UnitType unit, LMXCDL_PosBar bar, uint32_t* pageCount,
                                      cdlMChartStruct* records) {
    return ready(cdlapi.CalcTiffInfoEx)
               ? cdlapi.CalcTiffInfoEx(chart, area, unit, bar, pageCount, records, nullptr)
               : kChartNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_GetMChartIDList(const uint8_t* block, uint8_t* ids, uint32_t* count) {
    return ready(cdlapi.GetMChartIDList) ? cdlapi.GetMChartIDList(block, ids, count)
                                         : kRefDataNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_GetSpectrorefByMChartID(const uint8_t* block, uint8_t chartId,
                                                 cdlSPECTRO_REF* records, uint32_t* patchCount,
                                                 uint32_t* valueCount, cdlSensorInfo* sensor) {
    return ready(cdlapi.GetSpectrorefByMChartID)
               ? cdlapi.GetSpectrorefByMChartID(block, chartId, records, patchCount, valueCount,
                                                sensor)
               : kRefDataNotLoaded;
}
