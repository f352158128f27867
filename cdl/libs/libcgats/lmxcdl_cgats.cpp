// The CGATS family exports: colour data sets, file reading and writing.
// Each export checks its handle first, holds no lock itself (the instance
// operations take the instance lock) and lets no exception out.

#include "c_cgats.h"
#include "lmxcdl_guard.h"
#include "tracelog.h"

namespace {

// Runs one instance operation behind the C boundary: NULL handle gives 107,
// memory exhaustion 108, any other exception 101.
template <class Body>
LMXCDL_RESULT onInstance(const char* name, LMXCDL_CGATS handle, Body&& body) {
    if (!handle) {
        return LMXCDL_CGATS_BAD_ARGUMENT;
    }
    TRACE_LINE(TRACE_INFO, "%s in", name);
    LMXCDL_RESULT rc = cdl::guarded(LMXCDL_CGATS_NO_MEMORY, LMXCDL_CGATS_EXCEPTION,
                                    [&] { return body(*c_cgats::from(handle)); });
    TRACE_LINE(TRACE_INFO, "%s out (%u)", name, unsigned(rc));
    return rc;
}

} // namespace

// New, empty CGATS instance; NULL when no memory is left.
LMXCDL_API LMXCDL_CGATS LMXCDL_CreateCGATSInstance(void) {
    c_cgats* instance = new (std::nothrow) c_cgats();
    return instance ? instance->handle() : nullptr;
}

// Destroys an instance with all its records; NULL is ignored.
LMXCDL_API void LMXCDL_DeleteCGATSInstance(LMXCDL_CGATS cgats) {
    delete c_cgats::from(cgats);
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetRGB(LMXCDL_CGATS cgats, const cdlRGB* records, size_t count) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.set_rgb(records, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetCMYK(LMXCDL_CGATS cgats, const cdlCMYK* records, size_t count) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.set_cmyk(records, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetLAB(LMXCDL_CGATS cgats, const cdlCIELab* records, size_t count) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.set_lab(records, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetXYZ(LMXCDL_CGATS cgats, const cdlCIEXYZ* records, size_t count) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.set_xyz(records, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetSpectroRef(LMXCDL_CGATS cgats, const cdlSPECTRO_REF* records,
                                              size_t count) {
    return onInstance(__func__, cgats,
                      [&](c_cgats& c) { return c.set_spectroref(records, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetCMYK_ALPHA(LMXCDL_CGATS cgats, const double* values,
                                              uint16_t channels, size_t rows) {
    return onInstance(__func__, cgats,
                      [&](c_cgats& c) { return c.set_cmyk_alpha(values, channels, rows); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetSensorInfo(LMXCDL_CGATS cgats, cdlSensorInfo info) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.set_sensorinfo(info); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetRGB(LMXCDL_CGATS cgats, cdlRGB* out, size_t* count) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.get_rgb(out, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetCMYK(LMXCDL_CGATS cgats, cdlCMYK* out, size_t* count) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.get_cmyk(out, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetLAB(LMXCDL_CGATS cgats, cdlCIELab* out, size_t* count) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.get_lab(out, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetXYZ(LMXCDL_CGATS cgats, cdlCIEXYZ* out, size_t* count) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.get_xyz(out, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetSpectroRef(LMXCDL_CGATS cgats, cdlSPECTRO_REF* out,
                                              size_t* count, uint16_t* valuesPerRecord) {
    return onInstance(__func__, cgats,
                      [&](c_cgats& c) { return c.get_spectroref(out, count, valuesPerRecord); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetCMYK_ALPHA(LMXCDL_CGATS cgats, double* out, uint16_t* channels,
                                              size_t* rows) {
    return onInstance(__func__, cgats,
                      [&](c_cgats& c) { return c.get_cmyk_alpha(out, channels, rows); });
}

// Reads a CGATS file; any exception inside the read is reported as 101.
LMXCDL_API LMXCDL_RESULT LMXCDL_ReadCGATS(LMXCDL_CGATS cgats, const char* path, uint8_t flags) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.read_cgats(path, flags); });
}

// Writes the held records as a CGATS file.
LMXCDL_API LMXCDL_RESULT LMXCDL_WriteCGATS(LMXCDL_CGATS cgats, const char* path) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.write_cgats(path); });
}

// Writes the held records as comma- or tab-separated text.
LMXCDL_API LMXCDL_RESULT LMXCDL_WriteText(LMXCDL_CGATS cgats, const char* path,
                                          LMXCDL_FileType type) {
    return onInstance(__func__, cgats, [&](c_cgats& c) { return c.write_text(path, type); });
}
