// Chart settings, patch data and page layout: the unit rules, the division
// of the patches into columns, rows and pages, the patch order, the per-page
// records, and the calculation exports that lay out without drawing.

#include "c_mchart.h"
#include "posbar.h"
#include "tracelog.h"

#include <algorithm>
#include <cmath>

namespace cdl::chart {

// Rounds halves away from zero, alike for both signs: 2.5 gives 3 and -2.5 gives -3.
double round_dbl(double x) {
    return x > 0 ? std::floor(x + 0.5) : -std::floor(std::fabs(x) + 0.5);
}

// value × dpi as a 32-bit product, then / 2.54 / 100, truncated. A product
// that does not fit 32 bits would wrap onto a small, wrong length: refused.
std::optional<uint32_t> area_to_px(uint32_t value, uint32_t dpi) {
    // Widened before multiplying, so that the range test sees the true product. At 1200 dpi the
    // largest value accepted is 3579139.
    uint64_t product = uint64_t(value) * dpi;
    if (product > UINT32_MAX) {
        return std::nullopt;
    }
    // The value counts tenths of a millimetre, 254 to the inch: 2100 at 300 dpi is 630000 / 254 =
    // 2480.3, giving 2480 pixels. Truncation keeps the result within the given length.
    return uint32_t(double(product) / 2.54 / 100.0);
}

// Patch sizes are rounded where area sizes are truncated: 220 at 300 dpi is 259.84 and gives 260
// pixels. Using area_to_px() instead would change column and row counts.
uint32_t patch_to_px(uint32_t value, uint32_t dpi) {
    return uint32_t(round_dbl(double(dpi) * double(value) / 2.54 / 100.0));
}

// Inverse of area_to_px(), but truncated as well, so a round trip can lose one unit: 2480 pixels
// at 300 dpi give 2099, not 2100. The dpi must not be 0.
uint32_t px_to_length(uint64_t px, uint32_t dpi) {
    return uint32_t(double(px) * 2.54 * 100.0 / double(dpi));
}

// Rounding brings a patch size back to what was asked for: 100 at 300 dpi is 118 pixels, and 118
// pixels are 99.9, which gives 100.
uint32_t px_to_patch_length(uint64_t px, uint32_t dpi) {
    return uint32_t(round_dbl(double(px) * 2.54 * 100.0 / double(dpi)));
}

// The index of the matching pair is the mode number that setpatchmap() switches on, so the table
// order and the switch cases must change together. Read through that switch, corners 8, 4, 2 and 1
// are first row left, first row right, last row left and last row right; directions 8, 4, 2 and 1
// run left, right, up and down. A direction leading out of the grid from its corner, such as 8
// with 8, has no pair and gives -1.
int order_mode(uint8_t startCorner, uint8_t direction) {
    static const struct {
        uint8_t corner, direction;
    } pairs[8] = {{8, 4}, {8, 1}, {4, 8}, {4, 1}, {2, 4}, {2, 2}, {1, 8}, {1, 2}};
    for (int m = 0; m < 8; ++m) {
        if (pairs[m].corner == startCorner && pairs[m].direction == direction) {
            return m;
        }
    }
    return -1;
}

// Returns, for each grid position counted row by row, the number of the patch that lies there. The
// slots must be a nonzero multiple of columns, as inittiffparam() makes them by rounding up; then
// each position is filled exactly once. After rounding up, the highest numbers can lie beyond the
// last patch.
std::vector<uint32_t> setpatchmap(int mode, uint32_t slots, uint32_t columns) {
    const uint64_t C = columns, G = slots / columns;
    std::vector<uint32_t> map(slots, 0);
    for (uint64_t k = 0; k < slots; ++k) {
        uint64_t row = 0, col = 0;
        switch (mode) {
        case 0:
            row = k / C, col = k % C;
            break;
        // Even modes fill row by row, odd modes column by column. With 6 slots in 3 columns there
        // are G = 2 rows, so patch 3 in this mode falls on row 1, column 1, and map[4] becomes 3.
        case 1:
            row = k % G, col = k / G;
            break;
        case 2:
            row = k / C, col = C - 1 - k % C;
            break;
        case 3:
            row = k % G, col = C - 1 - k / G;
            break;
        case 4:
            row = G - 1 - k / C, col = k % C;
            break;
        case 5:
            row = G - 1 - k % G, col = k / G;
            break;
        case 6:
            row = G - 1 - k / C, col = C - 1 - k % C;
            break;
        // Mode 7 shares the default branch, so an unknown mode, -1 included, would also land here;
        // setchartsetting() refuses such a pair before it is stored.
        default:
            row = G - 1 - k % G, col = C - 1 - k / G;
            break;
        }
        map[row * C + col] = uint32_t(k);
    }
    return map;
}

} // namespace cdl::chart

