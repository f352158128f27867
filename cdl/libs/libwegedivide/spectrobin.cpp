// Chart reference data block: header and record checks, the walk over the
// chart records, and patch decoding with the row flip.
#include "spectrobin.h"

#include "bytes/by_bytes.h"

#include <cstring>

namespace cdl::refdata {

namespace {

// Trace texts of the two exports, as they have always read.
constexpr const char* kListLengthFirst = "LMXCDL_GetMChartIDList:Bad data wedge_len!";
constexpr const char* kListLength = "LMXCDL_GetMChartIDList:Bad data!";
constexpr const char* kListCharts = "LMXCDL_GetMChartIDList:Invalid data";
constexpr const char* kListFormat = "LMXCDL_GetMChartIDList:Bad data sensorid!";
constexpr const char* kListDirection = "LMXCDL_GetMChartIDList:Bad data! data_dir";
constexpr const char* kListCount = "LMXCDL_GetMChartIDList:Invalid count";
constexpr const char* kListNullBlock = "LMXCDL_GetMChartIDList:spectrobin is NULL!";
constexpr const char* kListNullCount = "LMXCDL_GetMChartIDList:divcount is NULL!";
constexpr const char* kListShort = "LMXCDL_GetMChartIDList:Bad data! short block";
constexpr const char* kRefLength = "LMXCDL_GetSpectroRef:Bad data!";
constexpr const char* kRefCharts = "LMXCDL_GetSpectroRef:Invalid data";
constexpr const char* kRefFormat = "LMXCDL_GetSpectrorefByMChartID:Bad data!";
constexpr const char* kRefBacking = "LMXCDL_GetSpectrorefByMChartID:backing bad data!";
constexpr const char* kRefNullBlock = "LMXCDL_GetSpectrorefByMChartID:spectrobin is NULL!";
constexpr const char* kRefNoData = "No data!";
constexpr const char* kRefFound = "found data!";
constexpr const char* kRefFoundLength = "LMXCDL_GetSpectroRef:Bad data! wedge_len_";
constexpr const char* kRefPatchCount = "LMXCDL_GetSpectroRef:Bad data! patch_xyproduct";
constexpr const char* kRefDirection = "LMXCDL_GetSpectroRef:Bad data! data_dir";
constexpr const char* kRefStride = "LMXCDL_GetSpectroRef:Bad data! patch stride";
constexpr const char* kRefShort = "LMXCDL_GetSpectroRef:Bad data! short block";
// (A record reaching past the block is refused by the walk with kRefLength.)

inline uint32_t fail(const char** trace, const char* text) {
    if (trace != nullptr) {
        *trace = text;
    }
    return kBadData;
}

// Texts of the header checks for one export.
struct HeaderTexts {
    const char* firstLength;
    const char* charts;
    const char* format;
    const char* backing; // nullptr: that export traces nothing for it
    const char* shortBlock;
};

// The header and first-record checks both exports make, in their order.
uint32_t check_header(const uint8_t* block, uint64_t size, const HeaderTexts& texts,
                      const char** trace) {
    // The checks read the first record's head before they look at the chart
    // count, so a block must hold the header and that head.
    if (!inside(size, 0, kHeaderSize + kRecPatches)) {
        return fail(trace, texts.shortBlock);
    }
    if (!length_matches(read_head(block + kHeaderSize))) {
        return fail(trace, texts.firstLength);
    }
    if (block[kHdrChartCount] > kMaxCharts) {
        return fail(trace, texts.charts);
    }
    if (block[kHdrFormat] != kFormat) {
        return fail(trace, texts.format);
    }
    if (block[kHdrBacking] >= kBackingLimit) {
        return fail(trace, texts.backing);
    }
    return kOk;
}

} // namespace

uint32_t list_chart_ids(const uint8_t* block, uint64_t size, uint8_t* ids, uint32_t* count,
                        const char** trace) {
    if (count == nullptr) {
        return fail(trace, kListNullCount);
    }
    if (block == nullptr) {
        *count = 0;
        return fail(trace, kListNullBlock);
    }
    const HeaderTexts texts{kListLengthFirst, kListCharts, kListFormat, nullptr, kListShort};
    if (const uint32_t rc = check_header(block, size, texts, trace); rc != kOk) {
        return rc;
    }
    const RecordHead first = read_head(block + kHeaderSize);
    if (first.direction != kDirectionTopDown && first.direction != kDirectionBottomUp) {
        return fail(trace, kListDirection);
    }
    const uint32_t charts = block[kHdrChartCount];
    if (ids == nullptr) {
        *count = charts;
        return kOk;
    }
    if (*count != charts) {
        return fail(trace, kListCount);
    }
    uint8_t found[kMaxCharts];
    uint64_t offset = kHeaderSize;
    for (uint32_t i = 0; i < charts; ++i) {
        RecordHead head{};
        if (!walk_record(block, size, offset, &head, &offset)) {
            return fail(trace, i == 0 ? kListLengthFirst : kListLength);
        }
        found[i] = head.id;
    }
    std::memcpy(ids, found, charts);
    return kOk;
}

uint32_t find_chart(const uint8_t* block, uint64_t size, uint8_t id, ChartView* view,
                    const char** trace) {
    if (block == nullptr) {
        return fail(trace, kRefNullBlock);
    }
    const HeaderTexts texts{kRefLength, kRefCharts, kRefFormat, kRefBacking, kRefShort};
    if (const uint32_t rc = check_header(block, size, texts, trace); rc != kOk) {
        return rc;
    }
    const uint32_t charts = block[kHdrChartCount];
    uint64_t offset = kHeaderSize;
    uint64_t found = 0;
    bool hit = false;
    for (uint32_t i = 0; i < charts && !hit; ++i) {
        RecordHead head{};
        uint64_t next = 0;
        if (!walk_record(block, size, offset, &head, &next)) {
            return fail(trace, kRefLength);
        }
        if (head.id == id) {
            found = offset;
            hit = true;
        }
        offset = next;
    }
    if (!hit) {
        return fail(trace, kRefNoData);
    }

    const uint8_t* rec = block + found;
    const RecordHead head = read_head(rec);
    if (!length_matches(head)) {
        return fail(trace, kRefFoundLength);
    }
    const uint32_t patchCount = orv::bytes::be32(rec + kRecPatchCount);
    if (patchCount > head.patchSlots) {
        return fail(trace, kRefPatchCount);
    }
    if (head.direction != kDirectionTopDown && head.direction != kDirectionBottomUp) {
        return fail(trace, kRefDirection);
    }
    // A patch of no bytes holds no measurement; refusing it also bounds the
    // patch count by the record's own size instead of 2^32.
    if (head.bytesPerPatch == 0 && head.patchSlots > 0) {
        return fail(trace, kRefStride);
    }
    // Patches start the bytes per patch rounded up to even apart, and each
    // gives its first (at most 31) whole 16-bit values. With an odd bytes per
    // patch that spacing runs ahead of the stated length, so the last stored
    // patch's values must still end inside the patch data.
    const uint32_t stride = (static_cast<uint32_t>(head.bytesPerPatch) + 1u) & ~1u;
    const uint32_t valuesInPatch =
        head.bytesPerPatch / 2u < kValuesPerPatch ? head.bytesPerPatch / 2u : kValuesPerPatch;
    const uint64_t dataSize = static_cast<uint64_t>(head.length) - kRecHeadAfterLength;
    if (head.patchSlots > 0 && valuesInPatch > 0 &&
        (head.patchSlots - 1) * stride + 2ull * valuesInPatch > dataSize) {
        return fail(trace, kRefStride);
    }

    ChartView v;
    v.id = head.id;
    v.patchCount = patchCount;
    v.columns = orv::bytes::be16(rec + kRecColumns);
    v.rows = orv::bytes::be16(rec + kRecRows);
    v.direction = head.direction;
    v.bytesPerPatch = head.bytesPerPatch;
    v.stride = stride;
    v.valuesInPatch = valuesInPatch;
    v.patches = rec + kRecPatches;
    // The name field is 32 raw bytes; the record it goes to holds at most 31
    // characters and a NUL, so a full-length name is cut, never left open.
    const char* name = reinterpret_cast<const char*>(block + kHdrInstrument);
    std::memcpy(v.instrument, name, strnlen(name, kHdrInstrumentSize - 1));
    v.backing = block[kHdrBacking];
    v.temperature = block[kHdrTemperature];
    v.humidity = block[kHdrHumidity];
    v.illumination = rec[kRecIllumination];
    v.observer = rec[kRecObserver];
    v.filter = rec[kRecFilter];
    *view = v;
    if (trace != nullptr) {
        *trace = kRefFound;
    }
    return kOk;
}

uint64_t stored_patch(const ChartView& view, uint64_t position) {
    if (view.direction == kDirectionTopDown || view.columns == 0) {
        return position;
    }
    const uint64_t row = position / view.columns;
    const uint64_t column = position % view.columns;
    return (static_cast<uint64_t>(view.rows) - 1 - row) * view.columns + column;
}

void decode_patch(const ChartView& view, uint64_t position, double values[kValuesPerPatch]) {
    const uint8_t* patch = view.patches + stored_patch(view, position) * view.stride;
    uint32_t i = 0;
    for (; i < view.valuesInPatch; ++i) {
        values[i] = orv::bytes::be16(patch + 2 * i) / kReflectanceScale;
    }
    for (; i < kValuesPerPatch; ++i) {
        values[i] = 0.0;
    }
}

} // namespace cdl::refdata
