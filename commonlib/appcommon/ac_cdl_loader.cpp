/*
 * Forwards calls to a colour data plug-in through a table of function pointers filled at run time,
 * so the program needs no link-time reference to the plug-in's functions. One macro list generates
 * both the typed table and the export names that go with it, which keeps slots and names aligned.
 * Binding has to come before the first useful call: until then creators give null, deleters do
 * nothing and the other forwarders give a failure code. Table and binder are shared by the whole
 * process and no lock is taken here, so binding and unbinding must not overlap with calls on other
 * threads.
 */
#include "ac_cdl_loader.h"

#include "ac_plugin_table.h"

namespace {

// Codes returned while the plug-in is not bound, one per family; they are
// the library's own failure codes of the same family.
constexpr LMXCDL_RESULT kCGATSNotLoaded = 108;
// Since the library uses the same number itself, a 207 alone does not tell a caller whether the
// plug-in was unbound or a chart call failed; LMXCDLWRAP_acceptProcAddress can be asked for the
// state of the table.
constexpr LMXCDL_RESULT kChartNotLoaded = 207;
// Covers the three calculations that work without an instance: both spectrum conversions and
// DeltaE.
constexpr LMXCDL_RESULT kConversionNotLoaded = 303;
// Covers the two calls that read a raw reference block instead of an instance.
constexpr LMXCDL_RESULT kRefDataNotLoaded = 403;

// The bound exports, in the table's fixed order.
#define CDL_ENTRIES(X)                                                                             \
    X(CreateCGATSInstance)                                                                         \
    X(DeleteCGATSInstance)                                                                         \
    X(ReadCGATS)                                                                                   \
    X(WriteCGATS)                                                                                  \
    X(WriteText)                                                                                   \
    X(GetRGB)                                                                                      \
    X(GetCMYK)                                                                                     \
    X(GetLAB)                                                                                      \
    X(GetXYZ)                                                                                      \
    X(GetSpectroRef)                                                                               \
    X(SetRGB)                                                                                      \
    X(SetCMYK)                                                                                     \
    X(SetLAB)                                                                                      \
    X(SetXYZ)                                                                                      \
    X(SetSpectroRef)                                                                               \
    X(SetSensorInfo)                                                                               \
    X(SpectroRefToLAB)                                                                             \
    X(SpectroRefToXYZ)                                                                             \
    X(DeltaE)                                                                                      \
    X(CreateMChartInstance)                                                                        \
    X(DeleteMChartInstance)                                                                        \
    X(CreateTiffEx)                                                                                \
    X(SetMChartSetting)                                                                            \
    X(SetMChartData_RGB)                                                                           \
    X(SetMChartData_CMYK)                                                                          \
    X(GetMChartData)                                                                               \
    X(CalcTiffInfoEx)                                                                              \
    X(GetMChartIDList)                                                                             \
    X(GetSpectrorefByMChartID)

// The bound table, in its fixed order.
struct CdlApi {
// The pointer type is taken from the declaration in lmxcdl.h, so a name that is not declared there
// fails to compile. decltype does not evaluate its operand, so no symbol has to be linked. For
// ReadCGATS the field becomes a pointer of the type of &LMXCDL_ReadCGATS.
#define CDL_FIELD(name) decltype(&LMXCDL_##name) name;
    // Fields come out in list order, the same order in which kCdlNames is expanded. A new export
    // therefore belongs in CDL_ENTRIES only; editing the struct or the names by hand would shift
    // one against the other.
    CDL_ENTRIES(CDL_FIELD)
#undef CDL_FIELD
};

// Export names, slot by slot.
constexpr const char* kCdlNames[] = {
#define CDL_NAME(name) "LMXCDL_" #name,
    CDL_ENTRIES(CDL_NAME)
#undef CDL_NAME
};

// Value-initialised, so every pointer starts as null. The wrappers read their slot even before
// anything is bound, and ready relies on null meaning that there is nothing to call.
CdlApi cdlapi{};
// constinit forces constant initialisation, so the binder already exists when constructors of
// static objects elsewhere run, whatever order they run in.
constinit orv::app::PlugInTable bundleRef_{cdlapi, kCdlNames};

// True when the plug-in is bound and `entry` is set.
template <class F>
bool ready(F entry) {
    // The wrapper reads its slot once for this test and again for the call, so the table must stay
    // unchanged between the two.
    return bundleRef_.loaded() && entry != nullptr;
}

} // namespace