using namespace cdl::chart;

namespace {

constexpr uint32_t kMinDpi = 30;
constexpr uint32_t kMaxDpi = 1200;
// Compared with the setting's margin, which is in 1/300 inch: 60 stands for 240 pixels at 1200
// dpi.
constexpr uint32_t kMaxMargin = 60;
// 32 MiB of uncompressed line data is the most gettiffsize() puts into a strip of several rows.
constexpr uint64_t kStripLimit = uint64_t(1) << 25;
// TIFF offsets are 32 bits wide, so a page has to stay below 4 GiB.
constexpr uint64_t kMaxPageSize = uint64_t(1) << 32;

// The extra pixel of a 220 patch height at 1200 dpi (1040, not 1039).
uint32_t patch_height_px(uint32_t patchHeight, uint32_t dpi) {
    // inittiffparam() and calctiffinfo() both take the height from here, so the drawn layout and
    // the calculated one divide the page into the same rows.
    uint32_t ph = patch_to_px(patchHeight, dpi);
    return (dpi == 1200 && patchHeight == 220) ? ph + 1 : ph;
}

// Rounds up without floating point: 10 patches in rows of 4 give 13 / 4 = 3 rows. A dividend of 0
// gives 0; the divisor must not be 0.
uint64_t ceil_div(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

// A patch colour double to its stored byte: truncated toward zero, low eight
// bits kept. Values no integer can hold (NaN, infinities, beyond 2^62) are
// refused instead of converted.
bool to_byte(double v, uint8_t* out) {
    // Written as a negated "less than" because each comparison with NaN is false, so NaN is
    // refused along with the large values. What passes can wrap: 300.7 becomes 300 and is stored
    // as 44, and -1.5 becomes -1 and is stored as 255.
    if (!(std::fabs(v) < 4.6e18)) {
        return false;
    }
    *out = uint8_t(int64_t(v) & 0xFF);
    return true;
}

} // namespace

c_mchart::c_mchart() = default;

LMXCDL_RESULT c_mchart::setchartsetting(const cdlPAreaStruct& a) {
    c_lock_guard hold(lock_);
    // A stored patchCount of 0 is how the setchartdata() overloads recognise that no setting was
    // made, so a setting with 0 patches may never be accepted.
    if (a.patchCount == 0 || a.width == 0 || a.height == 0 || a.patchWidth == 0 ||
        a.patchHeight == 0 || a.startCorner == 0 || a.direction == 0 || a.resolution == 0) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    if (a.resolution < kMinDpi || a.resolution > kMaxDpi) {
        return LMXCDL_CHART_RESOLUTION;
    }
    int mode = order_mode(a.startCorner, a.direction);
    if (mode < 0 || a.margin > kMaxMargin) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    // Twice the gap must stay below the patch height, the height here taken
    // in 1/300 inch as it stands (a unit slip of long standing that refuses
    // some valid settings; the layout checks again in pixels).
    uint64_t g = uint64_t(a.margin) * a.resolution / 300;
    if (!(2 * g < uint64_t(a.patchHeight) * a.resolution / 300)) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    // Stored only after the last check, so a refused setting leaves the former one in force.
    // Colours loaded earlier are not touched and may then differ in number from the new
    // patchCount; held_patches() tells how many are really there.
    area_ = a;
    order_ = mode;
    gap_ = uint32_t(g);
    return LMXCDL_OK;
}

LMXCDL_RESULT c_mchart::setchartdata(const cdlRGB* data, uint32_t count) {
    c_lock_guard hold(lock_);
    if (area_.patchCount == 0) {
        return LMXCDL_CHART_NO_SETTING;
    }
    // The count must match the setting exactly, which is why the setting has to come first.
    if (!data || count != area_.patchCount) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    // The bytes are built in a local vector, so a colour refused halfway leaves the former data,
    // mode and sample count as they were.
    std::vector<uint8_t> bytes(size_t(count) * 3);
    for (uint32_t i = 0; i < count; ++i) {
        if (!to_byte(data[i].R, &bytes[i * 3]) || !to_byte(data[i].G, &bytes[i * 3 + 1]) ||
            !to_byte(data[i].B, &bytes[i * 3 + 2])) {
            return LMXCDL_CHART_BAD_ARGUMENT;
        }
    }
    // Replaces the RGB store only. Each colour model has its own vector, and mode_ says which one
    // counts, so mode_ and samples_ must be set along with the data.
    rgb_data_ = std::move(bytes);
    mode_ = MODE_RGB;
    samples_ = 3;
    return LMXCDL_OK;
}

// Percent to a byte: trunc(value × 255 / 100), low eight bits.
static bool percent_to_byte(double v, uint8_t* out) {
    // 50 percent is 127.5 and gives 127, 100 percent gives exactly 255. Slightly more wraps rather
    // than clamps: 100.5 percent is 256.3 and gives 0.
    return to_byte(v * 255.0 / 100.0, out);
}

LMXCDL_RESULT c_mchart::setchartdata(const cdlCMYK* data, uint32_t count) {
    c_lock_guard hold(lock_);
    if (area_.patchCount == 0) {
        return LMXCDL_CHART_NO_SETTING;
    }
    if (!data || count != area_.patchCount) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    std::vector<uint8_t> bytes(size_t(count) * 4);
    for (uint32_t i = 0; i < count; ++i) {
        // Fixes the stored order as C, M, Y, K, four bytes in a row for each patch.
        const double v[4] = {data[i].C, data[i].M, data[i].Y, data[i].K};
        for (int k = 0; k < 4; ++k) {
            if (!percent_to_byte(v[k], &bytes[i * 4 + k])) {
                return LMXCDL_CHART_BAD_ARGUMENT;
            }
        }
    }
    cmyk_data_ = std::move(bytes);
    mode_ = MODE_CMYK;
    samples_ = 4;
    return LMXCDL_OK;
}

LMXCDL_RESULT c_mchart::setchartdata(const double* data, uint16_t channels, uint32_t count) {
    c_lock_guard hold(lock_);
    if (area_.patchCount == 0) {
        return LMXCDL_CHART_NO_SETTING;
    }
    if (!data || count != area_.patchCount) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    // Checked after pointer and count, so a call that is wrong in both respects reports the bad
    // argument.
    if (channels < 4) {
        return LMXCDL_CHART_FEW_CHANNELS;
    }
    std::vector<uint8_t> bytes(size_t(count) * channels);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!percent_to_byte(data[i], &bytes[i])) {
            return LMXCDL_CHART_BAD_ARGUMENT;
        }
    }
    alpha_data_ = std::move(bytes);
    // Kept apart from samples_, which the next RGB or CMYK load overwrites; held_patches() needs
    // the channel count that belongs to alpha_data_.
    alpha_channels_ = channels;
    mode_ = MODE_CMYK_ALPHA;
    samples_ = channels;
    return LMXCDL_OK;
}

