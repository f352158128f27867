// Chart page images and the TIFF files this library writes: one page at a
// time, one line at a time, into page files (uncompressed or LZW strips),
// into a caller's memory buffer, or as a band of raw lines.

#include "c_mchart.h"
#include "lzw_strip.h"
#include "posbar.h"
#include "tracelog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

using namespace cdl::chart;

namespace {

// Limit in bytes on the caller's path alone; the page number and extension that createtiff appends
// are not counted in it.
constexpr size_t kMaxPathBase = 1016;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kRational = 5;
constexpr uint16_t kTiffNoCompression = 1;
constexpr uint16_t kTiffLzw = 5;

// Stores the low byte first whatever the byte order of the host, to agree with the II mark that
// tiff_head puts at byte 0.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}

// One directory entry before it is packed into 12 bytes. The value is either the datum itself or
// the offset of an array behind the directory, depending on type and count.
struct ifd_entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// The header and directory block of one page: bytes 0 to D - 1.
// `stripBytes` holds the byte count of every strip.
std::vector<uint8_t> tiff_head(const c_mchart::layout& L, pixel_mode mode,
                               const std::vector<uint64_t>& stripBytes) {
    std::vector<uint8_t> h(size_t(L.dataOffset), 0);
    h[0] = 'I';
    h[1] = 'I';
    put16(&h[2], 42);
    put32(&h[4], 8);
    const uint32_t n = L.entries;
    // The directory at byte 8 has a 2-byte count, n entries of 12 bytes and a 4-byte next offset,
    // so the arrays start at 14 + 12n. With 15 entries, 3 samples and one strip, the bit depths
    // lie at 194 and the resolutions at 200 and 208. L.entries has to equal the number of entries
    // pushed below, or the directory and these arrays would overlap or drift apart.
    const uint32_t bpsAt = 14 + 12 * n;
    uint32_t at = bpsAt + 2 * L.samples;
    uint32_t offsetsAt = 0, countsAt = 0;
    // One strip offset or count fits into its entry. From two strips on, both become arrays of
    // 4-byte values, the offsets first and the counts right behind them.
    if (L.strips >= 2) {
        offsetsAt = at;
        countsAt = at + 4 * L.strips;
        at = countsAt + 4 * L.strips;
    }
    const uint32_t xresAt = at, yresAt = at + 8;
    const bool multi = mode == MODE_CMYK_ALPHA;
    const bool compressed = L.compression != LMXCDL_COMPRESSION_NONE;
    const bool predictor = L.compression == LMXCDL_COMPRESSION_LZW_PREDICTOR;

    // The width includes the left and right borders because the strips hold full lines. Bit depths
    // go by offset, since three or more SHORT values exceed the 4 bytes of a value field.
    std::vector<ifd_entry> e = {
        {254, kLong, 1, 0},
        {256, kLong, 1, uint32_t(uint64_t(L.left) + L.imageWidth + L.right)},
        {257, kLong, 1, uint32_t(L.lines)},
        {258, kShort, L.samples, bpsAt},
        {259, kShort, 1, compressed ? kTiffLzw : kTiffNoCompression},
        {262, kShort, 1, uint32_t(mode == MODE_RGB ? 2 : 5)},
        {273, kLong, L.strips, L.strips >= 2 ? offsetsAt : uint32_t(L.dataOffset)},
        {274, kShort, 1, 1},
        {277, kShort, 1, L.samples},
        // TIFF allows RowsPerStrip as a LONG; a SHORT would wrap above 65535.
        {278, L.rowsPerStrip > 0xFFFF ? kLong : kShort, 1, L.rowsPerStrip},
        {279, kLong, L.strips, L.strips >= 2 ? countsAt : uint32_t(stripBytes[0])},
        {282, kRational, 1, xresAt},
        {283, kRational, 1, yresAt},
        {284, kShort, 1, 1},
        {296, kShort, 1, 2},
    };
    // Announces horizontal differencing, so it has to go together with the difference_line call in
    // createtiff; a reader would otherwise decode wrong colours.
    if (predictor) {
        e.push_back({317, kShort, 1, 2});
    }
    if (multi) {
        e.push_back({332, kShort, 1, 1});
        e.push_back({334, kShort, 1, 4});
        if (L.samples >= 5) {
            e.push_back({338, kShort, 1, 2});
        }
    }
    // TIFF requires ascending tags, and sorting keeps that true wherever an entry is added to the
    // list.
    std::sort(e.begin(), e.end(),
              [](const ifd_entry& a, const ifd_entry& b) { return a.tag < b.tag; });
    put16(&h[8], uint16_t(e.size()));
    for (size_t i = 0; i < e.size(); ++i) {
        uint8_t* p = &h[10 + 12 * i];
        put16(p, e[i].tag);
        put16(p + 2, e[i].type);
        put32(p + 4, e[i].count);
        // A lone SHORT sits in the first two bytes of the value field; the other two stay zero
        // from the initial fill.
        if (e[i].type == kShort && e[i].count == 1) {
            put16(p + 8, uint16_t(e[i].value));
        } else {
            put32(p + 8, e[i].value);
        }
    }
    // A next offset of zero ends the chain, so a file holds exactly one page.
    put32(&h[10 + 12 * e.size()], 0);
    for (uint16_t s = 0; s < L.samples; ++s) {
        put16(&h[bpsAt + 2 * s], 8);
    }
    // The strips lie back to back from dataOffset, so an offset is the sum of the counts before
    // it. Counts of 500 and 300 put the third strip at dataOffset + 800.
    if (L.strips >= 2) {
        uint64_t offset = L.dataOffset;
        for (uint32_t s = 0; s < L.strips; ++s) {
            put32(&h[offsetsAt + 4 * s], uint32_t(offset));
            put32(&h[countsAt + 4 * s], uint32_t(stripBytes[s]));
            offset += stripBytes[s];
        }
    }
    // A RATIONAL is a numerator and a denominator, so 300 dpi is stored as 300/1; tag 296 sets the
    // unit to inches.
    put32(&h[xresAt], L.dpi);
    put32(&h[xresAt + 4], 1);
    put32(&h[yresAt], L.dpi);
    put32(&h[yresAt + 4], 1);
    return h;
}

// Writes all of `n` bytes, at offset `at` when it is not negative, else at
// the current position; false on a short write.
bool write_all(int fd, const uint8_t* p, size_t n, off_t at = -1) {
    while (n > 0) {
        // pwrite leaves the file position alone, so the header can be put at offset 0 after the
        // strips were written in sequence.
        ssize_t w = at >= 0 ? ::pwrite(fd, p, n, at) : ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes written counts as failure too, because retrying without progress might never
        // end.
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= size_t(w);
        if (at >= 0) {
            at += w;
        }
    }
    return true;
}

} // namespace

