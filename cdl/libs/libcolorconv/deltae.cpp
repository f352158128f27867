// Colour differences between two CIE 1976 L*a*b* values. Each routine is
// written with the symbols of its published formula so that it can be held
// against the paper line by line.
#include "colorconv.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// Degrees per radian as the CMC routine has always divided by it.
constexpr double kDegPerRad = 57.29577951308232;
// 25^7 of CIEDE2000.
constexpr double k25Pow7 = 6103515625.0;

// Accepted ranges of the inputs, bounds included.
constexpr double kLMin = 0.0;
constexpr double kLMax = 100.0;
constexpr double kABMin = -128.0;
constexpr double kABMax = 128.0;

inline double sq(double v) {
    return v * v;
}
inline double pow7(double v) {
    const double v2 = v * v;
    const double v3 = v2 * v;
    return v3 * v3 * v;
}
inline double rad(double deg) {
    return deg * kPi / 180.0;
}

// Hue angle in degrees, 0 <= h < 360, of the point (a, b). A b of -0.0 counts
// as 0: the angle is π there and nothing is added.
inline double hue_deg(double a, double b) {
    double h = conv_atan2(a, b) * 180.0 / kPi;
    if (b < 0.0) {
        h += 360.0;
    }
    return h;
}

// ΔH from ΔE*ab, ΔL and ΔC; 0 when rounding leaves the square not positive.
inline double delta_H(double dE76, double dL, double dC) {
    const double dH2 = sq(dE76) - sq(dL) - sq(dC);
    return dH2 > 0.0 ? std::sqrt(dH2) : 0.0;
}

// Written as a positive test so that NaN fails it.
inline bool in_range(double v, double lo, double hi) {
    return v >= lo && v <= hi;
}

} // namespace

double conv_atan2(double x, double y) {
    if (y == 0.0) {
        if (x > 0.0) {
            return 0.0;
        }
        if (x < 0.0) {
            return kPi;
        }
        return 0.0;
    }
    if (x == 0.0) {
        return y > 0.0 ? kPi / 2.0 : -kPi / 2.0;
    }
    if (x > 0.0) {
        return std::atan(y / x);
    }
    return y > 0.0 ? std::atan(y / x) + kPi : std::atan(y / x) - kPi;
}

double cal_delta_e76(double L1, double a1, double b1, double L2, double a2, double b2) {
    return std::sqrt(sq(L1 - L2) + sq(a1 - a2) + sq(b1 - b2));
}

// CIE 1994 with kL = kC = kH = 1 and the geometric mean of the two chromas as
// the weighting chroma, so the formula is symmetric in its two colours.
double cal_delta_e94(double L1, double a1, double b1, double L2, double a2, double b2) {
    const double C1 = std::sqrt(sq(a1) + sq(b1));
    const double C2 = std::sqrt(sq(a2) + sq(b2));
    const double C = std::sqrt(C1 * C2);
    const double dL = L1 - L2;
    const double dC = C1 - C2;
    const double dH = delta_H(cal_delta_e76(L1, a1, b1, L2, a2, b2), dL, dC);
    const double SC = 1.0 + 0.045 * C;
    const double SH = 1.0 + 0.015 * C;
    return std::sqrt(sq(dL) + sq(dC / SC) + sq(dH / SH));
}

