// Chart image runs: the TIFF layout written (read back from the bytes and by
// libtiff), the page composition, the compressed forms, the memory and band
// forms, and their refusals.
#include "chart_support.h"
#include "lmxcdl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A chart instance with a setting and RGB patches.
void fill(Chart& c, const cdlPAreaStruct& a) {
    ASSERT_EQ(LMXCDL_SetMChartSetting(c.h, a), LMXCDL_OK);
    auto rgb = rgbPatches(a.patchCount);
    ASSERT_EQ(LMXCDL_SetMChartData_RGB(c.h, rgb.data(), a.patchCount), LMXCDL_OK);
}

std::vector<cdlMChartStruct> records(Chart& c, uint32_t pages) {
    std::vector<cdlMChartStruct> r(pages);
    EXPECT_EQ(LMXCDL_GetMChartData(c.h, r.data(), 0), LMXCDL_OK);
    return r;
}

// The wizard's page: 300 patches, 300 dpi, bar, no border, uncompressed.
TEST(ChartTiff, WizardPageLayout) {
    Chart c;
    fill(c, area(300));
    std::string base = orv::test::makeTempDir("wiz") + "/chart";
    uint32_t pages = 0;
    ASSERT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &pages, 1, nullptr, 0), LMXCDL_OK);
    ASSERT_EQ(pages, 1u);
    std::vector<uint8_t> f = fileBytes(base + "0.tif");
    EXPECT_EQ(f.size(), 20599932u);
    TiffDir d = readDir(f);
    EXPECT_EQ(d.entries, 15);
    EXPECT_EQ(d.next, 0u);
    EXPECT_TRUE(std::is_sorted(d.order.begin(), d.order.end()));
    EXPECT_EQ(d.tags[256].value, 7123u);
    EXPECT_EQ(d.tags[257].value, 964u);
    EXPECT_EQ(d.tags[258].value, 194u);
    EXPECT_EQ(d.tags[258].count, 3u);
    EXPECT_EQ(le16(f, 194), 8);
    EXPECT_EQ(d.tags[282].value, 200u);
    EXPECT_EQ(d.tags[283].value, 208u);
    EXPECT_EQ(le32(f, 200), 300u);
    EXPECT_EQ(le32(f, 204), 1u);
    EXPECT_EQ(d.tags[273].value, 216u);
    EXPECT_EQ(d.tags[278].value, 964u);
    EXPECT_EQ(d.tags[279].value, 7123u * 964 * 3);
    EXPECT_EQ(d.tags[262].value, 2u);
    EXPECT_EQ(d.tags[259].value, 1u);

    uint64_t size = 0;
    ASSERT_EQ(LMXCDL_GetPageSize(c.h, 0, &size), LMXCDL_OK);
    EXPECT_EQ(size, 20599932u);
    EXPECT_EQ(LMXCDL_GetPageSize(c.h, 1, &size), LMXCDL_CHART_BAD_ARGUMENT);

    cdlMChartStruct r = records(c, 1)[0];
    EXPECT_EQ(r.patchCount, 300u);
    EXPECT_EQ(r.columns, 51u);
    EXPECT_EQ(r.rows, 6u);
    EXPECT_EQ(r.imageWidth, 7123u);
    EXPECT_EQ(r.imageHeight, 964u);
    EXPECT_EQ(r.patchAreaX, 0u);
    EXPECT_EQ(r.patchAreaY, 0u);
    EXPECT_EQ(r.barX, 2923u);
    EXPECT_EQ(r.barY, 780u);
    EXPECT_EQ(r.patchWidth, 137u);
    EXPECT_EQ(r.patchHeight, 130u);
    cdlMChartStruct mm{};
    ASSERT_EQ(LMXCDL_GetMChartData(c.h, &mm, 1), LMXCDL_OK);
    EXPECT_EQ(mm.imageWidth, uint32_t(7123 * 2.54 * 100.0 / 300));
    EXPECT_EQ(mm.barX, 2923u);
    EXPECT_EQ(LMXCDL_GetMChartData(c.h, &mm, 2), LMXCDL_CHART_BAD_ARGUMENT);

    Decoded img = libtiffRead(base + "0.tif");
    ASSERT_TRUE(img.ok);
    EXPECT_TRUE(img.warnings.empty()) << img.warnings.front();
    // Patch 0 at (68, 0), patch 51 at the start of the second row, and the
    // first bar segment black on the first bar line.
    auto px = [&](uint32_t x, uint32_t y) { return &img.pixels[(size_t(y) * 7123 + x) * 3]; };
    EXPECT_EQ(px(68, 0)[0], 0);
    EXPECT_EQ(px(68, 0)[2], 7);
    EXPECT_EQ(px(68, 130)[0], 51);
    EXPECT_EQ(px(2923, 780)[0], 0);
    EXPECT_EQ(px(2922, 780)[0], 255);
}

