/*
 * Filters the table in one pass, keeping the type of each entry with flag3 or flag4 set,
 * duplicates included.
 */
#include "run_measurable_media.h"

namespace orv::wizmora {

std::vector<uint16_t> measurableMediaTypes(const s_mit_media_info* list, int32_t count) {
    std::vector<uint16_t> types;
    for (int32_t i = 0; list && i < count; ++i) {
        if (list[i].flag3 != 0 || list[i].flag4 != 0) {
            types.push_back(uint16_t(uint32_t(list[i].mediaType) & 0xFFFF));
        }
    }
    return types;
}

} // namespace orv::wizmora
