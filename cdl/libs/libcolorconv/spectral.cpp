// Reflectance spectrum to CIE XYZ and CIE 1976 L*a*b*: the weighted sum over
// the illuminant's relative spectral power S and the observer's colour-matching
// functions x̄, ȳ, z̄, normalised so that the perfect reflecting diffuser has
// Y = 100.
#include "colorconv.h"

#include <cmath>
#include <cstdlib>

double* g_cimoutdata = nullptr;

namespace {

// Room for one sample's three results. The exports convert one sample at a
// time under the family's lock, so g_cimoutdata points here for them instead
// of at a fresh allocation; it is still NULL between conversions.
double oneSample[3];

} // namespace

namespace {

// The L*a*b* constants as this library has always used them. They are not the
// exact CIE ratios (216/24389, 24389/27, 24389/3132): the f() below is a little
// discontinuous at the threshold and a*, b* differ from the exact formulas by
// up to about 0.03 for components below the threshold. Results written by
// earlier versions must keep comparing equal, so the constants stay.
constexpr double kEpsilon = 0.008856;
constexpr double kKappa = 903.29;
constexpr double kSlope = 7.78;
constexpr double kOffset = 16.0 / 116.0;
constexpr double kOneThird = 1.0 / 3.0;

// Spectral grid of the exports: 10-nm steps inside the tables, so at most 41
// values (380 to 780 nm).
constexpr uint16_t kGridNm = 10;
constexpr uint32_t kMaxValues = (CC_TABLE_LAST_NM - CC_TABLE_FIRST_NM) / kGridNm + 1;

// The first table row of a wavelength, and how many rows one step spans.
inline uint32_t table_row(uint16_t nm) {
    return static_cast<uint32_t>(nm - CC_TABLE_FIRST_NM) / CC_TABLE_STEP_NM;
}
inline uint32_t row_stride(uint16_t step) {
    return static_cast<uint32_t>(step) / CC_TABLE_STEP_NM;
}

// f(t) of the L*a*b* formulas.
inline double lab_f(double t) {
    return t > kEpsilon ? std::pow(t, kOneThird) : kSlope * t + kOffset;
}

} // namespace

void procinit(void) {
    g_cimoutdata = nullptr;
}

void procfree(void) {
    if (g_cimoutdata != oneSample) {
        std::free(g_cimoutdata);
    }
    g_cimoutdata = nullptr;
}

void internalfree(void* p) {
    if (p != nullptr) {
        std::free(p);
    }
}

uint16_t spectrcount_per_line(uint16_t start, uint16_t end, uint16_t step) {
    if (step == 0) {
        return 0;
    }
    return static_cast<uint16_t>((end - start) / step + 1);
}

// Value i of a spectrum belongs to start + i × step nm, so it is weighted with
// the table row of that wavelength. For the 10-nm spectra of this system that
// is every second 5-nm row from the start.
void set_lightdata(int32_t illuminant, uint16_t start, uint16_t step, uint32_t n, double* S) {
    const uint32_t r0 = table_row(start);
    const uint32_t stride = row_stride(step);
    for (uint32_t i = 0; i < n; ++i) {
        S[i] = g_dlight_data[r0 + stride * i][illuminant];
    }
}

int32_t set_cmfdata(const double (*cmf)[CC_CMF_COLUMNS], uint16_t start, uint16_t step, uint32_t n,
                    double* xbar, double* ybar, double* zbar) {
    const uint32_t r0 = table_row(start);
    const uint32_t stride = row_stride(step);
    for (uint32_t i = 0; i < n; ++i) {
        const double* row = cmf[r0 + stride * i];
        xbar[i] = row[1];
        ybar[i] = row[2];
        zbar[i] = row[3];
    }
    return 0;
}

void convert_xyz_to_lab(double X, double Y, double Z, double Xn, double Yn, double Zn, double* L,
                        double* a, double* b) {
    double x = X / Xn;
    double y = Y / Yn;
    double z = Z / Zn;
    if (x < 0.0) {
        x = 0.0;
    }
    if (y < 0.0) {
        y = 0.0;
    }
    if (z < 0.0) {
        z = 0.0;
    }
    const double fy = lab_f(y);
    *L = y > kEpsilon ? 116.0 * fy - 16.0 : kKappa * y;
    *a = 500.0 * (lab_f(x) - fy);
    *b = 200.0 * (fy - lab_f(z));
}