uint32_t c_mchart::held_patches() const {
    switch (mode_) {
    case MODE_RGB:
        return uint32_t(rgb_data_.size() / 3);
    case MODE_CMYK:
        return uint32_t(cmyk_data_.size() / 4);
    default:
        // The channel count is tested because it is the divisor.
        return alpha_channels_ ? uint32_t(alpha_data_.size() / alpha_channels_) : 0;
    }
}

// Strip layout and TIFF size of the current page (`gettiffsize`).
LMXCDL_RESULT c_mchart::gettiffsize(layout* L) const {
    const uint64_t lineWidth = uint64_t(L->left) + L->imageWidth + L->right;
    L->lines = uint64_t(L->top) + L->imageHeight + L->bottom;
    L->lineBytes = lineWidth * L->samples;
    // One row per strip is the starting value. It stays for the predictor compression, and also
    // when a single line is already longer than the strip limit.
    uint64_t k = 1;
    if (L->compression != LMXCDL_COMPRESSION_LZW_PREDICTOR) {
        // Finds the largest divisor of the line count whose strip stays within 32 MiB, so that all
        // strips are equally high. With 12000 lines of 30000 bytes, 1000 rows make 30000000 bytes
        // and fit, while the next divisor, 1200, does not: 12 strips.
        for (uint64_t d = 1; d <= L->lines && L->lineBytes * d <= kStripLimit; ++d) {
            if (L->lines % d == 0) {
                k = d;
            }
        }
    }
    L->rowsPerStrip = uint32_t(k);
    L->strips = uint32_t(L->lines / k);
    const bool multi = mode_ == MODE_CMYK_ALPHA;
    const bool predictor = L->compression == LMXCDL_COMPRESSION_LZW_PREDICTOR;
    L->entries = uint16_t((multi ? (L->samples == 4 ? 17 : 18) : 15) + (predictor ? 1 : 0));
    // A TIFF directory entry takes 12 bytes, so the predictor's extra entry counted above also
    // moves the base by 12. The two lines must be changed together.
    const uint64_t base = (multi ? 230 : 194) + (predictor ? 12 : 0);
    // A single strip adds nothing, since TIFF keeps a value of up to four bytes inside the entry
    // itself. Uncompressed RGB starts its data at 194 + 6 + 16 = 216 with one strip and at 312
    // with 12 strips.
    L->dataOffset =
        base + 2 * uint64_t(L->samples) + (L->strips >= 2 ? 8 * uint64_t(L->strips) : 0) + 16;
    // Counted with uncompressed lines whatever the compression, so the limit below applies to the
    // raw size even when the coded file would be smaller.
    L->pageSize = L->dataOffset + L->lineBytes * L->lines;
    if (L->pageSize >= kMaxPageSize) {
        return LMXCDL_CHART_RESOLUTION;
    }
    return LMXCDL_OK;
}