// Asks about the whole table, while ready looks at the loaded state and one single entry. Use this
// one to decide whether the plug-in as a whole can be offered.
bool LMXCDLWRAP_acceptProcAddress() {
    return bundleRef_.complete();
}

// The result has to be checked here or through LMXCDLWRAP_acceptProcAddress, because the wrappers
// report a failed binding only by their fallback results.
bool LMXCDLWRAP_initProcAddressFromCLDPlugin(const std::string& bundlePath) {
    return bundleRef_.load(bundlePath);
}

// Delete all CGATS and chart instances first: once the plug-in is unbound the delete wrappers skip
// their call, and a handle still held can no longer be released through them.
void LMXCDLWRAP_disposeProcAddressFromCLDPlugin() {
    bundleRef_.unload();
}

// Only works out a path. Nothing is bound until the path is passed to
// LMXCDLWRAP_initProcAddressFromCLDPlugin, and an empty result should be handled before that.
std::string LMXCDLWRAP_defaultPluginPath() {
    return orv::app::wizardPlugInBundlePath("Brisol");
}

// There is no result code, so null is the only sign of failure and has to be tested before the
// handle is used.
LMXCDL_CGATS LMXCDLWRAP_CreateCGATSInstance() {
    return ready(cdlapi.CreateCGATSInstance) ? cdlapi.CreateCGATSInstance() : nullptr;
}

// A null handle is ignored, so the result of a failed creation can be passed in without a test.
void LMXCDLWRAP_DeleteCGATSInstance(LMXCDL_CGATS cgats) {
    if (cgats && ready(cdlapi.DeleteCGATSInstance)) {
        cdlapi.DeleteCGATSInstance(cgats);
    }
}

