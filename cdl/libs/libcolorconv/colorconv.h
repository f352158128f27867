// Colour conversion of the colour data library: reflectance spectra to CIE XYZ
// and CIE 1976 L*a*b*, and colour differences (CIE 1976, CIE 1994, CIEDE2000,
// CMC l:c). The plug-in's LMXCDL_ exports wrap the checked entries at the end
// of this header with the conversion family's lock; the routines and tables
// declared with CC_EXPORT keep their historical unadorned names because the
// plug-in exports them too.
#pragma once

#include <cstdint>

#define CC_EXPORT extern "C" __attribute__((visibility("default")))

// Table shapes: 81 rows for 380, 385, ..., 780 nm.
enum : int {
    CC_TABLE_ROWS = 81,
    CC_LIGHT_COLUMNS = 17, // wavelength + 16 illuminants
    CC_CMF_COLUMNS = 4,    // wavelength, x̄, ȳ, z̄
    CC_TABLE_FIRST_NM = 380,
    CC_TABLE_LAST_NM = 780,
    CC_TABLE_STEP_NM = 5,
};

// Result codes of the conversion family (same values as the plug-in's table).
enum : uint32_t {
    CC_OK = 0,
    CC_BAD_ARGUMENT = 302,
    CC_NO_MEMORY = 303,
    CC_OUT_OF_RANGE = 304,
};

// Illuminant selectors: the value is the column of g_dlight_data.
enum : int32_t { CC_ILLUMINANT_D50 = 1, CC_ILLUMINANT_D65 = 2, CC_ILLUMINANT_A = 3 };
// Observer selectors.
enum : uint32_t { CC_OBSERVER_2DEG = 0, CC_OBSERVER_10DEG = 1 };
// Output kinds of spectr_trans.
enum : int32_t { CC_OUTPUT_LAB = 0, CC_OUTPUT_XYZ = 1 };
// Colour-difference formulas.
enum : uint32_t {
    CC_DE_1976 = 0,
    CC_DE_1994 = 1,
    CC_DE_2000 = 2,
    CC_DE_CMC_2_1 = 3,
    CC_DE_CMC_1_1 = 4,
};

CC_EXPORT const double g_dlight_data[CC_TABLE_ROWS][CC_LIGHT_COLUMNS];
CC_EXPORT const double g_dcmf_2degree_data[CC_TABLE_ROWS][CC_CMF_COLUMNS];
CC_EXPORT const double g_dcmf_10degree_data[CC_TABLE_ROWS][CC_CMF_COLUMNS];
// Results of the conversion in progress, three doubles per sample; NULL
// between conversions. Guarded by the conversion family's lock.
CC_EXPORT double* g_cimoutdata;

// Converts `count` spectra that share the grid start..end by step (values
// sample after sample, n each) into L*a*b* (kind 0) or XYZ (kind 1) under the
// illuminant column and observer table given; *out receives g_cimoutdata.
// Returns 0, 303 when the output buffer cannot be allocated, or 304 for a grid
// or selector that would read outside the tables (see check_spectrum_grid).
CC_EXPORT int32_t spectr_trans(int32_t illuminant, int32_t kind, uint32_t count, uint16_t start,
                               uint16_t end, uint16_t step, const double* values,
                               const double (*cmf)[CC_CMF_COLUMNS], double** out);
// Frees g_cimoutdata and sets it to NULL.
CC_EXPORT void procfree(void);
// Sets g_cimoutdata to NULL without freeing it.
void procinit(void);
// Fills S[0..n-1] with the illuminant column at the spectrum's wavelengths.
void set_lightdata(int32_t illuminant, uint16_t start, uint16_t step, uint32_t n, double* S);
// Fills x̄, ȳ, z̄ at the spectrum's wavelengths; negative when it cannot work.
int32_t set_cmfdata(const double (*cmf)[CC_CMF_COLUMNS], uint16_t start, uint16_t step, uint32_t n,
                    double* xbar, double* ybar, double* zbar);
// CIE 1976 L*a*b* of (X, Y, Z) against the white (Xn, Yn, Zn).
void convert_xyz_to_lab(double X, double Y, double Z, double Xn, double Yn, double Zn, double* L,
                        double* a, double* b);
// Value count of a spectrum, (end - start) / step + 1; 0 when step is 0.
uint16_t spectrcount_per_line(uint16_t start, uint16_t end, uint16_t step);
// Frees p unless it is NULL.
void internalfree(void* p);

// Colour differences of (L1, a1, b1) and (L2, a2, b2).
double cal_delta_e76(double L1, double a1, double b1, double L2, double a2, double b2);
double cal_delta_e94(double L1, double a1, double b1, double L2, double a2, double b2);
double cal_delta_e00(double L1, double a1, double b1, double L2, double a2, double b2);
// CMC l:c with colour 1 as the reference (standard).
double cal_delta_ecmc(double L1, double a1, double b1, double L2, double a2, double b2, double l,
                      double c);
// Four-quadrant angle of the point (x, y) in radians, -π to π, by an explicit
// case table so that y = -0.0 gives π and not -π.
double conv_atan2(double x, double y);

namespace cdl::conv {

// Checks a spectrum's wavelength grid: start and end within 380..780 nm and
// on the 10-nm grid, a step that is a non-zero multiple of 10, end not below
// start. Returns 0 or 304.
uint32_t check_spectrum_grid(uint16_t start, uint16_t end, uint16_t step);

// One spectrum to L*a*b* or XYZ with every check of the exports, in their
// order: 302 for a NULL result or a bad selector, 304 for a bad grid, 303
// when memory runs out. `result` (three doubles) is written only on success.
// Not thread-safe: the caller holds the conversion family's lock.
uint32_t spectrum_to(int32_t illuminant, uint16_t start, uint16_t end, uint16_t step,
                     const double* values, uint32_t observer, int32_t kind, double* result);

// Colour difference with every check of the export: 304 for a value outside
// its range (NaN included), then 302 for a bad formula or a NULL result.
// `result` is written only on success. Thread-safe.
uint32_t delta_e(uint32_t formula, double* result, double L1, double a1, double b1, double L2,
                 double a2, double b2);

} // namespace cdl::conv