// Layout start of an image run (`inittiffparam`).
LMXCDL_RESULT c_mchart::inittiffparam(const cdlChartMargin* margin, uint32_t compression, bool bar,
                                      layout* L) const {
    *L = layout{};
    const uint32_t dpi = area_.resolution;
    L->dpi = dpi;
    L->compression = compression;
    // Comes from the latest colour load, not from the setting, so line and page sizes follow the
    // data last set.
    L->samples = samples_;
    L->g = gap_;
    L->bar = bar;
    if (margin) {
        auto l = area_to_px(margin->left, dpi), t = area_to_px(margin->top, dpi);
        auto r = area_to_px(margin->right, dpi), b = area_to_px(margin->bottom, dpi);
        if (!l || !t || !r || !b) {
            return LMXCDL_CHART_BAD_ARGUMENT;
        }
        L->left = *l, L->top = *t, L->right = *r, L->bottom = *b;
    }
    L->bw = getposbar_width(dpi);
    L->bh = getposbar_height(dpi);
    auto W = area_to_px(area_.width, dpi), H = area_to_px(area_.height, dpi);
    if (!W || !H) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    L->W = *W;
    L->H = *H;
    L->pw = patch_to_px(area_.patchWidth, dpi);
    L->ph = patch_height_px(area_.patchHeight, dpi);
    if (bar) {
        // Refused before the subtraction, which is unsigned and would otherwise wrap to a huge
        // height.
        if (L->H <= L->bh) {
            return LMXCDL_CHART_NO_SETTING;
        }
        L->H -= L->bh;
    }
    if (L->pw == 0 || L->ph == 0) {
        return LMXCDL_CHART_NO_SETTING;
    }
    // The side border is half a patch wide, at least one pixel. Both sides together give 118
    // pixels for a 118 or 119 pixel patch and 2 for a 1 pixel patch, the same as twoB in
    // gettiffwpatch() and calctiffwidthinfo().
    L->b = L->pw == 1 ? 1 : L->pw / 2;
    // Demands room for at least one column and one row, so C, R and P below are nonzero and can be
    // divided by. The gap is tested here in real pixels.
    if (uint64_t(L->W) < uint64_t(L->pw) + 2 * uint64_t(L->b) || L->H < L->ph ||
        2 * uint64_t(L->g) >= L->ph) {
        return LMXCDL_CHART_NO_SETTING;
    }
    // For W = 2480, H = 3507 and patches of 118 × 118 pixels: C = 2362 / 118 = 20, R = 29, P = 580
    // patches on a page.
    L->C = (L->W - 2 * L->b) / L->pw;
    L->R = L->H / L->ph;
    L->P = uint64_t(L->R) * L->C;
    const uint64_t count = area_.patchCount;
    // The first page is the fullest, so its rows give the starting height. 1010 patches in the
    // example fill all 29 rows; 5 patches would need only one row and make a low image.
    const uint64_t f = std::min<uint64_t>(L->P, count);
    const uint64_t r1 = ceil_div(f, L->C);
    L->patchAreaWidth = L->C * L->pw + 2 * L->b;
    L->patchAreaHeight = uint32_t(r1 * L->ph);
    L->imageWidth = bar ? std::max(L->bw, L->patchAreaWidth) : L->patchAreaWidth;
    L->imageHeight = uint32_t(r1 * L->ph + (bar ? L->bh : 0));
    // 1010 patches at 580 a page take 2 pages, and rounded up to whole rows of 20 they occupy 1020
    // slots.
    L->pageCount = uint32_t(ceil_div(count, L->P));
    L->notPlaced = count;
    L->slots = ceil_div(count, L->C) * L->C;
    return gettiffsize(L);
}