// The handle, path and flags go through unchecked; the only test made here is whether the entry
// can be called.
LMXCDL_RESULT LMXCDLWRAP_ReadCGATS(LMXCDL_CGATS cgats, const char* path, uint8_t flags) {
    return ready(cdlapi.ReadCGATS) ? cdlapi.ReadCGATS(cgats, path, flags) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_WriteCGATS(LMXCDL_CGATS cgats, const char* path) {
    return ready(cdlapi.WriteCGATS) ? cdlapi.WriteCGATS(cgats, path) : kCGATSNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_WriteText(LMXCDL_CGATS cgats, const char* path, LMXCDL_FileType type) {
    return ready(cdlapi.WriteText) ? cdlapi.WriteText(cgats, path, type) : kCGATSNotLoaded;
}

// When the plug-in is not bound, neither out nor count is written. Callers must look at the result
// before they read either, or start count at 0 as the data manager does.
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

// valuesPerRecord is a second size next to count: each record points to its own array of values,
// which the caller has to provide with at least that many elements.
LMXCDL_RESULT LMXCDLWRAP_GetSpectroRef(LMXCDL_CGATS cgats, cdlSPECTRO_REF* out, size_t* count,
                                       uint16_t* valuesPerRecord) {
    return ready(cdlapi.GetSpectroRef) ? cdlapi.GetSpectroRef(cgats, out, count, valuesPerRecord)
                                       : kCGATSNotLoaded;
}

// The setters take the count by value and hand the records over as const, unlike the getters,
// where count is an in and out parameter.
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

// The spectrum is passed by value, but its values member is a pointer, so the copy still refers to
// the caller's array, which must live until the call returns.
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

// The result pointer comes before the two colours. It stays unwritten when 303 is returned for an
// unbound plug-in.
LMXCDL_RESULT LMXCDLWRAP_DeltaE(uint32_t formula, double* result, cdlCIELab color1,
                                cdlCIELab color2) {
    return ready(cdlapi.DeltaE) ? cdlapi.DeltaE(formula, result, color1, color2)
                                : kConversionNotLoaded;
}

// Chart handles are separate from CGATS handles and go back through
// LMXCDLWRAP_DeleteMChartInstance.
LMXCDL_MChart LMXCDLWRAP_CreateMChartInstance() {
    return ready(cdlapi.CreateMChartInstance) ? cdlapi.CreateMChartInstance() : nullptr;
}

void LMXCDLWRAP_DeleteMChartInstance(LMXCDL_MChart chart) {
    if (chart && ready(cdlapi.DeleteMChartInstance)) {
        cdlapi.DeleteMChartInstance(chart);
    }
}

// Bound to the CreateTiffEx export in spite of the shorter name. The last two arguments are fixed
// here, so callers cannot choose another compression through this wrapper.
LMXCDL_RESULT LMXCDLWRAP_CreateTiff(LMXCDL_MChart chart, const char* pathBase, uint32_t* pageCount,
                                    LMXCDL_PosBar bar) {
    return ready(cdlapi.CreateTiffEx) ? cdlapi.CreateTiffEx(chart, pathBase, pageCount, bar,
                                                            nullptr, LMXCDL_COMPRESSION_NONE)
                                      : kChartNotLoaded;
}

LMXCDL_RESULT LMXCDLWRAP_SetMChartSetting(LMXCDL_MChart chart, cdlPAreaStruct area) {
    return ready(cdlapi.SetMChartSetting) ? cdlapi.SetMChartSetting(chart, area) : kChartNotLoaded;
}

// Chart data counts are 32 bits wide, whereas the CGATS setters take size_t; a larger count is cut
// down on the way in.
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

// No record count is passed, so the caller must have sized the records array for the chart
// beforehand.
LMXCDL_RESULT LMXCDLWRAP_GetMChartData(LMXCDL_MChart chart, cdlMChartStruct* records,
                                       LMXCDL_UnitType unit) {
    return ready(cdlapi.GetMChartData) ? cdlapi.GetMChartData(chart, records, unit)
                                       : kChartNotLoaded;
}

// Bound to the CalcTiffInfoEx export, with null for its last argument. The area is given directly,
// not taken from an earlier LMXCDLWRAP_SetMChartSetting call by this wrapper.
LMXCDL_RESULT LMXCDLWRAP_CalcTiffInfo(LMXCDL_MChart chart, cdlPAreaStruct area,
                                      LMXCDL_UnitType unit, LMXCDL_PosBar bar, uint32_t* pageCount,
                                      cdlMChartStruct* records) {
    return ready(cdlapi.CalcTiffInfoEx)
               ? cdlapi.CalcTiffInfoEx(chart, area, unit, bar, pageCount, records, nullptr)
               : kChartNotLoaded;
}

// Works on a block of bytes without an instance. The block's length is not part of the call, so
// the caller must supply a complete block.
LMXCDL_RESULT LMXCDLWRAP_GetMChartIDList(const uint8_t* block, uint8_t* ids, uint32_t* count) {
    return ready(cdlapi.GetMChartIDList) ? cdlapi.GetMChartIDList(block, ids, count)
                                         : kRefDataNotLoaded;
}

// Has four outputs, and none of them is touched when 403 is returned for an unbound plug-in.
LMXCDL_RESULT LMXCDLWRAP_GetSpectrorefByMChartID(const uint8_t* block, uint8_t chartId,
                                                 cdlSPECTRO_REF* records, uint32_t* patchCount,
                                                 uint32_t* valueCount, cdlSensorInfo* sensor) {
    return ready(cdlapi.GetSpectrorefByMChartID)
               ? cdlapi.GetSpectrorefByMChartID(block, chartId, records, patchCount, valueCount,
                                                sensor)
               : kRefDataNotLoaded;
}
