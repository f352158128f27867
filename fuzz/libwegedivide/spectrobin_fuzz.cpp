// Chart reference data blocks from the printer are outside input: every
// decoding path runs here on the fuzzer's bytes, first with the block's real
// size, then, for blocks that pass the size check the device operator makes,
// without a size as the exports run; a read past the end is a sanitizer error
// either way.
#include "spectrobin.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace cdl::refdata;

// Lists the charts and decodes every patch of each one found.
void decode_all(const uint8_t* data, uint64_t size) {
    uint32_t count = 0;
    if (list_chart_ids(data, size, nullptr, &count) != kOk) {
        return;
    }
    uint8_t ids[kMaxCharts];
    if (list_chart_ids(data, size, ids, &count) != kOk) {
        // Charts before the first bad record can still be found.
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decode_all(data, size);
    if (check_block_size(data, size) == kOk) {
        decode_all(data, kUnknownSize);
    }
    return 0;
}
