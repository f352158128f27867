// The LZW strip coder: the fixed byte vectors, the code-width steps, the
// table-full sequence, the full-buffer signal, and libtiff decoding what it
// codes.
#include "lmxcdl.h"
#include "lzw_strip.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using cdl::lzw::compresslzwstrip;

std::vector<uint8_t> code(const std::vector<uint8_t>& in, size_t capacity = 0) {
    if (capacity == 0) {
        capacity = in.size() * 2 + 16;
    }
    std::vector<uint8_t> out(capacity, 0);
    size_t size = capacity;
    EXPECT_EQ(compresslzwstrip(in.data(), in.size(), out.data(), &size), LMXCDL_OK);
    out.resize(size);
    return out;
}

// Reads `bits` bits at bit offset `at`, most significant first.
uint32_t bitsAt(const std::vector<uint8_t>& v, uint64_t at, int bits) {
    uint32_t x = 0;
    for (int i = 0; i < bits; ++i, ++at) {
        x = (x << 1) | ((v[at >> 3] >> (7 - (at & 7))) & 1);
    }
    return x;
}

// A byte sequence whose adjacent pairs never repeat (a de Bruijn sequence
// of order 2 over 256 symbols): every code the coder writes is one byte and
// every byte adds one table entry.
std::vector<uint8_t> distinctPairs(size_t n) {
    std::vector<uint8_t> seq;
    std::vector<int> a(3 * 256, 0);
    std::function<void(int, int)> db = [&](int t, int p) {
        if (seq.size() >= n) {
            return;
        }
        if (t > 2) {
            if (2 % p == 0) {
                for (int j = 1; j <= p; ++j) {
                    seq.push_back(uint8_t(a[j]));
                }
            }
            return;
        }
        a[t] = a[t - p];
        db(t + 1, p);
        for (int j = a[t - p] + 1; j < 256; ++j) {
            a[t] = j;
            db(t + 1, t);
        }
    };
    db(1, 1);
    seq.resize(n);
    return seq;
}

TEST(Lzw, FixedVectors) {
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    } cases[] = {
        {{0, 0, 0, 0}, {0x80, 0x00, 0x20, 0x40, 0x08, 0x08}},
        {{}, {0x80, 0x40, 0x40}},
        {{'a', 'b', 'c'}, {0x80, 0x18, 0x4C, 0x46, 0x38, 0x08}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code(c.in), c.out);
    }
}

TEST(Lzw, CodeWidthGrowsAfterEntry511) {
    std::vector<uint8_t> in(256);
    for (int i = 0; i < 256; ++i) {
        in[i] = uint8_t(i);
    }
    std::vector<uint8_t> out = code(in);
    // Clear, 254 nine-bit codes (entries 258..511), then ten bits.
    EXPECT_EQ(bitsAt(out, 0, 9), 256u);
    EXPECT_EQ(bitsAt(out, 9 + 253 * 9, 9), 253u);
    EXPECT_EQ(bitsAt(out, 9 + 254 * 9, 10), 254u);
    EXPECT_EQ(bitsAt(out, 9 + 254 * 9 + 10, 10), 255u);
    EXPECT_EQ(bitsAt(out, 9 + 254 * 9 + 20, 10), 257u);
    EXPECT_EQ(out.size(), (9 + 254 * 9 + 30 + 7) / 8u);
}

TEST(Lzw, TableFullWritesPendingByteThenClear) {
    std::vector<uint8_t> in = distinctPairs(3845);
    std::vector<uint8_t> out = code(in);
    // 254 codes of 9 bits, 512 of 10, 1024 of 11, 2048 of 12: the last of
    // them adds entry 4095.
    const uint64_t at = 9 + 254 * 9 + 512 * 10 + 1024 * 11 + 2048 * 12;
    EXPECT_EQ(bitsAt(out, at - 12, 12), in[3837]);
    EXPECT_EQ(bitsAt(out, at, 12), in[3838]);     // the pending byte on its own
    EXPECT_EQ(bitsAt(out, at + 12, 12), 256u);    // Clear in 12 bits
    EXPECT_EQ(bitsAt(out, at + 24, 9), in[3839]); // afresh with 9 bits
}

