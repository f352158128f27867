// The chart family exports: settings, patch colours, layout queries and the
// image runs. Each checks its handle first; the instance operations take the
// instance lock; no exception leaves (memory exhaustion gives 207, the
// family's code for an internal drawing failure).

#include "c_mchart.h"
#include "lmxcdl_guard.h"
#include "tracelog.h"

namespace {

// Shared frame of the exports that work on an existing chart. The body is a lambda that receives
// the instance found from the handle and runs before onChart() returns, which is why the exports
// can capture their arguments by reference. The body's result code goes back to the caller
// unchanged. The lock is not taken here but inside the c_mchart methods, so a new method called
// through this frame has to take it itself.
template <class Body>
LMXCDL_RESULT onChart(const char* name, LMXCDL_MChart handle, Body&& body) {
    // Tested before the trace lines and before from(), so a null handle leaves no "in" line and is
    // never dereferenced.
    if (!handle) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    TRACE_LINE(TRACE_INFO, "%s in", name);
    // An exception comes back from guarded() as a code, so the "out" line below is still written
    // and shows the code the caller gets.
    LMXCDL_RESULT rc = cdl::guarded(LMXCDL_CHART_NO_LAYOUT, LMXCDL_CHART_NO_LAYOUT,
                                    [&] { return body(*c_mchart::from(handle)); });
    TRACE_LINE(TRACE_INFO, "%s out (%u)", name, unsigned(rc));
    return rc;
}

} // namespace

// New chart instance with the initial state; NULL when no memory is left.
LMXCDL_API LMXCDL_MChart LMXCDL_CreateMChartInstance(void) {
    // The nothrow form reports a failed allocation as null, and handle() may then not be called;
    // hence the test on the next line.
    c_mchart* chart = new (std::nothrow) c_mchart();
    return chart ? chart->handle() : nullptr;
}

// Destroys a chart instance; NULL is ignored.
LMXCDL_API void LMXCDL_DeleteMChartInstance(LMXCDL_MChart chart) {
    // No instance lock is taken here, so the caller must have finished all other calls on this
    // handle first.
    delete c_mchart::from(chart);
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartSetting(LMXCDL_MChart chart, cdlPAreaStruct area) {
    // The area arrives by value, and setchartsetting() copies it into the instance only after its
    // last check has passed.
    return onChart(__func__, chart, [&](c_mchart& c) { return c.setchartsetting(area); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartData_RGB(LMXCDL_MChart chart, const cdlRGB* data,
                                                  uint32_t count) {
    // The pointer type picks the setchartdata() overload, and with it the stored colour mode and
    // the samples per pixel. The count is in patches, not in single values.
    return onChart(__func__, chart, [&](c_mchart& c) { return c.setchartdata(data, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartData_CMYK(LMXCDL_MChart chart, const cdlCMYK* data,
                                                   uint32_t count) {
    return onChart(__func__, chart, [&](c_mchart& c) { return c.setchartdata(data, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_SetMChartData_CMYK_ALPHA(LMXCDL_MChart chart, const double* data,
                                                         uint16_t channels, uint32_t count) {
    // Here count is again the number of patches, so data must hold channels × count doubles; 6
    // channels and 100 patches need 600.
    return onChart(__func__, chart,
                   [&](c_mchart& c) { return c.setchartdata(data, channels, count); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetMChartData(LMXCDL_MChart chart, cdlMChartStruct* records,
                                              LMXCDL_UnitType unit) {
    // The caller provides room for one record per stored entry; the method is given no array size
    // to check against.
    return onChart(__func__, chart, [&](c_mchart& c) { return c.getwedgedata(records, unit); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetPatchWCountByWidth(LMXCDL_MChart chart, uint32_t width,
                                                      uint32_t patchWidth, uint32_t dpi,
                                                      uint32_t* columns) {
    return onChart(__func__, chart,
                   [&](c_mchart& c) { return c.gettiffwpatch(width, patchWidth, dpi, columns); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_CalcTiffWidthInfo(LMXCDL_MChart chart, uint32_t width,
                                                  uint32_t patchWidth, uint32_t dpi,
                                                  LMXCDL_UnitType unit, cdlMChartStruct* record) {
    return onChart(__func__, chart, [&](c_mchart& c) {
        // The bar argument is fixed at 1, so the width reported is never less than that of the
        // position bar, even when the patches need less.
        return c.calctiffwidthinfo(width, patchWidth, dpi, unit, 1, record);
    });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_CalcTiffHeightInfo(LMXCDL_MChart chart, uint32_t height,
                                                   uint32_t patchHeight, uint32_t patchCount,
                                                   uint32_t patchesPerRow, uint32_t dpi,
                                                   LMXCDL_UnitType unit, uint8_t bar,
                                                   uint32_t* pageCount, cdlMChartStruct* records) {
    return onChart(__func__, chart, [&](c_mchart& c) {
        // Works from its arguments alone, so no chart setting has to be made first. With records
        // null only the page count is delivered, which lets a caller size the array and call
        // again.
        return c.calctiffheightinfo(height, patchHeight, patchCount, patchesPerRow, dpi, unit, bar,
                                    pageCount, records);
    });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_CalcTiffInfoEx(LMXCDL_MChart chart, cdlPAreaStruct area,
                                               LMXCDL_UnitType unit, LMXCDL_PosBar bar,
                                               uint32_t* pageCount, cdlMChartStruct* records,
                                               const cdlChartMargin* margin) {
    return onChart(__func__, chart, [&](c_mchart& c) {
        // The area passed in is used for this calculation only; the setting stored in the instance
        // is neither read nor replaced.
        return c.calctiffinfo(area, unit, bar, pageCount, records, margin);
    });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_GetPageSize(LMXCDL_MChart chart, uint32_t page, uint64_t* size) {
    return onChart(__func__, chart, [&](c_mchart& c) { return c.getpagesize(page, size); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_CreateTiffEx(LMXCDL_MChart chart, const char* pathBase,
                                             uint32_t* pageCount, LMXCDL_PosBar bar,
                                             const cdlChartMargin* margin,
                                             LMXCDL_Compression compression) {
    return onChart(__func__, chart, [&](c_mchart& c) {
        // The argument list selects the createtiff() overload: this one takes a path, a margin and
        // a compression, the one below a caller's buffer with its size.
        return c.createtiff(pathBase, pageCount, bar, margin, compression);
    });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_CreateTiff_M(LMXCDL_MChart chart, void* buffer, uint64_t* size,
                                             uint32_t* pageCount, LMXCDL_PosBar bar) {
    return onChart(__func__, chart,
                   [&](c_mchart& c) { return c.createtiff(buffer, size, pageCount, bar); });
}

LMXCDL_API LMXCDL_RESULT LMXCDL_CreateChartToBuffer(LMXCDL_MChart chart, LMXCDL_PosBar bar,
                                                    const cdlChartMargin* margin, cdlPosition* band,
                                                    uint8_t* buffer, uint32_t* byteCount) {
    return onChart(__func__, chart, [&](c_mchart& c) {
        return c.createbuffer(bar, margin, band, buffer, byteCount);
    });
}