// Pages with several strips, the last page of a run in one strip, and the
// same page sizes in CMYK.
TEST(ChartTiff, StripLayouts) {
    Chart c;
    fill(c, area(1275 + 459, 6100, 3000));
    std::string base = orv::test::makeTempDir("strips") + "/p";
    uint32_t pages = 0;
    ASSERT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &pages, 1, nullptr, 0), LMXCDL_OK);
    ASSERT_EQ(pages, 2u);
    std::vector<uint8_t> f0 = fileBytes(base + "0.tif");
    TiffDir d0 = readDir(f0);
    EXPECT_EQ(d0.tags[257].value, 3434u);
    EXPECT_EQ(d0.tags[278].value, 202u);
    EXPECT_EQ(d0.tags[273].count, 17u);
    EXPECT_EQ(le32(f0, d0.tags[273].value), 352u); // first strip offset
    EXPECT_EQ(le32(f0, d0.tags[279].value + 16 * 4), 7123u * 3 * 202);
    EXPECT_EQ(f0.size(), 352u + 7123ull * 3 * 3434);
    TiffDir d1 = readDir(fileBytes(base + "1.tif"));
    EXPECT_EQ(d1.tags[257].value, 1354u);
    EXPECT_EQ(d1.tags[273].value, 216u);
    Decoded img = libtiffRead(base + "0.tif");
    EXPECT_TRUE(img.ok);
    EXPECT_TRUE(img.warnings.empty());

    std::vector<cdlCMYK> cmyk(1275 + 459, cdlCMYK{1, 2, 3, 4});
    ASSERT_EQ(LMXCDL_SetMChartData_CMYK(c.h, cmyk.data(), uint32_t(cmyk.size())), LMXCDL_OK);
    uint64_t total = 0;
    ASSERT_EQ(LMXCDL_CreateTiff_M(c.h, nullptr, &total, &pages, 1), LMXCDL_OK);
    // In CMYK the 1354-line page no longer fits one 32 MiB strip: two strips
    // of 677 lines, data at 234.
    EXPECT_EQ(total, 354u + 7123ull * 4 * 3434 + 234u + 7123ull * 4 * 1354);
}

// Side bars with white gaps, empty slots, order mode 1, and the records of
// a vertical order.
TEST(ChartTiff, PageComposition) {
    Chart c;
    // 3 columns (width 480 at 300 dpi), gap of 10 lines, top-left downwards.
    fill(c, area(10, 480, 36000, 300, 8, 1, 10));
    std::string base = orv::test::makeTempDir("comp") + "/c";
    uint32_t pages = 0;
    ASSERT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &pages, 0, nullptr, 0), LMXCDL_OK);
    Decoded img = libtiffRead(base + "0.tif");
    ASSERT_TRUE(img.ok);
    EXPECT_TRUE(img.warnings.empty());
    ASSERT_EQ(img.width, 3u * 137 + 136);
    ASSERT_EQ(img.height, 4u * 130);
    auto px = [&](uint32_t x, uint32_t y) { return &img.pixels[(size_t(y) * img.width + x) * 3]; };
    for (uint32_t y : {0u, 9u, 120u, 129u}) {
        EXPECT_EQ(px(0, y)[0], 255) << "gap line " << y;
        EXPECT_EQ(px(img.width - 1, y)[0], 255) << "gap line " << y;
    }
    for (uint32_t y : {10u, 119u}) {
        EXPECT_EQ(px(0, y)[0], 0) << "bar line " << y;
        EXPECT_EQ(px(img.width - 1, y)[1], 0) << "bar line " << y;
    }
    // Order mode 1: down the first column first. Slot (row 1, col 0) holds
    // patch 1; (row 0, col 1) patch 4; the last column's rows 2 and 3 are
    // empty slots and stay white.
    auto patchAt = [&](uint32_t row, uint32_t col) {
        return px(68 + col * 137 + 5, row * 130 + 5);
    };
    EXPECT_EQ(patchAt(1, 0)[0], 1);
    EXPECT_EQ(patchAt(0, 1)[0], 4);
    EXPECT_EQ(patchAt(1, 2)[0], 9);
    EXPECT_EQ(patchAt(2, 2)[0], 255);
    EXPECT_EQ(patchAt(2, 2)[2], 255);
    EXPECT_EQ(patchAt(3, 2)[2], 255);
    cdlMChartStruct r = records(c, 1)[0];
    EXPECT_EQ(r.patchCount, 10u);
    EXPECT_EQ(r.rows, 4u);
    EXPECT_EQ(r.columns, 3u);
    EXPECT_EQ(r.barX, 0u);
    EXPECT_EQ(r.barY, 0u);
}