// Page start (`settiffparam`): rows of this page and the placement.
void c_mchart::settiffparam(layout* L) const {
    // Capacity is taken from the height the previous page left behind, so inittiffparam() must
    // come first and this call exactly once for each page, in order. It works because only the
    // last page can be shorter than the one before it.
    const uint64_t capacity = L->patchAreaHeight / L->ph;
    const uint64_t n = std::min<uint64_t>(capacity * L->C, L->notPlaced);
    const uint64_t r = ceil_div(n, L->C);
    L->rows = uint32_t(r);
    L->patchAreaHeight = uint32_t(r * L->ph);
    const bool bar = L->bar;
    // Only the image height is brought up to date. Lines, strips and page size still describe the
    // previous page until gettiffsize() runs again.
    L->imageHeight = uint32_t(r * L->ph + (bar ? L->bh : 0));
    L->notPlaced -= n;
    // Centres the patches in the image. Without a wider bar this is the side border itself: (2478
    // - 2360) / 2 = 59.
    L->patchX = (L->imageWidth - L->C * L->pw) / 2;
    L->rightBarX = L->patchX + L->C * L->pw;
    L->patchY = 0;
    L->belowPatchY = uint32_t(r * L->ph);
    L->barX = bar ? (L->imageWidth - L->bw) / 2 : 0;
}

LMXCDL_RESULT c_mchart::getwedgedata(cdlMChartStruct* records, LMXCDL_UnitType unit) {
    c_lock_guard hold(lock_);
    if (!records) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    if (!wedge_valid_) {
        return LMXCDL_CHART_NO_LAYOUT;
    }
    if (unit > LMXCDL_UNIT_TENTH_MM) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    // Writes one record for each entry of wedge_, so the caller's array must be at least that
    // long.
    for (size_t i = 0; i < wedge_.size(); ++i) {
        records[i] = wedge_[i];
        // Only the image width and height are converted; the other fields are passed on as stored.
        // A record with resolution 0 is left alone because the conversion divides by it.
        if (unit == LMXCDL_UNIT_TENTH_MM && records[i].resolution != 0) {
            records[i].imageWidth = px_to_length(records[i].imageWidth, records[i].resolution);
            records[i].imageHeight = px_to_length(records[i].imageHeight, records[i].resolution);
        }
    }
    return LMXCDL_OK;
}

LMXCDL_RESULT c_mchart::getpagesize(uint32_t page, uint64_t* size) {
    c_lock_guard hold(lock_);
    if (!size) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    if (!sizes_valid_) {
        return LMXCDL_CHART_NO_LAYOUT;
    }
    // Pages count from 0.
    if (page >= page_sizes_.size()) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    *size = page_sizes_[page];
    return LMXCDL_OK;
}

LMXCDL_RESULT c_mchart::gettiffwpatch(uint32_t width, uint32_t patchWidth, uint32_t dpi,
                                      uint32_t* columns) {
    c_lock_guard hold(lock_);
    if (width == 0 || patchWidth == 0 || dpi == 0 || !columns) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const uint32_t pw = patch_to_px(patchWidth, dpi);
    const auto W = area_to_px(width, dpi);
    if (pw == 0 || !W || *W == 0) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    // Both side borders together: the patch width rounded down to an even number, at least 2. This
    // has to stay equal to 2 × b in inittiffparam(), or the answer would differ from the columns
    // really laid out.
    const uint64_t twoB = pw < 2 ? 2 : pw & ~1u;
    // Ensures at least one column and keeps the unsigned subtraction below from wrapping. On a
    // refusal *columns is not written.
    if (*W < twoB + pw) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    *columns = uint32_t((*W - twoB) / pw);
    return LMXCDL_OK;
}

