// Chart reference data blocks from the printer are outside input: every
// export path runs here on the fuzzer's bytes with the block's real size.
#include "spectrobin.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cdl::refdata;
    check_block_size(data, size);
    uint32_t count = 0;
    if (list_chart_ids(data, size, nullptr, &count) != kOk) {
        return 0;
    }
    uint8_t ids[kMaxCharts];
    if (list_chart_ids(data, size, ids, &count) != kOk) {
        // Charts may still be found before the first bad record.
        count = count < kMaxCharts ? count : kMaxCharts;
        for (uint32_t i = 0; i < count; ++i) {
            ids[i] = static_cast<uint8_t>(i);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        ChartView view;
        if (find_chart(data, size, ids[i], &view) != kOk) {
            continue;
        }
        double values[kValuesPerPatch];
        for (uint64_t p = 0; p < view.patchCount; ++p) {
            decode_patch(view, p, values);
        }
    }
    return 0;
}
