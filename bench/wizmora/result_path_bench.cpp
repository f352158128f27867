// The run's result path for a 10,000-patch chart: the colorimetry blocks
// decoded, every spectrum converted to CIELAB and XYZ and the CGATS file
// written, against Little CMS's IT8 writer writing the same values in the
// same run.
#include "ac_cdl_loader.h"
#include "bench_ratio.h"
#include "run_data_managers.h"
#include "run_spectro_seq_manager.h"
#include "simSpectrobin.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using orv::wizmora::TaskDataManager;

constexpr uint16_t kSide = 50; // patches per row and column of a chart
constexpr uint8_t kCharts = 4; // 4 x 2,500 = 10,000 patches
constexpr size_t kPatches = size_t(kSide) * kSide * kCharts;

// Prepares the input block and the shared task settings once for both benchmarks, and removes the
// folder at exit.
struct Setup {
    Setup() {
        // Binds the plug-in's exports before anything is converted; without them there is nothing
        // to measure, so the program stops.
        if (!LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_BENCH_BRISOL)) {
            fprintf(stderr, "colour data plug-in not bound\n");
            abort();
        }
        char dir[] = "/tmp/result_path_bench_XXXXXX";
        // mkdtemp replaces the X's in dir itself, which is why dir is a writable array.
        folder = mkdtemp(dir) ? dir : "/tmp";
        printersim::Spectrobin block;
        for (uint8_t c = 1; c <= kCharts; ++c) {
            printersim::SpectrobinChart chart;
            chart.id = c;
            chart.columns = kSide;
            chart.rows = kSide;
            for (size_t p = 0; p < size_t(kSide) * kSide; ++p) {
                std::vector<uint16_t> values(31);
                // Keeps values between 500 and 9499 and varies them by patch, position and chart.
                // Chart 1, patch 1, position 2 gives 500 + 560 = 1060.
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] = uint16_t(500 + (p * 37 + i * 211 + c * 101) % 9000);
                chart.patches.push_back(values);
            }
            block.charts.push_back(chart);
        }
        bytes = printersim::buildSpectrobin(block);
        // One colour per patch across all four charts, in a single running index. Index 300 gives
        // 44, 1, 132.
        std::vector<orv::wizmora::RgbPatch> rgb(kPatches);
        for (size_t i = 0; i < kPatches; ++i)
            rgb[i] = {double(i % 256), double((i / 256) % 256), double((i * 3) % 256)};
        // These settings live in a process-wide object, so they must be in place before the first
        // result is written.
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        task.setRGBArray(rgb);
        task.setLightSource(1);
        task.setObserverDegree(0);
        task.setResultApplyLab(true);
        task.setResultApplyXYZ(true);
        task.setInternalCgatsPath(folder + "/resultchart.txt");
        task.setSavedCgatsPath(folder + "/out.txt");
        task.setSavedCgatsFormat(0);
    }
    // The files go first because rmdir removes only an empty folder. The lcms.txt file exists only
    // if the Little CMS benchmark ran.
    ~Setup() {
        unlink((folder + "/resultchart.txt").c_str());
        unlink((folder + "/out.txt").c_str());
        unlink((folder + "/lcms.txt").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::vector<uint8_t> bytes;
};

// Built on the first call, which both benchmarks make before their timed loop.
const Setup& setup() {
    static const Setup s;
    return s;
}

void BM_ResultPath_Ours(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        // A new manager per iteration, so each one decodes the block again. If decoding fails, the
        // write is not attempted.
        orv::wizmora::SpectroSeqManager seq;
        if (!seq.pickupSpectro(s.bytes.data()) || !seq.writeFileAndCalcDeltaE())
            state.SkipWithError("result not written");
    }
}

// The same values our run wrote, read back once, written by Little CMS.
void BM_ResultPath_LittleCms(benchmark::State& state) {
    const Setup& s = setup();
    {
        // Writes the result file here, untimed, so this benchmark also works when a filter leaves
        // the other one out. The scope ends the manager before the file is read.
        orv::wizmora::SpectroSeqManager seq;
        if (!seq.pickupSpectro(s.bytes.data()) || !seq.writeFileAndCalcDeltaE()) {
            state.SkipWithError("result not written");
            return;
        }
    }
    cmsHANDLE in = cmsIT8LoadFromFile(nullptr, (s.folder + "/resultchart.txt").c_str());
    if (!in) {
        state.SkipWithError("result not readable");
        return;
    }
    static const char* const kFields[] = {"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B", "LAB_L",
                                          "LAB_A",     "LAB_B", "XYZ_X", "XYZ_Y", "XYZ_Z"};
    // Nine numbers per patch, without SAMPLE_ID, so field f sits at index f - 1. Columns are found
    // by name, whatever their order in the file.
    std::vector<std::vector<double>> rows(kPatches);
    for (size_t i = 0; i < kPatches; ++i)
        for (size_t f = 1; f < std::size(kFields); ++f)
            rows[i].push_back(
                cmsIT8GetDataRowColDbl(in, int(i), cmsIT8FindDataFormat(in, kFields[f])));
    // The values are now plain doubles in rows, so the loaded table is no longer needed.
    cmsIT8Free(in);
    const std::string out = s.folder + "/lcms.txt";
    for (auto _ : state) {
        // The table is built, saved and freed in every iteration, so the timing covers filling it
        // as well as writing the file.
        cmsHANDLE it8 = cmsIT8Alloc(nullptr);
        cmsIT8SetSheetType(it8, "CGATS.17");
        // Both counts must be set before the fields and data, because Little CMS sizes its tables
        // from them.
        cmsIT8SetPropertyDbl(it8, "NUMBER_OF_FIELDS", double(std::size(kFields)));
        cmsIT8SetPropertyDbl(it8, "NUMBER_OF_SETS", double(kPatches));
        for (size_t f = 0; f < std::size(kFields); ++f)
            cmsIT8SetDataFormat(it8, int(f), kFields[f]);
        for (size_t i = 0; i < kPatches; ++i) {
            // Sample numbers are generated, starting at 1 for row 0, rather than taken from the
            // file read back.
            cmsIT8SetDataRowColDbl(it8, int(i), 0, double(i + 1));
            for (size_t f = 1; f < std::size(kFields); ++f)
                cmsIT8SetDataRowColDbl(it8, int(i), int(f), rows[i][f - 1]);
        }
        cmsIT8SaveToFile(it8, out.c_str());
        cmsIT8Free(it8);
    }
}

BENCHMARK(BM_ResultPath_Ours)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ResultPath_LittleCms)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    // The two names must match the registered benchmark functions, since the ratio is looked up by
    // name.
    return orv::bench::runWithRatios(
        argc, argv,
        {{"10,000-patch result (decode, convert, write)", "BM_ResultPath_Ours",
          "BM_ResultPath_LittleCms", "Little CMS"}});
}