// Compressed pages decode to exactly the uncompressed page; the directory
// of each form; borders around the page.
TEST(ChartTiff, CompressionAndBorders) {
    Chart c;
    fill(c, area(200, 3000, 3000, 150, 1, 2, 5));
    const cdlChartMargin margin{50, 30, 20, 40};
    std::string dir = orv::test::makeTempDir("lzw");
    std::vector<Decoded> decoded;
    for (uint32_t comp : {0u, 1u, 2u}) {
        std::string base = dir + "/c" + std::to_string(comp) + "_";
        uint32_t pages = 0;
        ASSERT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &pages, 1, &margin, comp), LMXCDL_OK);
        ASSERT_GE(pages, 1u);
        decoded.push_back(libtiffRead(base + "0.tif"));
        EXPECT_TRUE(decoded.back().ok);
        EXPECT_TRUE(decoded.back().warnings.empty()) << decoded.back().warnings.front();
        std::vector<uint8_t> f = fileBytes(base + "0.tif");
        TiffDir d = readDir(f);
        const uint32_t L = d.tags[257].value;
        if (comp == 2) {
            EXPECT_EQ(d.entries, 16);
            EXPECT_EQ(d.tags[317].value, 2u);
            EXPECT_EQ(d.tags[278].value, 1u);
            EXPECT_EQ(d.tags[273].count, L);
            EXPECT_EQ(le32(f, d.tags[273].value), 194u + 12 + 6 + 8 * L + 16);
        } else {
            EXPECT_EQ(d.entries, 15);
        }
        EXPECT_EQ(d.tags[259].value, comp == 0 ? 1u : 5u);
    }
    EXPECT_EQ(decoded[1].pixels, decoded[0].pixels);
    EXPECT_EQ(decoded[2].pixels, decoded[0].pixels);
    // The border is white: 50 × 150 / 254 = 29 pixels on the left.
    EXPECT_EQ(decoded[0].pixels[0], 255);
    const size_t w = decoded[0].width;
    EXPECT_EQ(decoded[0].pixels[(w * 20 + 28) * 3], 255);
    EXPECT_EQ(LMXCDL_CreateTiffEx(c.h, (dir + "/x").c_str(), nullptr, 1, nullptr, 0),
              LMXCDL_CHART_BAD_ARGUMENT);
    uint32_t pages = 0;
    EXPECT_EQ(LMXCDL_CreateTiffEx(c.h, (dir + "/x").c_str(), &pages, 1, nullptr, 3),
              LMXCDL_CHART_BAD_ARGUMENT);
}