TEST(Lzw, ExactFitIsFullAndRetryGivesSameBytes) {
    const std::vector<uint8_t> in = {'a', 'b', 'c', 'd', 'e', 'f'}; // 8 codes, 72 bits
    std::vector<uint8_t> out(9, 0);
    size_t size = 9;
    EXPECT_EQ(compresslzwstrip(in.data(), in.size(), out.data(), &size), LMXCDL_CHART_NO_LAYOUT);
    EXPECT_EQ(size, 9u);
    std::vector<uint8_t> twice = code(in, 18);
    EXPECT_EQ(twice.size(), 9u);
    EXPECT_EQ(twice, code(in, 10));

    uint8_t buf[2] = {0, 0};
    uint64_t pos = 0;
    EXPECT_EQ(cdl::lzw::writebits(0x1FF, 9, buf, &pos, 2), LMXCDL_OK);
    EXPECT_EQ(cdl::lzw::writebits(0x7F, 7, buf, &pos, 2), LMXCDL_CHART_STRIP_FULL);
    EXPECT_EQ(pos, 16u);
    EXPECT_EQ(cdl::lzw::writebits(1, 1, buf, &pos, 2), LMXCDL_CHART_STRIP_FULL);
    EXPECT_EQ(pos, 16u);
    EXPECT_EQ(cdl::lzw::writebits(5, 0, buf, &pos, 2), LMXCDL_CHART_STRIP_FULL);
}

// libtiff decodes what we code: one raw strip in a one-row grey image.
std::vector<uint8_t> libtiffDecode(const std::vector<uint8_t>& coded, size_t width) {
    std::string path = orv::test::makeTempDir("lzw") + "/strip.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(coded.data()), tmsize_t(coded.size()));
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> back(width, 0xAA);
    tmsize_t n = TIFFReadEncodedStrip(t, 0, back.data(), tmsize_t(width));
    TIFFClose(t);
    EXPECT_EQ(n, tmsize_t(width));
    return back;
}

TEST(Lzw, LibtiffDecodesRandomSmoothAndConstantStrips) {
    std::mt19937 rng(7);
    std::vector<uint8_t> random(120 * 1024), smooth(100000), constant(70000, 0x42);
    for (auto& b : random) {
        b = uint8_t(rng());
    }
    for (size_t i = 0; i < smooth.size(); ++i) {
        smooth[i] = uint8_t((i / 37) % 256);
    }
    for (const auto* strip : {&random, &smooth, &constant}) {
        std::vector<uint8_t> coded = code(*strip, strip->size() * 2);
        EXPECT_EQ(libtiffDecode(coded, strip->size()), *strip);
    }
}

TEST(Lzw, HorizontalDifferencing) {
    std::vector<uint8_t> line = {10, 20, 30, 11, 25, 29, 0, 0, 0};
    cdl::lzw::difference_line(line.data(), line.size(), 3);
    EXPECT_EQ(line, (std::vector<uint8_t>{10, 20, 30, 1, 5, 255, 245, 231, 227}));
}

// The writer codes strips line by line: the same bytes as one call.
TEST(Lzw, PiecewiseCodingEqualsOneCall) {
    std::mt19937 rng(11);
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = (i / 3000) % 2 ? uint8_t(rng() % 4) : uint8_t(i % 251);
    }
    cdl::lzw::strip_encoder enc;
    for (size_t piece : {size_t(1), size_t(7), size_t(21369)}) {
        enc.restart();
        for (size_t at = 0; at < data.size(); at += piece) {
            enc.feed(data.data() + at, std::min(piece, data.size() - at));
        }
        EXPECT_EQ(enc.finish(), code(data, data.size() * 2)) << "pieces of " << piece;
    }
    enc.restart();
    EXPECT_EQ(enc.finish(), (std::vector<uint8_t>{0x80, 0x40, 0x40}));
}

} // namespace
