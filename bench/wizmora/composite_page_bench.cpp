// A composite print page of one 1.5 m chart at 600 dpi, ours against
// libtiff merely reading the same chart image in the same run: the page
// writer decodes the image once and deflates it into the PDF, so reading
// alone is the floor it is held to. The chart is 200 mm wide (4724 x 35433
// pixels, about 500 MB of RGB samples); the peak memory printed at the end
// shows that the page never holds the image, only a row of it.
#include "bench_ratio.h"
#include "run_pdf_page.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDpi = 600;
constexpr uint32_t kWidth = 4724;   // 200 mm
constexpr uint32_t kHeight = 35433; // 1.5 m
// A patch of 11.6 x 11.0 mm at 600 dpi.
constexpr uint32_t kPatchWidth = 274, kPatchHeight = 260;

// The chart image (LZW, patches of changing colours) in a folder of its own.
struct Chart {
    Chart() {
        char dir[] = "/tmp/composite_bench_XXXXXX";
        folder = mkdtemp(dir) ? dir : "/tmp";
        image = folder + "/tmp0.tif";
        TIFF* tif = TIFFOpen(image.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
        std::vector<uint8_t> row(size_t(kWidth) * 3);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t patch = (y / kPatchHeight) * 17 + x / kPatchWidth;
                row[x * 3] = uint8_t(patch * 37);
                row[x * 3 + 1] = uint8_t(patch * 91);
                row[x * 3 + 2] = uint8_t(patch * 13);
            }
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        TIFFClose(tif);
    }
    ~Chart() {
        unlink(image.c_str());
        unlink((folder + "/tmp0.pdf").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::string image;
};

Chart& chart() {
    static Chart c;
    return c;
}

void BM_CompositePage(benchmark::State& state) {
    Chart& c = chart();
    // The page: the chart below the normal top margin, one gap after it.
    const QRectF rect(709, 2364, kWidth, kHeight);
    const QSizeF page(kWidth + 2 * 709, 2364 + kHeight + 120);
    for (auto _ : state) {
        if (!orv::wizmora::writeCompositePage(c.folder + "/tmp0.pdf", page, kDpi,
                                              {{rect, c.image}})) {
            state.SkipWithError("the page was not written");
            break;
        }
    }
}

void BM_LibtiffReadsTheChart(benchmark::State& state) {
    Chart& c = chart();
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(c.image.c_str(), "r");
        uint64_t sum = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            TIFFReadScanline(tif, row.data(), y, 0);
            sum += row[y % row.size()];
        }
        TIFFClose(tif);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_CompositePage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_LibtiffReadsTheChart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    const int rc = orv::bench::runWithRatios(
        argc, argv,
        {{"composite page of a 1.5 m chart at 600 dpi", "BM_CompositePage",
          "BM_LibtiffReadsTheChart", "libtiff reading alone"}});
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB (the chart's samples: %.1f MB)\n",
                double(usage.ru_maxrss) / 1024.0, double(kWidth) * kHeight * 3 / (1024.0 * 1024.0));
    return rc;
}
