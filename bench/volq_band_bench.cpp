// Band compression throughput of the VOLQ writer on a chart-like raster,
// against a plain memory copy of the same raster in the same run.
#include "volqlib.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A 12-inch wide strip of a chart at 600 dpi, three additive planes of
// 8 bits: rows of patches with white gaps and blank rows between patch rows.
constexpr int kWidth = 7200;
constexpr int kHeight = 1200;
constexpr int kPlanes = 3;
// 1200 rows do not divide evenly by 64: a pass gives 18 full bands and a last one of 48 rows.
constexpr int kBand = 64;

struct Raster {
    std::vector<std::vector<uint8_t>> planes;
    // Everything starts at 0xFF, so the gaps need no writing and the loops below only skip them.
    Raster() : planes(kPlanes, std::vector<uint8_t>(size_t{kWidth} * kHeight, 0xFF)) {
        for (int p = 0; p < kPlanes; ++p) {
            for (int y = 0; y < kHeight; ++y) {
                if (y % 150 >= 120)
                    continue; // gap between patch rows
                uint8_t* row = planes[p].data() + size_t{kWidth} * y;
                for (int x = 0; x < kWidth; ++x) {
                    if (x % 120 >= 100)
                        continue; // gap between patches
                    // A row holds 60 patches, numbered 0 to 59, and the next row starts at 61, so
                    // no number repeats within a plane.
                    int patch = (x / 120) + 61 * (y / 150);
                    // The factor is 37, 48 or 59 by plane, so the planes differ. Patch 10 on plane
                    // 0 gives 370, which wraps to 114.
                    row[x] = static_cast<uint8_t>((patch * (37 + 11 * p)) & 0xFF);
                }
            }
        }
    }
};

const Raster& raster() {
    static const Raster r;
    return r;
}

// Counts the bytes the writer hands out.
int32_t countBytes(void* user, const uint8_t*, int32_t count, uint8_t) {
    *static_cast<size_t*>(user) += static_cast<size_t>(count);
    return 0;
}

// A cursor over the shared raster. It only moves forward, so each image needs a new Reader.
struct Reader {
    int next = 0;
    static int32_t read(void* user, VOLQLib_ImagePlane_t planes[VOLQLIB_PLANE_SLOTS]) {
        auto* self = static_cast<Reader*>(user);
        // The end returns the same 0 as a delivered band; the difference is that the plane records
        // stay untouched.
        if (self->next >= kHeight)
            return 0;
        int rows = std::min(kBand, kHeight - self->next);
        for (int p = 0; p < kPlanes; ++p) {
            VOLQLib_ImagePlane_t& e = planes[8 + p];
            // Points straight into the static raster, so no pixels are copied here and the rows
            // outlive the call.
            e.firstRow = raster().planes[p].data() + size_t{kWidth} * self->next;
            e.stride = kWidth;
            e.rows = rows;
            e.width = kWidth;
        }
        self->next += rows;
        return 0;
    }
};

void compressBands(benchmark::State& state) {
    const int32_t method = static_cast<int32_t>(state.range(0));
    // Sums over all iterations of this run and is divided by their number at the end.
    size_t written = 0;
    for (auto _ : state) {
        // Creating and freeing the context lies inside the timed loop, so it is part of the
        // measured cost.
        VOLQLib_t* context = VOLQLib_Create(65535, &written, countBytes);
        VOLQLib_PrintSetting_t setting;
        VOLQLib_InitPrintSetting(&setting);
        SetVOLQLibMember(context, &setting);
        Reader reader;
        if (VOLQLib_SendImageData(context, 0, 0, method, 1, &reader, Reader::read) != 0)
            state.SkipWithError("image not written");
        // Runs before the context is freed, also after a failed send, while the byte counter is
        // still in scope.
        GData_FlushData(context);
        VOLQLib_Free(context);
    }
    // Counts raster bytes read, not output: 25,920,000 per image. The cast comes first because an
    // int product would overflow from 83 iterations on.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * kPlanes);
    state.counters["out_bytes_per_image"] =
        static_cast<double>(written) / static_cast<double>(state.iterations());
}
BENCHMARK(compressBands)->Arg(0)->Arg(2)->Arg(256)->Unit(benchmark::kMillisecond);

void copyRaster(benchmark::State& state) {
    // Holds one plane and is reused for all three, so allocation stays out of the timing.
    std::vector<uint8_t> target(size_t{kWidth} * kHeight);
    for (auto _ : state) {
        for (int p = 0; p < kPlanes; ++p) {
            memcpy(target.data(), raster().planes[p].data(), target.size());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * kPlanes);
}
BENCHMARK(copyRaster)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Runs without iterations are left out to avoid dividing by zero. A repeated name keeps
        // its last time.
        for (const Run& run : runs)
            if (run.iterations > 0)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the raster now, so that its cost does not fall into the first timed iteration.
    raster();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto copy = reporter.seconds.find("copyRaster");
    // A filter on the command line can leave the copy out; then there is no divisor and no ratio
    // is printed.
    if (copy == reporter.seconds.end() || copy->second <= 0)
        return 0;
    for (const auto& [name, seconds] : reporter.seconds)
        if (name != copy->first)
            printf("%s / copyRaster time ratio: %.2f\n", name.c_str(), seconds / copy->second);
    return 0;
}
