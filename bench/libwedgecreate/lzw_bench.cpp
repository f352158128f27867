// LZW chart pages, ours against libtiff writing the same page image with
// LZW in the same run: the wizard's 7123 × 964 RGB page at 300 dpi, one
// strip, written to a file by each side. Ours includes drawing the page.
#include "bench_ratio.h"
#include "lmxcdl.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Both benchmarks share one static Page, which holds a chart instance set up from these settings
// and the same page already drawn into memory. Our side draws, compresses and writes from the
// chart in each iteration, while libtiff only compresses and writes the finished image. The Page
// is built on first use, ahead of the timed loops, so its own drawing is not measured. Each
// iteration overwrites the file of the one before.
cdlPAreaStruct wizardArea() {
    cdlPAreaStruct a{};
    a.patchCount = 300;
    a.width = 6100;
    a.height = 36000;
    a.resolution = 300;
    a.patchWidth = 116;
    a.patchHeight = 110;
    a.startCorner = 8;
    a.direction = 4;
    a.margin = 10;
    return a;
}

// The chart instance and its page image, made once.
struct Page {
    Page() {
        char dir[] = "/tmp/lzw_bench_XXXXXX";
        folder = mkdtemp(dir) ? dir : "/tmp";
        chart = LMXCDL_CreateMChartInstance();
        LMXCDL_SetMChartSetting(chart, wizardArea());
        std::vector<cdlRGB> rgb(300);
        for (uint32_t i = 0; i < 300; ++i) {
            // Patch 10 gets (114, 142, 130). The three multipliers are odd, so the colours repeat
            // only after 256 patches: patches 256 to 299 have the colours of 0 to 43.
            rgb[i] = {double((i * 37) % 256), double((i * 91) % 256), double((i * 13) % 256)};
        }
        LMXCDL_SetMChartData_RGB(chart, rgb.data(), 300);
        // The 964 here has to agree with kHeight, which tells libtiff how many rows the image
        // holds.
        cdlPosition band{0, 0, 964};
        uint32_t bytes = 0;
        // Called without a buffer first to learn the size in bytes; the second call fills the
        // image once it has been resized.
        LMXCDL_CreateChartToBuffer(chart, 1, nullptr, &band, nullptr, &bytes);
        image.resize(bytes);
        LMXCDL_CreateChartToBuffer(chart, 1, nullptr, &band, image.data(), &bytes);
    }
    ~Page() {
        LMXCDL_DeleteMChartInstance(chart);
        // The writer is given the base name "ours" and adds the page number and extension itself.
        unlink((folder + "/ours0.tif").c_str());
        unlink((folder + "/libtiff.tif").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    LMXCDL_MChart chart;
    std::vector<uint8_t> image;
    static constexpr uint32_t kWidth = 7123, kHeight = 964;
};

Page& page() {
    static Page p;
    return p;
}

void BM_ChartLZW_Ours(benchmark::State& state) {
    const std::string base = page().folder + "/ours";
    for (auto _ : state) {
        uint32_t pages = 0;
        if (LMXCDL_CreateTiffEx(page().chart, base.c_str(), &pages, 1, nullptr,
                                LMXCDL_COMPRESSION_LZW) != LMXCDL_OK) {
            state.SkipWithError("write failed");
        }
    }
}
BENCHMARK(BM_ChartLZW_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_ChartLZW_Libtiff(benchmark::State& state) {
    const std::string path = page().folder + "/libtiff.tif";
    const std::vector<uint8_t>& img = page().image;
    for (auto _ : state) {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, Page::kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, Page::kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Strip 0 is the whole page, so one write call covers it: 7123 * 3 = 21,369 bytes a row,
        // 20,599,716 for 964 rows.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, Page::kHeight);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // libtiff takes a non-const pointer, hence the cast, and returns a negative size on
        // failure.
        if (TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(img.data()), tmsize_t(img.size())) <
            0) {
            state.SkipWithError("libtiff write failed");
        }
        // Closing writes the TIFF directory, so it belongs inside the timed loop.
        TIFFClose(t);
    }
}
BENCHMARK(BM_ChartLZW_Libtiff)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    // realTime is left false, so CPU times are compared and waiting for the disk does not count.
    return orv::bench::runWithRatios(argc, argv,
                                     {{"LZW chart page (7123 x 964 RGB)", "BM_ChartLZW_Ours",
                                       "BM_ChartLZW_Libtiff", "libtiff"}});
}