LMXCDL_RESULT c_mchart::calctiffwidthinfo(uint32_t width, uint32_t patchWidth, uint32_t dpi,
                                          LMXCDL_UnitType unit, uint32_t bar,
                                          cdlMChartStruct* record) {
    c_lock_guard hold(lock_);
    if (patchWidth == 0 || width == 0 || dpi == 0 || unit > 1 || bar > 1 || !record) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const uint32_t pw = patch_to_px(patchWidth, dpi);
    const auto W = area_to_px(width, dpi);
    if (pw == 0 || !W || *W == 0) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const uint64_t twoB = pw < 2 ? 2 : pw & ~1u;
    if (*W < twoB + pw) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const uint32_t C = uint32_t((*W - twoB) / pw);
    uint32_t chartWidth = uint32_t(uint64_t(C) * pw + twoB);
    // A bar wider than the patches widens the chart, as in inittiffparam(), while the column count
    // stays the same.
    if (bar) {
        chartWidth = std::max(chartWidth, getposbar_width(dpi));
    }
    // The fields that a width alone cannot determine are cleared, except rows and imageHeight,
    // which are not written and keep the caller's values.
    record->patchCount = 0;
    record->columns = C;
    record->imageWidth = unit == 1 ? px_to_length(chartWidth, dpi) : chartWidth;
    record->resolution = dpi;
    record->patchWidth = unit == 1 ? px_to_patch_length(pw, dpi) : pw;
    record->patchAreaX = record->patchAreaY = 0;
    record->patchHeight = record->barX = record->barY = 0;
    record->startCorner = record->direction = 0;
    return LMXCDL_OK;
}

namespace {

// Rows of each page of a chart laid out `perRow` patches wide with
// `rowsPerPage` rows: every page but the last holds full rows.
std::vector<uint32_t> page_rows(uint64_t patchCount, uint64_t perRow, uint64_t rowsPerPage,
                                uint32_t pages) {
    std::vector<uint32_t> rows;
    uint64_t left = patchCount;
    // Follows the same steps as inittiffparam() and settiffparam(), so the calculated pages match
    // the drawn ones. 1010 patches, 20 in a row and 29 rows a page give 29 rows, then 430 patches
    // in 22 rows.
    uint64_t capacity = ceil_div(std::min(rowsPerPage * perRow, patchCount), perRow);
    for (uint32_t p = 0; p < pages; ++p) {
        uint64_t n = std::min(capacity * perRow, left);
        uint64_t r = ceil_div(n, perRow);
        rows.push_back(uint32_t(r));
        left -= n;
        capacity = r;
    }
    return rows;
}

// Patch rows of a page of height H pixels below a bar of bh lines (0
// without a bar); false when not one row fits.
bool rows_per_page(uint32_t H, uint32_t ph, uint32_t bh, uint64_t* rows) {
    if (bh != 0) {
        // A bar that fills the page leaves no row, and subtracting it would wrap.
        if (H <= bh) {
            return false;
        }
        H -= bh;
    }
    *rows = H / ph;
    return *rows != 0;
}

} // namespace

LMXCDL_RESULT c_mchart::calctiffheightinfo(uint32_t height, uint32_t patchHeight,
                                           uint32_t patchCount, uint32_t perRow, uint32_t dpi,
                                           LMXCDL_UnitType unit, uint32_t bar, uint32_t* pageCount,
                                           cdlMChartStruct* records) {
    c_lock_guard hold(lock_);
    if (height == 0 || patchHeight == 0 || patchCount == 0 || perRow == 0 || dpi == 0 ||
        !pageCount || unit > 1 || bar > 1) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const auto Hpx = area_to_px(height, dpi);
    const uint32_t ph = patch_to_px(patchHeight, dpi);
    if (!Hpx || *Hpx == 0 || ph == 0) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const uint32_t bh = getposbar_height(dpi);
    uint64_t rowsPerPage = 0;
    if (!rows_per_page(*Hpx, ph, bar ? bh : 0, &rowsPerPage)) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    // Nonzero, since rows_per_page() has refused a page without rows and perRow was checked above;
    // it is the divisor of the page count.
    const uint64_t perPage = rowsPerPage * perRow;
    const uint32_t pages = uint32_t(ceil_div(patchCount, perPage));
    *pageCount = pages;
    // The page count is already delivered here, so a call without records is a valid query for the
    // array size needed.
    if (!records || pages == 0) {
        return LMXCDL_OK;
    }
    const auto rows = page_rows(patchCount, perRow, rowsPerPage, pages);
    for (uint32_t p = 0; p < pages; ++p) {
        cdlMChartStruct rec{};
        const uint64_t imageHeight = uint64_t(rows[p]) * ph + (bar ? bh : 0);
        // The total of the whole chart, repeated in every record, not the number of patches on
        // this page.
        rec.patchCount = patchCount;
        rec.rows = rows[p];
        rec.imageHeight = unit == 1 ? px_to_length(imageHeight, dpi) : uint32_t(imageHeight);
        rec.patchHeight = unit == 1 ? px_to_patch_length(ph, dpi) : ph;
        rec.resolution = dpi;
        records[p] = rec;
    }
    return LMXCDL_OK;
}

