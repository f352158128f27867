// The chart reference data exports: the chart identifiers of the printer's
// chart reference data block and the spectra of one chart. Both share one
// file-scope lock; they keep no state, so it only serialises callers.
//
// The exports take no block size: the device operator checks a fetched block
// against its size (cdl::refdata::check_block_size) before handing it on, and
// the exports then trust the block's own length fields.

#include "c_lock.h"
#include "lmxcdl.h"
#include "lmxcdl_guard.h"
#include "spectrobin.h"
#include "tracelog.h"

namespace {

c_lock lock;

using cdl::refdata::ChartView;
using cdl::refdata::kUnknownSize;
using cdl::refdata::kValuesPerPatch;

// Writes the text the decoder gave for its result, if any.
void trace_reason(const char* text) {
    if (text != nullptr) {
        TRACE_LINE(TRACE_DEBUG, "%s", text);
    }
}

// The caller sets each record's value pointer to room for 31 doubles; a
// missing one would be written through, so the call is refused first.
bool value_arrays_given(const cdlSPECTRO_REF* records, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (records[i].values == nullptr) {
            return false;
        }
    }
    return true;
}

// Sensor record from the block's header and the chart's record.
void fill_sensor(const ChartView& v, cdlSensorInfo* sensor) {
    static_assert(sizeof(sensor->instrument) == sizeof(v.instrument));
    for (size_t i = 0; i < sizeof(sensor->instrument); ++i) {
        sensor->instrument[i] = v.instrument[i];
    }
    sensor->backing = v.backing;
    sensor->temperature = v.temperature;
    sensor->humidity = v.humidity;
    sensor->illumination = v.illumination;
    sensor->observer = v.observer;
    sensor->filter = v.filter;
}

LMXCDL_RESULT chart_spectra(const uint8_t* block, uint8_t chartId, cdlSPECTRO_REF* records,
                            uint32_t* patchCount, uint32_t* valueCount, cdlSensorInfo* sensor) {
    if (patchCount == nullptr || valueCount == nullptr) {
        TRACE_LINE(TRACE_DEBUG, "LMXCDL_GetSpectrorefByMChartID:size or length is NULL!");
        return LMXCDL_REFDATA_BAD_ARGUMENT;
    }
    ChartView view;
    const char* reason = nullptr;
    const uint32_t rc = cdl::refdata::find_chart(block, kUnknownSize, chartId, &view, &reason);
    trace_reason(reason);
    if (rc != cdl::refdata::kOk) {
        return rc;
    }
    const bool full = records != nullptr && sensor != nullptr;
    if (full && !value_arrays_given(records, view.patchCount)) {
        TRACE_LINE(TRACE_DEBUG, "LMXCDL_GetSpectrorefByMChartID:record without values!");
        return LMXCDL_REFDATA_BAD_ARGUMENT;
    }
    *patchCount = view.patchCount;
    *valueCount = kValuesPerPatch;
    if (records == nullptr) {
        TRACE_LINE(TRACE_INFO, "LMXCDL_GetSpectrorefByMChartID:outref NULL param mode");
        return LMXCDL_OK;
    }
    if (sensor == nullptr) {
        TRACE_LINE(TRACE_INFO, "LMXCDL_GetSpectrorefByMChartID:outSensor NULL param mode");
        return LMXCDL_OK;
    }
    fill_sensor(view, sensor);
    // Each output position is decoded straight from its stored patch, so no
    // working copy of the chart is needed.
    for (uint32_t p = 0; p < view.patchCount; ++p) {
        records[p].start = cdl::refdata::kFirstNm;
        records[p].end = cdl::refdata::kLastNm;
        records[p].step = cdl::refdata::kStepNm;
        cdl::refdata::decode_patch(view, p, records[p].values);
    }
    return LMXCDL_OK;
}

} // namespace

// The chart identifiers held in a chart reference data block.
LMXCDL_API LMXCDL_RESULT LMXCDL_GetMChartIDList(const uint8_t* block, uint8_t* ids,
                                                uint32_t* count) {
    c_lock_guard hold(lock);
    TRACE_LINE(TRACE_INFO, "LMXCDL_GetMChartIDList in");
    const LMXCDL_RESULT rc =
        cdl::guarded(LMXCDL_REFDATA_NO_MEMORY, LMXCDL_REFDATA_BAD_ARGUMENT, [&] {
            const char* reason = nullptr;
            const uint32_t code =
                cdl::refdata::list_chart_ids(block, kUnknownSize, ids, count, &reason);
            trace_reason(reason);
            if (code == LMXCDL_OK && ids == nullptr) {
                TRACE_LINE(TRACE_INFO, "LMXCDL_GetMChartIDList:wedgeID NULL param mode");
            }
            return code;
        });
    TRACE_LINE(TRACE_INFO, "LMXCDL_GetMChartIDList out (%u)", unsigned(rc));
    return rc;
}

// The reference spectra and sensor header of one chart of the block.
LMXCDL_API LMXCDL_RESULT LMXCDL_GetSpectrorefByMChartID(const uint8_t* block, uint8_t chartId,
                                                        cdlSPECTRO_REF* records,
                                                        uint32_t* patchCount, uint32_t* valueCount,
                                                        cdlSensorInfo* sensor) {
    c_lock_guard hold(lock);
    TRACE_LINE(TRACE_INFO, "LMXCDL_GetSpectrorefByMChartID in");
    const LMXCDL_RESULT rc =
        cdl::guarded(LMXCDL_REFDATA_NO_MEMORY, LMXCDL_REFDATA_BAD_ARGUMENT, [&] {
            return chart_spectra(block, chartId, records, patchCount, valueCount, sensor);
        });
    TRACE_LINE(TRACE_INFO, "LMXCDL_GetSpectrorefByMChartID out (%u)", unsigned(rc));
    return rc;
}