// One image run: the layout, the order map, the slot counter, the line
// buffer and the bar state, shared by the three forms of output.
struct chart_run {
    c_mchart& c;
    c_mchart::layout L;
    std::vector<uint32_t> map;
    // Runs on across pages and is not reset by begin_page: the next page continues at the map
    // entry where the last one stopped. Pages therefore have to be composed in order, once each.
    uint64_t slot = 0;
    uint32_t gap = 0;
    // Patches drawn on the current page, without empty slots. It is final only after compose_page
    // and is cleared by the next begin_page, so record() belongs between the two.
    uint32_t drawn = 0;
    pixel_colours colours{3, true};
    posbar_state bar;
    std::vector<uint8_t> line;

    explicit chart_run(c_mchart& chart) : c(chart) {}

    // Points into the colour data of the mode in force. There is no range check here: compose_page
    // passes only indexes below patchCount, and check_patch_data has matched that count to the
    // data held.
    const uint8_t* patch(uint32_t index) const {
        switch (c.mode_) {
        case MODE_RGB:
            return &c.rgb_data_[size_t(index) * 3];
        case MODE_CMYK:
            return &c.cmyk_data_[size_t(index) * 4];
        default:
            return &c.alpha_data_[size_t(index) * c.alpha_channels_];
        }
    }

