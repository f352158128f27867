// Reading a 2,000-patch, 36-band CGATS file, ours against Little CMS's IT8
// reader in the same run, with the file in LF and in CR-only line ends
// (the latter once cost a re-read of the rest of the file per line).
#include "bench_ratio.h"
#include "lmxcdl.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A static Files object writes both input files the first time a benchmark asks for a path, and
// each of the four benchmarks hands one path to readOurs or readLcms. The path is fetched before
// the timed loop begins, so making the files is not measured. Each iteration then loads the file
// into a new object and frees it, so both sides pay for set-up and release as well as parsing.
// main runs the four through runWithRatios, which pairs them by name.
constexpr size_t kPatches = 2000;
constexpr size_t kBands = 36;

// Writes the chart once with our writer, then a CR-only copy of it.
struct Files {
    Files() {
        char dir[] = "/tmp/cgats_bench_XXXXXX";
        folder = mkdtemp(dir) ? dir : "/tmp";
        lf = folder + "/lf.txt";
        cr = folder + "/cr.txt";
        LMXCDL_CGATS c = LMXCDL_CreateCGATSInstance();
        std::vector<double> values(kBands);
        std::vector<cdlRGB> rgb(kPatches);
        for (size_t i = 0; i < kPatches; ++i) {
            for (size_t b = 0; b < kBands; ++b) {
                // Patch 1, band 2 gets (7 + 26) % 1000 / 1000 = 0.033; the remainder keeps values
                // between 0 and 0.999.
                values[b] = double((i * 7 + b * 13) % 1000) / 1000.0;
            }
            // 380 to 730 in steps of 10 is 36 values, so this range has to change together with
            // kBands.
            cdlSPECTRO_REF s{380, 730, 10, values.data()};
            LMXCDL_SetSpectroRef(c, &s, 1);
            rgb[i] = {double(i % 256), double((i / 256) % 256), double((i * 3) % 256)};
        }
        LMXCDL_SetRGB(c, rgb.data(), rgb.size());
        LMXCDL_WriteCGATS(c, lf.c_str());
        LMXCDL_DeleteCGATSInstance(c);
        std::ifstream in(lf, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& ch : text) {
            // One byte replaces one byte, so the two files have the same length and differ in
            // their line ends alone.
            if (ch == '\n') {
                ch = '\r';
            }
        }
        // The temporary stream is closed at the end of this statement, so the copy is complete
        // before a benchmark reads it.
        std::ofstream(cr, std::ios::binary) << text;
    }
    ~Files() {
        unlink(lf.c_str());
        unlink(cr.c_str());
        // rmdir removes only an empty folder, so both files have to go first.
        rmdir(folder.c_str());
    }
    std::string folder, lf, cr;
};

const Files& files() {
    static Files f;
    return f;
}

void readOurs(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        LMXCDL_CGATS c = LMXCDL_CreateCGATSInstance();
        if (LMXCDL_ReadCGATS(c, path.c_str(), LMXCDL_FLAG_RGB | LMXCDL_FLAG_SPECTRAL) !=
            LMXCDL_OK) {
            state.SkipWithError("read failed");
        }
        LMXCDL_DeleteCGATSInstance(c);
    }
}

void readLcms(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, path.c_str());
        if (!it8 || cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS") != kPatches) {
            state.SkipWithError("Little CMS read failed");
        }
        // Fetch the values, as our reader converts every one.
        double sum = 0;
        for (int row = 0; row < int(kPatches); ++row) {
            // Column 0 is left out; the 3 RGB values and 36 bands fill columns 1 to 39, which
            // makes 78,000 conversions per pass.
            for (int col = 1; col < int(4 + kBands); ++col) {
                sum += cmsIT8GetDataRowColDbl(it8, row, col);
            }
        }
        benchmark::DoNotOptimize(sum);
        if (it8) {
            cmsIT8Free(it8);
        }
    }
}

void BM_ReadLF_Ours(benchmark::State& s) {
    readOurs(s, files().lf);
}
void BM_ReadLF_LittleCms(benchmark::State& s) {
    readLcms(s, files().lf);
}
void BM_ReadCR_Ours(benchmark::State& s) {
    readOurs(s, files().cr);
}
void BM_ReadCR_LittleCms(benchmark::State& s) {
    readLcms(s, files().cr);
}
BENCHMARK(BM_ReadLF_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReadLF_LittleCms)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReadCR_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReadCR_LittleCms)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    // The names must equal the benchmark functions' names: a pair whose name is not found in the
    // results prints no ratio.
    return orv::bench::runWithRatios(
        argc, argv,
        {{"CGATS read, LF", "BM_ReadLF_Ours", "BM_ReadLF_LittleCms", "Little CMS"},
         {"CGATS read, CR only", "BM_ReadCR_Ours", "BM_ReadCR_LittleCms", "Little CMS"}});
}
