// The supported-model list comes from the applications and the search
// result goes to the console, which reads it with this same decoder: both
// decoders are strict.
#include "searcharchive/SearchArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto list = pontrel::unarchiveSupportList(data, size)) {
        std::vector<uint8_t> again;
        pontrel::archiveSupportList(*list, &again);
    }
    if (auto result = pontrel::unarchiveSearchResult(data, size)) {
        for (const auto& v : result->items()) {
            if (!orv::pl::as<orv::pl::Dictionary>(v.get())) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