    // Layout start and order map.
    LMXCDL_RESULT start(const cdlChartMargin* margin, uint32_t compression, bool withBar,
                        bool whiteGaps) {
        LMXCDL_RESULT rc = c.inittiffparam(margin, compression, withBar, &L);
        if (rc != LMXCDL_OK) {
            return rc;
        }
        // A gap of 0 lets the side bars run unbroken from row to row. The page files and the raw
        // band ask for gaps, the memory buffer form does not.
        gap = whiteGaps ? L.g : 0;
        colours = pixel_colours{L.samples, c.mode_ == MODE_RGB};
        map = setpatchmap(c.order_, uint32_t(L.slots), L.C);
        return LMXCDL_OK;
    }

    // Page start: rows, placement, strip layout.
    LMXCDL_RESULT begin_page() {
        // Both calls rewrite L for the page now starting, so sizes and offsets read from L before
        // this point belong to the previous page.
        c.settiffparam(&L);
        LMXCDL_RESULT rc = c.gettiffsize(&L);
        drawn = 0;
        bar.reset();
        // The whole line is whitened here, borders included. compose_page later paints only the
        // image part, which is why the borders stay white without being repainted.
        line.assign(size_t(L.lineBytes), 0);
        colours.white(line.data(), line.size() / L.samples);
        return rc;
    }

    // Composes the lines of the current page in order and hands each to
    // `emit` (full line width, borders included). Returns 0 or the first
    // failure of `emit` or of the bar.
    template <class Emit>
    LMXCDL_RESULT compose_page(Emit&& emit) {
        const uint16_t s = L.samples;
        uint8_t* img = line.data() + size_t(L.left) * s;
        for (uint32_t y = 0; y < L.top; ++y) {
            if (LMXCDL_RESULT rc = emit(line.data()); rc != LMXCDL_OK) {
                return rc;
            }
        }
        const uint32_t count = c.area_.patchCount;
        // A row of patches is composed once in the line buffer and emitted L.ph times; within the
        // row only the side bars change.
        for (uint32_t row = 0; row < L.rows; ++row) {
            colours.white(img, L.imageWidth);
            uint8_t* leftBar = img + size_t(L.patchX - L.b) * s;
            uint8_t* rightBar = img + size_t(L.rightBarX) * s;
            // The slot advances for empty slots as well, so they keep their place in the row. The
            // bound on L.slots ends the last row early when the map is used up.
            for (uint32_t col = 0; col < L.C && slot < L.slots; ++col, ++slot) {
                const uint32_t index = map[slot];
                if (index >= count) {
                    continue; // empty slot stays white
                }
                ++drawn;
                uint8_t* at = img + (size_t(L.patchX) + size_t(col) * L.pw) * s;
                std::memcpy(at, patch(index), s);
                // Widens the first pixel to the full patch by copying what is already there,
                // doubling each time. For a width of 10 the filled part grows 1, 2, 4, 8, 10; a
                // copy never exceeds the filled part, so source and target do not overlap, as
                // memcpy requires.
                for (size_t done = 1; done < L.pw;) {
                    const size_t n = std::min<size_t>(done, L.pw - done);
                    std::memcpy(at + done * s, at, n * s);
                    done += n;
                }
            }
            for (uint32_t y = 0; y < L.ph; ++y) {
                if (y == 0 || y == gap || y == L.ph - gap) {
                    const bool white = y < gap || y >= L.ph - gap;
                    if (white) {
                        colours.white(leftBar, L.b);
                        colours.white(rightBar, L.b);
                    } else {
                        colours.black(leftBar, L.b);
                        colours.black(rightBar, L.b);
                    }
                }
                if (LMXCDL_RESULT rc = emit(line.data()); rc != LMXCDL_OK) {
                    return rc;
                }
            }
        }
        if (L.bar) {
            for (uint32_t y = 0; y < L.bh; ++y) {
                if (uint32_t rc = setpositioningbar(bar, img, L.imageWidth, L.barX, L.dpi, colours);
                    rc != LMXCDL_OK) {
                    return rc;
                }
                if (LMXCDL_RESULT rc = emit(line.data()); rc != LMXCDL_OK) {
                    return rc;
                }
            }
        }
        // The line still holds the last patch row or bar line, which would otherwise be repeated
        // through the bottom border.
        colours.white(img, L.imageWidth);
        for (uint32_t y = 0; y < L.bottom; ++y) {
            if (LMXCDL_RESULT rc = emit(line.data()); rc != LMXCDL_OK) {
                return rc;
            }
        }
        return LMXCDL_OK;
    }

