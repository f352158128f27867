/*
 * Builds chart settings and patch colours for the tests and reads the TIFF files they produce in
 * two independent ways. readDir decodes the first directory straight from the bytes that fileBytes
 * loads, through le16 and le32, while libtiffRead lets libtiff decode the pixels. During that read
 * libtiff's messages pass through collect into the result by way of the global g_sink, so only one
 * libtiffRead may run at a time.
 */
#include "chart_support.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>

cdlPAreaStruct area(uint32_t patches, uint32_t width, uint32_t height, uint32_t dpi, uint8_t corner,
                    uint8_t direction, uint32_t margin, uint32_t pw, uint32_t ph) {
    cdlPAreaStruct a{};
    a.patchCount = patches;
    a.width = width;
    a.height = height;
    a.resolution = dpi;
    a.patchWidth = pw;
    a.patchHeight = ph;
    a.startCorner = corner;
    a.direction = direction;
    a.margin = margin;
    return a;
}

std::vector<cdlRGB> rgbPatches(uint32_t n) {
    std::vector<cdlRGB> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        v[i] = {double(i % 256), double((i / 256) % 256), 7};
    }
    return v;
}

// Little-endian: bytes 0x2C 0x01 give 300. at() throws std::out_of_range past the end, so a
// truncated file cannot yield made-up values.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b.at(at) | (b.at(at + 1) << 8));
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(le16(b, at)) | (uint32_t(le16(b, at + 2)) << 16);
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

TiffDir readDir(const std::vector<uint8_t>& f) {
    TiffDir d;
    if (f.size() < 10 || f[0] != 'I' || f[1] != 'I' || le16(f, 2) != 42) {
        return d;
    }
    const uint32_t at = le32(f, 4);
    d.entries = le16(f, at);
    for (uint32_t i = 0; i < d.entries; ++i) {
        const size_t p = at + 2 + 12 * i;
        TiffEntry e;
        uint16_t tag = le16(f, p);
        e.type = le16(f, p + 2);
        e.count = le32(f, p + 4);
        // A single SHORT occupies just the first two bytes of the value field. Three SHORTs need 6
        // bytes, more than the field's 4, so there the field is read as a 32-bit file offset.
        e.value = (e.type == 3 && e.count == 1) ? le16(f, p + 8) : le32(f, p + 8);
        d.tags[tag] = e;
        d.order.push_back(tag);
    }
    d.next = le32(f, at + 2 + 12 * d.entries);
    return d;
}

namespace {

std::vector<std::string>* g_sink = nullptr;

void collect(const char* module, const char* fmt, va_list ap) {
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (g_sink) {
        g_sink->push_back(std::string(module ? module : "") + ": " + buf);
    }
}

} // namespace

Decoded libtiffRead(const std::string& path) {
    Decoded d;
    g_sink = &d.warnings;
    TIFFErrorHandler oldW = TIFFSetWarningHandler(collect);
    TIFFErrorHandler oldE = TIFFSetErrorHandler(collect);
    if (TIFF* t = TIFFOpen(path.c_str(), "r")) {
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.height);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
        const tmsize_t stripSize = TIFFStripSize(t);
        const uint32_t strips = TIFFNumberOfStrips(t);
        d.pixels.resize(size_t(d.width) * d.height * d.samples);
        size_t at = 0;
        d.ok = true;
        std::vector<uint8_t> buf(static_cast<size_t>(stripSize));
        for (uint32_t s = 0; s < strips; ++s) {
            // n can be less than stripSize, typically in the last strip, so the position advances
            // by n and the image counts as read only if the strips fill pixels exactly.
            tmsize_t n = TIFFReadEncodedStrip(t, s, buf.data(), stripSize);
            if (n < 0 || at + size_t(n) > d.pixels.size()) {
                d.ok = false;
                break;
            }
            std::copy(buf.begin(), buf.begin() + n, d.pixels.begin() + long(at));
            at += size_t(n);
        }
        d.ok = d.ok && at == d.pixels.size();
        TIFFClose(t);
    }
    // The handlers are process-wide and g_sink points into d, so both are reset before returning.
    TIFFSetWarningHandler(oldW);
    TIFFSetErrorHandler(oldE);
    g_sink = nullptr;
    return d;
}
