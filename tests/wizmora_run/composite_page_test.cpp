// Where a composite page puts its charts: the layout's y axis runs down the
// paper, the page's up, and the page is scaled from pixels to points.
#include "run_pdf_page.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <iterator>

using namespace orv::wizmora;

namespace {

// A small RGB chart image; its drawn size comes from the rect it is given.
std::string writeImage(const std::string& dir) {
    const std::string path = dir + "/tmp0.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint8_t row[12] = {};
    for (uint32_t y = 0; y < 2; ++y) {
        TIFFWriteScanline(tif, row, y, 0);
    }
    TIFFClose(tif);
    return path;
}

TEST(CompositePage, ChartsAreFlippedUpThePageAndScaledToPoints) {
    const std::string dir = orv::test::makeTempDir("composite");
    const std::string image = writeImage(dir);
    const struct {
        QRectF rect;
        QSizeF page;
        uint32_t dpi;
        const char* placement; // width 0 0 height x y cm, in points
    } cases[] = {
        // 9000 - (1182 + 3000) = 4818 pixels up, 1156.32 points.
        {QRectF(355, 1182, 4000, 3000), QSizeF(4725, 9000), 300,
         "960.0000 0 0 720.0000 85.2000 1156.3200 cm"},
        {QRectF(0, 6000, 100, 3000), QSizeF(4725, 9000), 300,
         "24.0000 0 0 720.0000 0.0000 0.0000 cm"},
        // At 60 dpi: 1800 - (236 + 600) = 964 pixels up, 1156.8 points.
        {QRectF(71, 236, 800, 600), QSizeF(945, 1800), 60,
         "960.0000 0 0 720.0000 85.2000 1156.8000 cm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement);
        const std::string page = dir + "/tmp0.pdf";
        ASSERT_TRUE(writeCompositePage(page, c.page, c.dpi, {{c.rect, image}}));
        std::ifstream in(page, std::ios::binary);
        const std::string pdf((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(pdf.find(c.placement), std::string::npos);
    }
}

} // namespace