    // The page's record (`setwedgedata`).
    cdlMChartStruct record() const {
        cdlMChartStruct r{};
        r.patchCount = drawn;
        const uint8_t dir = c.area_.direction;
        // The grid is derived from the patches drawn, not from the page's capacity. With 25
        // patches and L.rows of 10, directions 1 and 2 give 10 rows and 3 columns, the last one
        // partly filled; other directions fix the columns first. A page without patches keeps 0 by
        // 0, which also avoids dividing by zero.
        if (drawn > 0) {
            if (dir == 1 || dir == 2) {
                r.rows = std::min(drawn, L.rows);
                r.columns = (drawn + r.rows - 1) / r.rows;
            } else {
                r.columns = std::min(drawn, L.C);
                r.rows = (drawn + r.columns - 1) / r.columns;
            }
        }
        r.imageWidth = L.left + L.imageWidth + L.right;
        r.imageHeight = L.top + L.imageHeight + L.bottom;
        // Positions are measured from the corner of the full page, so the borders are added. The
        // patch area starts at the left side bar, not at the first patch.
        r.patchAreaX = L.patchX - L.b + L.left;
        r.patchAreaY = L.patchY + L.top;
        r.resolution = L.dpi;
        r.patchWidth = L.pw;
        r.patchHeight = L.ph;
        r.barX = L.left + (L.bar ? L.barX : 0);
        r.barY = L.top + (L.bar ? L.belowPatchY : 0);
        r.startCorner = c.area_.startCorner;
        r.direction = c.area_.direction;
        return r;
    }
};

// Patch data of the pixel mode in force, one entry per patch of the setting.
static LMXCDL_RESULT check_patch_data(uint32_t held, uint32_t wanted, bool any) {
    if (!any) {
        return LMXCDL_CHART_NO_PATCH_DATA;
    }
    // A setting accepted after the data may have changed the patch count;
    // drawing would then index past the data held.
    return held == wanted ? LMXCDL_OK : LMXCDL_CHART_NO_PATCH_DATA;
}