TEST(ChartTiff, MultiChannelDirectories) {
    for (uint16_t channels : {4, 6}) {
        Chart c;
        ASSERT_EQ(LMXCDL_SetMChartSetting(c.h, area(20, 3000, 3000, 100)), LMXCDL_OK);
        std::vector<double> v(size_t(20) * channels, 40.0);
        ASSERT_EQ(LMXCDL_SetMChartData_CMYK_ALPHA(c.h, v.data(), channels, 20), LMXCDL_OK);
        std::string base = orv::test::makeTempDir("multi") + "/m";
        uint32_t pages = 0;
        ASSERT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &pages, 1, nullptr, 0), LMXCDL_OK);
        std::vector<uint8_t> f = fileBytes(base + "0.tif");
        TiffDir d = readDir(f);
        EXPECT_EQ(d.tags[277].value, channels);
        EXPECT_EQ(d.tags[262].value, 5u);
        EXPECT_EQ(d.tags[334].value, 4u);
        EXPECT_EQ(d.tags[332].value, 1u);
        const uint32_t D = d.tags[273].value;
        EXPECT_EQ(D, 230u + 2 * channels + 16);
        if (channels == 4) {
            EXPECT_EQ(d.entries, 17);
            EXPECT_EQ(d.tags.count(338), 0u);
            for (uint32_t i = D - 12; i < D; ++i) {
                EXPECT_EQ(f[i], 0) << i;
            }
        } else {
            EXPECT_EQ(d.entries, 18);
            EXPECT_EQ(d.tags[338].count, 1u);
            EXPECT_EQ(d.tags[338].value, 2u);
        }
    }
}

TEST(ChartTiff, UnopenablePageKeepsEarlierPages) {
    Chart c;
    // 100 dpi, 7 rows of 16 patches per page: 300 patches make 3 pages.
    fill(c, area(300, 2000, 1000, 100));
    std::string dir = orv::test::makeTempDir("fail");
    std::string base = dir + "/c";
    ASSERT_EQ(mkdir((base + "2.tif").c_str(), 0755), 0);
    uint32_t pages = 0;
    EXPECT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &pages, 1, nullptr, 0),
              LMXCDL_CHART_OPEN_FAILED);
    EXPECT_EQ(pages, 3u);
    for (const char* page : {"0.tif", "1.tif"}) {
        Decoded d = libtiffRead(base + page);
        EXPECT_TRUE(d.ok) << page;
        EXPECT_TRUE(d.warnings.empty()) << page;
    }
    std::string longBase(1016, 'a');
    longBase = dir + "/" + longBase.substr(dir.size() + 1);
    ASSERT_EQ(longBase.size(), 1016u);
    // 1016 characters pass the length check (the name is then too long for
    // the file system: 208); 1017 are refused before anything is opened.
    EXPECT_EQ(LMXCDL_CreateTiffEx(c.h, longBase.c_str(), &pages, 1, nullptr, 0),
              LMXCDL_CHART_OPEN_FAILED);
    EXPECT_EQ(LMXCDL_CreateTiffEx(c.h, (longBase + "b").c_str(), &pages, 1, nullptr, 0),
              LMXCDL_CHART_BAD_ARGUMENT);
}

// The memory form: a size query, then exactly that size; any other size,
// or data that no longer match the setting, are refused.
TEST(ChartTiff, MemoryForm) {
    Chart c;
    fill(c, area(300, 2000, 1000, 100));
    uint64_t size = 0;
    uint32_t pages = 0;
    ASSERT_EQ(LMXCDL_CreateTiff_M(c.h, nullptr, &size, &pages, 1), LMXCDL_OK);
    ASSERT_EQ(pages, 3u);
    std::vector<uint8_t> buf(size + 1, 0xEE);
    uint64_t wrong = size - 1;
    EXPECT_EQ(LMXCDL_CreateTiff_M(c.h, buf.data(), &wrong, &pages, 1), LMXCDL_CHART_BAD_ARGUMENT);
    EXPECT_EQ(pages, 0u);
    ASSERT_EQ(LMXCDL_CreateTiff_M(c.h, buf.data(), &size, &pages, 1), LMXCDL_OK);
    EXPECT_EQ(buf[size], 0xEE); // nothing past the end

    // Each page is a complete TIFF at the sum of the sizes before it, equal
    // to the file written for the same chart (no gaps, no border).
    std::string base = orv::test::makeTempDir("mem") + "/f";
    uint32_t filePages = 0;
    ASSERT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &filePages, 1, nullptr, 0), LMXCDL_OK);
    uint64_t at = 0;
    for (uint32_t p = 0; p < pages; ++p) {
        uint64_t pageSize = 0;
        ASSERT_EQ(LMXCDL_GetPageSize(c.h, p, &pageSize), LMXCDL_OK);
        std::vector<uint8_t> file = fileBytes(base + std::to_string(p) + ".tif");
        ASSERT_EQ(file.size(), pageSize);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), buf.begin() + long(at))) << "page " << p;
        at += pageSize;
    }
    EXPECT_EQ(at, size);

    // A setting changed after the query: the old size no longer fits.
    ASSERT_EQ(LMXCDL_SetMChartSetting(c.h, area(300, 2400, 1000, 100)), LMXCDL_OK);
    EXPECT_EQ(LMXCDL_CreateTiff_M(c.h, buf.data(), &size, &pages, 1), LMXCDL_CHART_BAD_ARGUMENT);
    // A patch count changed after the data: refused before any drawing.
    ASSERT_EQ(LMXCDL_SetMChartSetting(c.h, area(400, 2000, 1000, 100)), LMXCDL_OK);
    EXPECT_EQ(LMXCDL_CreateTiff_M(c.h, buf.data(), &size, &pages, 1), LMXCDL_CHART_NO_PATCH_DATA);
    EXPECT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &pages, 1, nullptr, 0),
              LMXCDL_CHART_NO_PATCH_DATA);
}