LMXCDL_RESULT c_mchart::calctiffinfo(const cdlPAreaStruct& a, LMXCDL_UnitType unit, uint32_t bar,
                                     uint32_t* pageCount, cdlMChartStruct* records,
                                     const cdlChartMargin* margin) {
    c_lock_guard hold(lock_);
    if (unit > 1 || !pageCount) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const uint32_t dpi = a.resolution;
    uint32_t border[4] = {0, 0, 0, 0}; // left, top, right, bottom
    if (margin) {
        const uint16_t given[4] = {margin->left, margin->top, margin->right, margin->bottom};
        for (int i = 0; i < 4; ++i) {
            // The borders are later added to sizes in the chosen unit. Margins already come in
            // tenths of a millimetre, so they are converted only when pixels are wanted.
            if (unit == 1) {
                border[i] = given[i];
            } else {
                auto px = area_to_px(given[i], dpi);
                if (!px) {
                    return LMXCDL_CHART_BAD_ARGUMENT;
                }
                border[i] = *px;
            }
        }
    }
    cdlMChartStruct width{};
    // This call takes the instance lock a second time on the same thread, so lock_ must be
    // re-entrant. It also does the checks for zero width, patch width or resolution and for a bar
    // value above 1.
    LMXCDL_RESULT rc = calctiffwidthinfo(a.width, a.patchWidth, dpi, unit, bar, &width);
    if (rc != LMXCDL_OK) {
        return rc;
    }
    if (a.patchCount == 0 || a.height == 0 || a.patchHeight == 0) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const uint32_t pw = patch_to_px(a.patchWidth, dpi);
    const auto Hpx = area_to_px(a.height, dpi);
    uint32_t ph = patch_to_px(a.patchHeight, dpi);
    if (pw == 0 || !Hpx || *Hpx == 0 || ph == 0) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    // From here on the corrected height counts, so rows and image height agree with
    // inittiffparam().
    ph = patch_height_px(a.patchHeight, dpi);
    const uint32_t bh = getposbar_height(dpi);
    uint64_t rowsPerPage = 0;
    if (!rows_per_page(*Hpx, ph, bar ? bh : 0, &rowsPerPage)) {
        return LMXCDL_CHART_BAD_ARGUMENT;
    }
    const uint64_t C = width.columns;
    const uint32_t pages = uint32_t(ceil_div(a.patchCount, rowsPerPage * C));
    *pageCount = pages;
    if (!records || pages == 0) {
        return LMXCDL_OK;
    }
    const auto rows = page_rows(a.patchCount, C, rowsPerPage, pages);
    for (uint32_t p = 0; p < pages; ++p) {
        cdlMChartStruct rec{};
        const uint64_t heightPx = uint64_t(rows[p]) * ph + (bar ? bh : 0);
        const uint32_t height = unit == 1 ? px_to_length(heightPx, dpi) : uint32_t(heightPx);
        rec.patchCount = a.patchCount;
        rec.columns = uint32_t(C);
        rec.rows = rows[p];
        // Width and borders are both in the requested unit by now, so they can simply be added.
        rec.imageWidth = width.imageWidth + border[0] + border[2];
        rec.imageHeight = height + border[1] + border[3];
        rec.resolution = dpi;
        // The patch width and height stay in pixels for both units; only the image size follows
        // the unit.
        rec.patchWidth = pw;
        rec.patchHeight = ph;
        rec.startCorner = a.startCorner;
        rec.direction = a.direction;
        records[p] = rec;
    }
    return LMXCDL_OK;
}
