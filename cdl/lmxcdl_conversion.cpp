// The conversion family exports: spectra to L*a*b* or XYZ and colour
// differences. All three share one file-scope lock, since the spectral
// conversion works in a process-wide output buffer.

#include "c_lock.h"
#include "colorconv.h"
#include "lmxcdl.h"
#include "lmxcdl_guard.h"
#include "tracelog.h"

namespace {

c_lock lock;

// One spectrum through the checked conversion, result copied on success.
template <class Out>
LMXCDL_RESULT convert(const char* name, int32_t illuminant, const cdlSPECTRO_REF& spectrum,
                      uint32_t observer, int32_t kind, Out* result) {
    c_lock_guard hold(lock);
    TRACE_LINE(TRACE_INFO, "%s in", name);
    LMXCDL_RESULT rc = cdl::guarded(LMXCDL_CONV_NO_MEMORY, LMXCDL_CONV_NO_MEMORY, [&] {
        double r[3];
        uint32_t code =
            cdl::conv::spectrum_to(illuminant, spectrum.start, spectrum.end, spectrum.step,
                                   spectrum.values, observer, kind, result ? r : nullptr);
        // Only 0 and 303 come after the argument and range checks.
        if (code == LMXCDL_OK || code == LMXCDL_CONV_NO_MEMORY) {
            TRACE_LINE(TRACE_DEBUG, "in_light = %d", int(illuminant));
            TRACE_LINE(TRACE_DEBUG, "in_percmf = %d", int(observer));
        }
        if (code == LMXCDL_CONV_NO_MEMORY) {
            TRACE_LINE(TRACE_ERROR, "Couldn't allocate memory.[g_cimoutdata]");
        }
        if (code == LMXCDL_OK) {
            *result = Out{r[0], r[1], r[2]};
        }
        return code;
    });
    TRACE_LINE(TRACE_INFO, "%s out (%u)", name, unsigned(rc));
    return rc;
}

} // namespace

// L*a*b* of one reflectance spectrum.
LMXCDL_API LMXCDL_RESULT LMXCDL_SpectroRefToLAB(int32_t illuminant, cdlSPECTRO_REF spectrum,
                                                uint32_t observer, cdlCIELab* result) {
    return convert(__func__, illuminant, spectrum, observer, CC_OUTPUT_LAB, result);
}

// XYZ of one reflectance spectrum.
LMXCDL_API LMXCDL_RESULT LMXCDL_SpectroRefToXYZ(int32_t illuminant, cdlSPECTRO_REF spectrum,
                                                uint32_t observer, cdlCIEXYZ* result) {
    return convert(__func__, illuminant, spectrum, observer, CC_OUTPUT_XYZ, result);
}

// Colour difference of two L*a*b* values by the formula chosen.
LMXCDL_API LMXCDL_RESULT LMXCDL_DeltaE(uint32_t formula, double* result, cdlCIELab color1,
                                       cdlCIELab color2) {
    // The family shares one lock although this export keeps no state.
    c_lock_guard hold(lock);
    return cdl::guarded(LMXCDL_CONV_NO_MEMORY, LMXCDL_CONV_NO_MEMORY, [&] {
        return cdl::conv::delta_e(formula, result, color1.L, color1.a, color1.b, color2.L, color2.a,
                                  color2.b);
    });
}