// The band form: the byte count, a band clipped at the page end, lines
// equal to the page image, and the band refusals.
TEST(ChartTiff, BandForm) {
    Chart c;
    fill(c, area(300, 2000, 1000, 100, 8, 4, 10));
    const cdlChartMargin margin{30, 20, 10, 25};
    std::string base = orv::test::makeTempDir("band") + "/b";
    uint32_t pages = 0;
    ASSERT_EQ(LMXCDL_CreateTiffEx(c.h, base.c_str(), &pages, 1, &margin, 0), LMXCDL_OK);
    Decoded page1 = libtiffRead(base + "1.tif");
    ASSERT_TRUE(page1.ok);
    const size_t lineBytes = size_t(page1.width) * 3;

    cdlPosition band{1, page1.height - 5, 10};
    uint32_t bytes = 0;
    ASSERT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, &margin, &band, nullptr, &bytes), LMXCDL_OK);
    EXPECT_EQ(bytes, lineBytes * 5);
    band = {1, 17, 40};
    ASSERT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, &margin, &band, nullptr, &bytes), LMXCDL_OK);
    ASSERT_EQ(bytes, lineBytes * 40);
    std::vector<uint8_t> buf(bytes + 1, 0xEE);
    ASSERT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, &margin, &band, buf.data(), &bytes), LMXCDL_OK);
    EXPECT_EQ(bytes, lineBytes * 40);
    EXPECT_TRUE(
        std::equal(buf.begin(), buf.end() - 1, page1.pixels.begin() + long(17 * lineBytes)));
    EXPECT_EQ(buf.back(), 0xEE);

    struct Case {
        const char* what;
        cdlPosition band;
        LMXCDL_RESULT expect;
    };
    const Case cases[] = {
        {"no lines", {0, 0, 0}, LMXCDL_CHART_BAD_BAND},
        {"page past the last", {pages, 0, 1}, LMXCDL_CHART_BAD_BAND},
        {"first line at the page's end", {1, page1.height, 1}, LMXCDL_CHART_BAD_BAND},
    };
    for (const Case& k : cases) {
        cdlPosition b = k.band;
        EXPECT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, &margin, &b, nullptr, &bytes), k.expect)
            << k.what;
    }
    // A buffer smaller than the band (the count passed in is its size).
    uint32_t small = uint32_t(lineBytes * 39);
    band = {1, 17, 40};
    EXPECT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, &margin, &band, buf.data(), &small),
              LMXCDL_CHART_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_CreateChartToBuffer(c.h, 1, &margin, nullptr, nullptr, &bytes),
              LMXCDL_CHART_BAD_ARGUMENT);
    EXPECT_EQ(LMXCDL_CreateChartToBuffer(nullptr, 1, &margin, &band, nullptr, &bytes),
              LMXCDL_CHART_BAD_ARGUMENT);
}

} // namespace