// An open page file, closed on every path.
struct page_file {
    int fd = -1;
    ~page_file() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    bool close() {
        // The descriptor is given up before closing, so the destructor cannot close it a second
        // time. The result matters because a delayed write error may surface only at close.
        int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

LMXCDL_RESULT c_mchart::createtiff(const char* pathBase, uint32_t* pageCount, LMXCDL_PosBar bar,
                                   const cdlChartMargin* margin, LMXCDL_Compression compression) {
    c_lock_guard hold(lock_);
    if (!pathBase || !pageCount || bar > 1 || compression > LMXCDL_COMPRESSION_LZW_PREDICTOR) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    bar_ = bar == 1;
    const bool any = !rgb_data_.empty() || !cmyk_data_.empty() || !alpha_data_.empty();
    if (LMXCDL_RESULT rc = check_patch_data(held_patches(), area_.patchCount, any);
        rc != LMXCDL_OK) {
        return rc;
    }
    if (strlen(pathBase) > kMaxPathBase) {
        TRACE_LINE(TRACE_ERROR, "%s", "File path is too long.");
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    chart_run run(*this);
    if (LMXCDL_RESULT rc = run.start(margin, compression, bar_, true); rc != LMXCDL_OK) {
        *pageCount = 0;
        return rc;
    }
    const uint32_t pages = run.L.pageCount;
    *pageCount = pages;
    // Records and sizes are laid out for all pages and marked valid before the first is written.
    // After a failure midway, the records of the failed page and of those behind it remain zero.
    wedge_.assign(pages, cdlMChartStruct{});
    wedge_valid_ = true;
    page_sizes_.assign(pages, 0);
    sizes_valid_ = true;
    total_size_ = 0;

    cdl::lzw::strip_encoder encoder;
    std::vector<uint8_t> lineCopy;
    std::vector<uint8_t> buffered;
    for (uint32_t k = 0; k < pages; ++k) {
        // Pages are numbered from 0, so a base of "chart" gives chart0.tif, chart1.tif and so on.
        // An existing file of that name is emptied on opening.
        const std::string name = std::string(pathBase) + std::to_string(k) + ".tif";
        page_file f;
        f.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f.fd < 0) {
            TRACE_LINE(TRACE_ERROR, "%s", "createtiff_f file open fail");
            return LMXCDL_CHART_OPEN_FAILED;
        }
        if (LMXCDL_RESULT rc = run.begin_page(); rc != LMXCDL_OK) {
            return rc;
        }
        const c_mchart::layout& L = run.L;
        // This size comes from the layout before any strip of the page is coded.
        page_sizes_[k] = L.pageSize;
        total_size_ += L.pageSize;

        std::vector<uint64_t> stripBytes;
        stripBytes.reserve(L.strips);
        const size_t lineBytes = size_t(L.lineBytes);
        const size_t stripRaw = lineBytes * L.rowsPerStrip;
        uint32_t linesInStrip = 0;
        encoder.restart();
        lineCopy.resize(lineBytes);
        buffered.clear();
        // Leaves room for the header and directory, which are written last because the strip byte
        // counts are not known until the lines have been coded.
        if (::lseek(f.fd, off_t(L.dataOffset), SEEK_SET) < 0) {
            return LMXCDL_CHART_WRITE_FAILED;
        }
        auto flushBuffered = [&]() {
            bool ok = write_all(f.fd, buffered.data(), buffered.size());
            buffered.clear();
            return ok;
        };
        // Ends the strip in the coder. Its code is the one an output buffer of
        // the raw strip size (or, when that is full, of twice the size)
        // would receive; more than twice the raw size cannot happen for a
        // strip of 3 bytes or more and is refused as an internal failure.
        auto writeStrip = [&](size_t rawLen) -> LMXCDL_RESULT {
            const std::vector<uint8_t>& coded = encoder.finish();
            // rawLen serves only this limit: a strip of 900 raw bytes is refused from 1800 coded
            // bytes on.
            if (coded.size() >= 2 * std::max<size_t>(rawLen, 3)) {
                return LMXCDL_CHART_NO_LAYOUT;
            }
            stripBytes.push_back(coded.size());
            // The code is copied out before the encoder restarts, since coded is only a reference
            // to what finish() returned.
            buffered.insert(buffered.end(), coded.begin(), coded.end());
            encoder.restart();
            return LMXCDL_OK;
        };
        auto emit = [&](const uint8_t* line) -> LMXCDL_RESULT {
            if (compression == LMXCDL_COMPRESSION_NONE) {
                buffered.insert(buffered.end(), line, line + lineBytes);
            } else if (compression == LMXCDL_COMPRESSION_LZW) {
                encoder.feed(line, lineBytes);
                if (++linesInStrip == L.rowsPerStrip) {
                    linesInStrip = 0;
                    if (LMXCDL_RESULT rc = writeStrip(stripRaw); rc != LMXCDL_OK) {
                        return rc;
                    }
                }
            } else {
                // Differencing works in place, and compose_page emits the same buffer many times
                // for one patch row, so it has to act on a copy.
                std::memcpy(lineCopy.data(), line, lineBytes);
                cdl::lzw::difference_line(lineCopy.data(), lineBytes, L.samples);
                encoder.feed(lineCopy.data(), lineBytes);
                // Every line becomes its own strip here, so the layout has to count one strip per
                // line for tiff_head to find a byte count for each.
                if (LMXCDL_RESULT rc = writeStrip(lineBytes); rc != LMXCDL_OK) {
                    return rc;
                }
            }
            // Output is collected up to 1 MiB to save write calls; the remainder goes out after
            // the last line.
            if (buffered.size() >= (1u << 20) && !flushBuffered()) {
                TRACE_LINE(TRACE_ERROR, "%s", "createtiff_f write file fail");
                return LMXCDL_CHART_WRITE_FAILED;
            }
            return LMXCDL_OK;
        };
        if (LMXCDL_RESULT rc = run.compose_page(emit); rc != LMXCDL_OK) {
            return rc;
        }
        if (compression == LMXCDL_COMPRESSION_LZW && linesInStrip > 0) {
            if (LMXCDL_RESULT rc = writeStrip(linesInStrip * lineBytes); rc != LMXCDL_OK) {
                return rc;
            }
        }
        if (!flushBuffered()) {
            TRACE_LINE(TRACE_ERROR, "%s", "createtiff_f write file fail");
            return LMXCDL_CHART_WRITE_FAILED;
        }
        // Only composing tells whether a page received a patch, so this test comes late: the strip
        // data is already in the file, but no header or record is written.
        if (run.drawn == 0) {
            return LMXCDL_CHART_EMPTY_PAGE;
        }
        // Uncompressed lines bypass writeStrip, so the byte counts for the directory are filled in
        // here.
        if (compression == LMXCDL_COMPRESSION_NONE) {
            stripBytes.assign(L.strips, lineBytes * L.rowsPerStrip);
        }
        // The header and directory go in front of the data; a failure to
        // write them is a failed file like any other.
        std::vector<uint8_t> head = tiff_head(L, mode_, stripBytes);
        if (!write_all(f.fd, head.data(), head.size(), 0) || !f.close()) {
            TRACE_LINE(TRACE_ERROR, "%s", "createtiff_f write file fail");
            return LMXCDL_CHART_WRITE_FAILED;
        }
        wedge_[k] = run.record();
    }
    return LMXCDL_OK;
}

LMXCDL_RESULT c_mchart::createtiff(void* buffer, uint64_t* size, uint32_t* pageCount,
                                   LMXCDL_PosBar bar) {
    c_lock_guard hold(lock_);
    if (!pageCount || !size || bar > 1) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    bar_ = bar == 1;
    // A null buffer only asks for the size and needs no patch data. Drawing needs data of the mode
    // in force, RGB or CMYK; the alpha mode is refused.
    if (buffer) {
        const bool rgbOrCmyk = (mode_ == MODE_RGB && !rgb_data_.empty()) ||
                               (mode_ == MODE_CMYK && !cmyk_data_.empty());
        if (!rgbOrCmyk) {
            return LMXCDL_CHART_NO_PATCH_DATA;
        }
        if (LMXCDL_RESULT rc = check_patch_data(held_patches(), area_.patchCount, true);
            rc != LMXCDL_OK) {
            return rc;
        }
    }
    chart_run run(*this);
    if (LMXCDL_RESULT rc = run.start(nullptr, LMXCDL_COMPRESSION_NONE, bar_, false);
        rc != LMXCDL_OK) {
        *pageCount = 0;
        if (!buffer) {
            *size = 0;
        }
        return rc;
    }
    // The total is recomputed for this very run, so a size taken before a
    // change of setting or data can never let the pages overrun the buffer.
    const uint32_t pages = run.L.pageCount;
    uint64_t total = 0;
    {
        // Walks the pages on a copy, so that run.L is still at its starting state when the drawing
        // loop below begins.
        c_mchart::layout probe = run.L;
        for (uint32_t k = 0; k < pages; ++k) {
            settiffparam(&probe);
            if (LMXCDL_RESULT rc = gettiffsize(&probe); rc != LMXCDL_OK) {
                *pageCount = 0;
                return rc;
            }
            total += probe.pageSize;
        }
    }
    *pageCount = pages;
    if (!buffer) {
        *size = total;
        total_size_ = total;
        return LMXCDL_OK;
    }
    // The size has to match exactly; a larger buffer is refused as well. Two pages of 1000 and 600
    // bytes need a size of 1600, and the second page starts at byte 1000.
    if (*size != total) {
        *pageCount = 0;
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    wedge_.assign(pages, cdlMChartStruct{});
    wedge_valid_ = true;
    page_sizes_.assign(pages, 0);
    sizes_valid_ = true;
    total_size_ = total;
    uint8_t* place = static_cast<uint8_t*>(buffer);
    for (uint32_t k = 0; k < pages; ++k) {
        if (LMXCDL_RESULT rc = run.begin_page(); rc != LMXCDL_OK) {
            return rc;
        }
        const c_mchart::layout& L = run.L;
        // Each page is a complete TIFF of its own, with offsets counted from its first byte, so
        // the data position is relative to place and not to the buffer.
        uint8_t* data = place + L.dataOffset;
        const size_t lineBytes = size_t(L.lineBytes);
        LMXCDL_RESULT rc = run.compose_page([&](const uint8_t* line) {
            std::memcpy(data, line, lineBytes);
            data += lineBytes;
            return LMXCDL_RESULT(LMXCDL_OK);
        });
        if (rc != LMXCDL_OK) {
            return rc;
        }
        if (run.drawn == 0) {
            return LMXCDL_CHART_EMPTY_PAGE;
        }
        std::vector<uint64_t> stripBytes(L.strips, L.lineBytes * L.rowsPerStrip);
        std::vector<uint8_t> head = tiff_head(L, mode_, stripBytes);
        // The head is exactly dataOffset bytes long and so ends where the line data begins.
        std::memcpy(place, head.data(), head.size());
        page_sizes_[k] = L.pageSize;
        place += L.pageSize;
        wedge_[k] = run.record();
    }
    return LMXCDL_OK;
}

LMXCDL_RESULT c_mchart::createbuffer(LMXCDL_PosBar bar, const cdlChartMargin* margin,
                                     cdlPosition* band, uint8_t* buffer, uint32_t* byteCount) {
    c_lock_guard hold(lock_);
    if (!byteCount || !band || bar > 1) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    bar_ = bar == 1;
    const bool any = !rgb_data_.empty() || !cmyk_data_.empty() || !alpha_data_.empty();
    if (LMXCDL_RESULT rc = check_patch_data(held_patches(), area_.patchCount, any);
        rc != LMXCDL_OK) {
        return rc;
    }
    if (band->lineCount == 0) {
        return LMXCDL_CHART_BAD_BAND;
    }
    chart_run run(*this);
    if (LMXCDL_RESULT rc = run.start(margin, LMXCDL_COMPRESSION_NONE, bar_, true);
        rc != LMXCDL_OK) {
        return rc;
    }
    const uint32_t pages = run.L.pageCount;
    if (band->page >= pages) {
        return LMXCDL_CHART_BAD_BAND;
    }
    wedge_.assign(pages, cdlMChartStruct{});
    wedge_valid_ = true;
    // A raw band has no page files, so sizes from an earlier run are dropped and marked invalid.
    page_sizes_.clear();
    sizes_valid_ = false;
    total_size_ = 0;
    uint64_t copied = 0;
    // Pages before the requested one are composed in full although nothing is copied, because that
    // advances the slot and the layout. Pages after it are composed for their records.
    for (uint32_t k = 0; k < pages; ++k) {
        if (LMXCDL_RESULT rc = run.begin_page(); rc != LMXCDL_OK) {
            return rc;
        }
        const c_mchart::layout& L = run.L;
        const bool requested = k == band->page;
        if (requested && L.lines <= band->firstLine) {
            return LMXCDL_CHART_BAD_BAND;
        }
        const uint64_t first = band->firstLine;
        const uint64_t last = std::min<uint64_t>(first + band->lineCount, L.lines);
        if (requested && !buffer) {
            // Size query: it returns before the requested page is composed, so only the pages
            // before it have records. The byte count is a 32-bit value, hence the limit.
            const uint64_t bytes = L.lineBytes * (last - first);
            if (bytes > UINT32_MAX) {
                return LMXCDL_CHART_BAD_ARGUMENT;
            }
            *byteCount = uint32_t(bytes);
            return LMXCDL_OK;
        }
        // With a buffer, the byte count passed in is its capacity: a band
        // larger than that is refused rather than written past its end.
        if (requested && L.lineBytes * (last - first) > *byteCount) {
            return LMXCDL_CHART_BAD_ARGUMENT;
        }
        uint64_t lineNo = 0;
        LMXCDL_RESULT rc = run.compose_page([&](const uint8_t* line) {
            // lineNo counts every emitted line, borders included, so the band is addressed in full
            // page lines.
            if (requested && lineNo >= first && lineNo < last) {
                std::memcpy(buffer + copied * L.lineBytes, line, size_t(L.lineBytes));
                ++copied;
            }
            ++lineNo;
            return LMXCDL_RESULT(LMXCDL_OK);
        });
        if (rc != LMXCDL_OK) {
            return rc;
        }
        if (run.drawn == 0) {
            return LMXCDL_CHART_EMPTY_PAGE;
        }
        wedge_[k] = run.record();
        if (requested) {
            *byteCount = uint32_t(copied * L.lineBytes);
        }
    }
    return LMXCDL_OK;
}
