// CIEDE2000 and spectrum-to-L*a*b* against Little CMS doing the same work in
// the same run; after the runs the ratio (Little CMS time / our time) is
// printed for each pair, above 1 meaning ours is faster.
#include "bench_ratio.h"
#include "colorconv.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A spread of colour pairs across the hue circle and the lightness range.
std::vector<cmsCIELab> make_colours() {
    std::vector<cmsCIELab> v;
    for (int i = 0; i < 256; ++i) {
        const double h = i * 0.7;
        const double C = 5 + (i * 37 % 90);
        v.push_back({10.0 + (i * 13 % 80), C * std::cos(h), C * std::sin(h)});
    }
    return v;
}
const std::vector<cmsCIELab> kColours = make_colours();

void BM_DeltaE2000_Ours(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        const cmsCIELab& c1 = kColours[i & 255];
        const cmsCIELab& c2 = kColours[(i + 7) & 255];
        double r;
        cdl::conv::delta_e(CC_DE_2000, &r, c1.L, c1.a, c1.b, c2.L, c2.a, c2.b);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_DeltaE2000_Ours)->Repetitions(5);

void BM_DeltaE2000_LittleCms(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        const cmsCIELab& c1 = kColours[i & 255];
        const cmsCIELab& c2 = kColours[(i + 7) & 255];
        double r = cmsCIE2000DeltaE(&c1, &c2, 1, 1, 1);
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
BENCHMARK(BM_DeltaE2000_LittleCms)->Repetitions(5);

// 31-value spectra, 400 to 700 nm, as the printer measures them.
std::vector<std::vector<double>> make_spectra() {
    std::vector<std::vector<double>> v;
    for (int s = 0; s < 64; ++s) {
        std::vector<double> R(31);
        for (int i = 0; i < 31; ++i) {
            R[i] = 0.05 + 0.9 * (0.5 + 0.5 * std::sin(s * 0.3 + i * 0.2));
        }
        v.push_back(R);
    }
    return v;
}
const std::vector<std::vector<double>> kSpectra = make_spectra();

void BM_SpectrumToLab_Ours(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        double lab[3];
        cdl::conv::spectrum_to(CC_ILLUMINANT_D50, 400, 700, 10, kSpectra[i & 63].data(),
                               CC_OBSERVER_2DEG, CC_OUTPUT_LAB, lab);
        benchmark::DoNotOptimize(lab);
        ++i;
    }
}
BENCHMARK(BM_SpectrumToLab_Ours)->Repetitions(5);

// Little CMS has no spectral entry, so its side is the same weighted sum over
// the same table rows followed by cmsXYZ2Lab against the white of those rows.
void BM_SpectrumToLab_LittleCms(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<double>& R = kSpectra[i & 63];
        double Wx = 0, Wy = 0, Wz = 0, X = 0, Y = 0, Z = 0;
        for (int k = 0; k < 31; ++k) {
            const int row = 4 + 2 * k;
            const double S = g_dlight_data[row][CC_ILLUMINANT_D50];
            const double* cmf = g_dcmf_2degree_data[row];
            Wx += S * cmf[1];
            Wy += S * cmf[2];
            Wz += S * cmf[3];
            X += S * R[k] * cmf[1];
            Y += S * R[k] * cmf[2];
            Z += S * R[k] * cmf[3];
        }
        const cmsCIEXYZ white{Wx / Wy, 1.0, Wz / Wy};
        const cmsCIEXYZ xyz{X / Wy, Y / Wy, Z / Wy};
        cmsCIELab lab;
        cmsXYZ2Lab(&white, &lab, &xyz);
        benchmark::DoNotOptimize(lab);
        ++i;
    }
}
BENCHMARK(BM_SpectrumToLab_LittleCms)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    std::vector<orv::bench::RatioPair> pairs;
    for (const char* pair : {"DeltaE2000", "SpectrumToLab"}) {
        const std::string name(pair);
        pairs.push_back({name, "BM_" + name + "_Ours", "BM_" + name + "_LittleCms", "Little CMS"});
    }
    return orv::bench::runWithRatios(argc, argv, pairs);
}