// CIEDE2000 with kL = kC = kH = 1.
double cal_delta_e00(double L1, double a1, double b1, double L2, double a2, double b2) {
    const double Cbar = (std::sqrt(sq(a1) + sq(b1)) + std::sqrt(sq(a2) + sq(b2))) / 2.0;
    const double G = 0.5 * (1.0 - std::sqrt(pow7(Cbar) / (pow7(Cbar) + k25Pow7)));

    const double a1p = a1 * (1.0 + G);
    const double a2p = a2 * (1.0 + G);
    const double C1p = std::sqrt(sq(a1p) + sq(b1));
    const double C2p = std::sqrt(sq(a2p) + sq(b2));
    const double h1p = (a1p == 0.0 && b1 == 0.0) ? 0.0 : hue_deg(a1p, b1);
    const double h2p = (a2p == 0.0 && b2 == 0.0) ? 0.0 : hue_deg(a2p, b2);
    const bool chromatic = C1p * C2p != 0.0;

    double dhp = 0.0;
    if (chromatic) {
        dhp = h2p - h1p;
        if (dhp > 180.0) {
            dhp -= 360.0;
        } else if (dhp < -180.0) {
            dhp += 360.0;
        }
    }
    const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(rad(dhp / 2.0));

    const double Lbarp = (L1 + L2) / 2.0;
    const double Cbarp = (C1p + C2p) / 2.0;
    double hbarp;
    if (!chromatic) {
        hbarp = h1p + h2p;
    } else if (std::fabs(h2p - h1p) <= 180.0) {
        hbarp = (h1p + h2p) / 2.0;
    } else if (h1p + h2p < 360.0) {
        hbarp = (h1p + h2p + 360.0) / 2.0;
    } else {
        hbarp = (h1p + h2p - 360.0) / 2.0;
    }

    const double T = 1.0 - 0.17 * std::cos(rad(hbarp - 30.0)) + 0.24 * std::cos(rad(2.0 * hbarp)) +
                     0.32 * std::cos(rad(3.0 * hbarp + 6.0)) -
                     0.20 * std::cos(rad(4.0 * hbarp - 63.0));
    const double dtheta = 30.0 * std::exp(-sq((hbarp - 275.0) / 25.0));
    const double RC = 2.0 * std::sqrt(pow7(Cbarp) / (pow7(Cbarp) + k25Pow7));
    const double SL = 1.0 + 0.015 * sq(Lbarp - 50.0) / std::sqrt(20.0 + sq(Lbarp - 50.0));
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    const double RT = -std::sin(rad(2.0 * dtheta)) * RC;

    const double dLp = L2 - L1;
    const double dCp = C2p - C1p;
    return std::sqrt(sq(dLp / SL) + sq(dCp / SC) + sq(dHp / SH) + RT * (dCp / SC) * (dHp / SH));
}

// CMC l:c with colour 1 as the standard. The hue band 164° < h1 < 345° is
// taken with exclusive bounds, as this library always has; the published
// formula includes both ends, so the two differ only at exactly 164° and 345°.
double cal_delta_ecmc(double L1, double a1, double b1, double L2, double a2, double b2, double l,
                      double c) {
    const double C1 = std::sqrt(sq(a1) + sq(b1));
    const double C2 = std::sqrt(sq(a2) + sq(b2));
    const double dL = L1 - L2;
    const double dC = C1 - C2;
    const double dH = delta_H(cal_delta_e76(L1, a1, b1, L2, a2, b2), dL, dC);
    const double h1 = (a1 == 0.0 && b1 == 0.0) ? 0.0 : hue_deg(a1, b1);

    const double T = (h1 > 164.0 && h1 < 345.0)
                         ? 0.56 + std::fabs(0.2 * std::cos((h1 + 168.0) / kDegPerRad))
                         : 0.36 + std::fabs(0.4 * std::cos((h1 + 35.0) / kDegPerRad));
    const double SC = 0.0638 * C1 / (1.0 + 0.0131 * C1) + 0.638;
    const double C1p4 = sq(sq(C1));
    const double F = std::sqrt(C1p4 / (C1p4 + 1900.0));
    const double SH = SC * (F * T + 1.0 - F);
    const double SL = L1 < 16.0 ? 0.511 : 0.040975 * L1 / (1.0 + 0.01765 * L1);
    return std::sqrt(sq(dL / (l * SL)) + sq(dC / (c * SC)) + sq(dH / SH));
}

namespace cdl::conv {

uint32_t delta_e(uint32_t formula, double* result, double L1, double a1, double b1, double L2,
                 double a2, double b2) {
    if (!in_range(L1, kLMin, kLMax) || !in_range(a1, kABMin, kABMax) ||
        !in_range(b1, kABMin, kABMax) || !in_range(L2, kLMin, kLMax) ||
        !in_range(a2, kABMin, kABMax) || !in_range(b2, kABMin, kABMax)) {
        return CC_OUT_OF_RANGE;
    }
    if (formula > CC_DE_CMC_1_1 || result == nullptr) {
        return CC_BAD_ARGUMENT;
    }
    switch (formula) {
    case CC_DE_1976:
        *result = cal_delta_e76(L1, a1, b1, L2, a2, b2);
        break;
    case CC_DE_1994:
        *result = cal_delta_e94(L1, a1, b1, L2, a2, b2);
        break;
    case CC_DE_2000:
        *result = cal_delta_e00(L1, a1, b1, L2, a2, b2);
        break;
    case CC_DE_CMC_2_1:
        *result = cal_delta_ecmc(L1, a1, b1, L2, a2, b2, 2.0, 1.0);
        break;
    default:
        *result = cal_delta_ecmc(L1, a1, b1, L2, a2, b2, 1.0, 1.0);
        break;
    }
    return CC_OK;
}

} // namespace cdl::conv