int32_t spectr_trans(int32_t illuminant, int32_t kind, uint32_t count, uint16_t start, uint16_t end,
                     uint16_t step, const double* values, const double (*cmf)[CC_CMF_COLUMNS],
                     double** out) {
    procinit();
    // The routine is exported, so it does not rely on its callers' checks: a
    // grid off the tables would read outside them.
    if (cdl::conv::check_spectrum_grid(start, end, step) != CC_OK || illuminant < 1 ||
        illuminant >= CC_LIGHT_COLUMNS || cmf == nullptr || out == nullptr ||
        (values == nullptr && count > 0)) {
        return static_cast<int32_t>(CC_OUT_OF_RANGE);
    }
    const uint32_t n = spectrcount_per_line(start, end, step);

    g_cimoutdata =
        count == 1
            ? oneSample
            : static_cast<double*>(std::calloc(static_cast<size_t>(count) * 3 + 1, sizeof(double)));
    if (g_cimoutdata == nullptr) {
        procfree();
        return static_cast<int32_t>(CC_NO_MEMORY);
    }

    // Samples after the first are weighted from working copies of the
    // illuminant and observer columns. A checked grid has at most 41 values,
    // so they live on the stack; a single sample needs no copies at all.
    double S[kMaxValues];
    double xbar[kMaxValues];
    double ybar[kMaxValues];
    double zbar[kMaxValues];
    if (count > 1) {
        set_lightdata(illuminant, start, step, n, S);
        if (set_cmfdata(cmf, start, step, n, xbar, ybar, zbar) < 0) {
            procfree();
            return static_cast<int32_t>(CC_NO_MEMORY);
        }
    }

    // White of the same rows (the perfect reflecting diffuser) and the first
    // sample's sums, in one pass straight from the table rows; each sum runs
    // in index order.
    const uint32_t r0 = table_row(start);
    const uint32_t stride = row_stride(step);
    double Wx = 0.0;
    double Wy = 0.0;
    double Wz = 0.0;
    double X0 = 0.0;
    double Y0 = 0.0;
    double Z0 = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t row = r0 + stride * i;
        const double Si = g_dlight_data[row][illuminant];
        const double* c = cmf[row];
        Wx += Si * c[1];
        Wy += Si * c[2];
        Wz += Si * c[3];
        const double p = Si * (count > 0 ? values[i] : 0.0);
        X0 += p * c[1];
        Y0 += p * c[2];
        Z0 += p * c[3];
    }
    const double Xn = Wx / Wy * 100.0;
    const double Yn = Wy / Wy * 100.0;
    const double Zn = Wz / Wy * 100.0;

    const double k = 100.0 / Wy;
    for (uint32_t s = 0; s < count; ++s) {
        double X = X0;
        double Y = Y0;
        double Z = Z0;
        if (s > 0) {
            const double* R = values + static_cast<size_t>(s) * n;
            X = Y = Z = 0.0;
            for (uint32_t i = 0; i < n; ++i) {
                const double p = S[i] * R[i];
                X += p * xbar[i];
                Y += p * ybar[i];
                Z += p * zbar[i];
            }
        }
        X *= k;
        Y *= k;
        Z *= k;
        double* o = g_cimoutdata + static_cast<size_t>(s) * 3;
        if (kind == CC_OUTPUT_XYZ) {
            o[0] = X;
            o[1] = Y;
            o[2] = Z;
        } else {
            convert_xyz_to_lab(X, Y, Z, Xn, Yn, Zn, &o[0], &o[1], &o[2]);
        }
    }

    *out = g_cimoutdata;
    return 0;
}

namespace cdl::conv {

uint32_t check_spectrum_grid(uint16_t start, uint16_t end, uint16_t step) {
    const auto inTable = [](uint16_t nm) {
        return nm >= CC_TABLE_FIRST_NM && nm <= CC_TABLE_LAST_NM;
    };
    if (!inTable(start) || !inTable(end) || start % kGridNm != 0 || end % kGridNm != 0 ||
        step % kGridNm != 0) {
        return CC_OUT_OF_RANGE;
    }
    // A step of 0 would divide by zero and an end below the start would give
    // a count below one: neither can be converted.
    if (step == 0 || end < start) {
        return CC_OUT_OF_RANGE;
    }
    return CC_OK;
}

uint32_t spectrum_to(int32_t illuminant, uint16_t start, uint16_t end, uint16_t step,
                     const double* values, uint32_t observer, int32_t kind, double* result) {
    if (result == nullptr || observer > CC_OBSERVER_10DEG || illuminant < CC_ILLUMINANT_D50 ||
        illuminant > CC_ILLUMINANT_A) {
        return CC_BAD_ARGUMENT;
    }
    if (const uint32_t rc = check_spectrum_grid(start, end, step); rc != CC_OK) {
        return rc;
    }
    // The value array is the caller's; the interface carries no length for it,
    // so n values are taken as the grid says. They are only read, so the
    // conversion reads them in place rather than from a working copy.
    if (values == nullptr) {
        return CC_BAD_ARGUMENT;
    }
    double* out = nullptr;
    const auto& table = observer == CC_OBSERVER_2DEG ? g_dcmf_2degree_data : g_dcmf_10degree_data;
    const int32_t rc = spectr_trans(illuminant, kind, 1, start, end, step, values, table, &out);
    if (rc == 0) {
        result[0] = out[0];
        result[1] = out[1];
        result[2] = out[2];
    }
    procfree();
    return static_cast<uint32_t>(rc);
}

} // namespace cdl::conv
